// The toolkit's own texts (standard dialog buttons, the edit menu of text fields, the file
// dialog) in the app's language. Qt's translations are used where the system has them
// (qt6-translations-l10n); it has none for Khmer, so the app answers the texts Qt shows in our
// dialogs and fields itself.
#pragma once

#include <QTranslator>

#include "app/l10n/locale_code.h"

namespace vora {

// Answers the Khmer wording of the toolkit texts the app's screens show.
class KhmerToolkitTranslator : public QTranslator {
 public:
  using QTranslator::QTranslator;
  QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                    int n = -1) const override;
  bool isEmpty() const override { return false; }
};

// Puts the toolkit's texts of `language` on the application, replacing those put there before.
// A QCoreApplication must exist.
void applyToolkitLanguage(LocaleCode language);

}  // namespace vora
