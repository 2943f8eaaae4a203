// Texts in English and Khmer.
//
// Screens are not fed from a catalogue of keys: each screen keeps both wordings of every text
// it shows, as a `Text`, and shows the one of the language in effect:
//
//   inline constexpr Text kAddItem{"បន្ថែមទំនិញ", "Add item"};
//   button->setText(l10n.text(kAddItem));
//
// Texts shared by several screens live in a table header of this folder (shell_texts.h);
// a screen's own texts stay with the screen. `AppLocalizations` is the language in effect,
// with the one text the app formats through it (`deliveryMinutes`).
#pragma once

#include <QLocale>
#include <QString>

#include <array>
#include <cstdint>
#include <string_view>

#include "app/l10n/locale_code.h"
#include "app/l10n/wording.h"

class QWidget;

namespace vora {

// The language codes the app supports, in order.
inline constexpr std::array<std::string_view, 2> kSupportedLocales{"km", "en"};

class AppLocalizations {
 public:
  virtual ~AppLocalizations() = default;

  virtual LocaleCode code() const = 0;
  // "km" or "en".
  virtual std::string_view languageCode() const = 0;
  virtual QLocale locale() const = 0;

  // "Delivery is 12 minutes away" / "ការដឹកនៅចម្ងាយ 12 នាទី".
  virtual QString deliveryMinutes(int64_t minutes) const = 0;

  bool khmer() const { return code() == LocaleCode::km; }
  // The wording of `t` in this language.
  QString text(const Text& t) const { return QString::fromUtf8(khmer() ? t.km : t.en); }

  // The object in effect where `widget` sits: the language of the widget's locale, which the
  // app frame sets for the whole window from the state. Throws for a widget whose locale is
  // not one of the app's (one that is not inside the frame).
  static const AppLocalizations& of(const QWidget* widget);
};

class AppLocalizationsEn final : public AppLocalizations {
 public:
  LocaleCode code() const override { return LocaleCode::en; }
  std::string_view languageCode() const override { return "en"; }
  QLocale locale() const override;
  QString deliveryMinutes(int64_t minutes) const override;
};

class AppLocalizationsKm final : public AppLocalizations {
 public:
  LocaleCode code() const override { return LocaleCode::km; }
  std::string_view languageCode() const override { return "km"; }
  QLocale locale() const override;
  QString deliveryMinutes(int64_t minutes) const override;
};

// "en" gives the English object, "km" the Khmer one; any other code throws
// std::invalid_argument naming the unsupported locale.
const AppLocalizations& lookupAppLocalizations(std::string_view languageCode);
// The object for a state's `locale`, which is always "km" or "en".
inline const AppLocalizations& localizationsFor(LocaleCode code) {
  return lookupAppLocalizations(code == LocaleCode::km ? "km" : "en");
}
// Whether the app has texts for the language of `locale`.
bool supportsLocale(const QLocale& locale);

// The Khmer text when the language displayed where `widget` sits is Khmer, else the English one.
QString pick(const QWidget* widget, std::string_view km, std::string_view en);

}  // namespace vora
