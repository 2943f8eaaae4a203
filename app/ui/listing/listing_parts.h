// Pieces the listing forms share: the form card, captioned fields, the intro line, the error
// box, and the photo area of the item form.
#pragma once

#include <QAbstractButton>
#include <QPixmap>

#include <functional>
#include <optional>
#include <span>
#include <string>

#include "app/core/records.h"
#include "app/l10n/l10n.h"

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace vora {

class ChoiceChips;
class Screen;

namespace listing {

// A card for a form's controls, 12 px between them.
QWidget* formCard(QWidget* parent);
// A wrapping secondary line bound to `t`.
QLabel* introLine(Screen& owner, QWidget* parent, const char* name, Text t);
// Chips of `words` (named `prefix` + word) that each hand their word to `onWord`.
ChoiceChips* wordChips(QWidget* parent, const char* prefix, std::span<const std::string_view> words,
                       std::function<void(std::string_view)> onWord);
// A caption over a line field, both added to `column`; returns the field.
QLineEdit* addField(Screen& owner, QVBoxLayout* column, const char* name, Text caption,
                    std::optional<Text> hint = std::nullopt);
// The form's error box, hidden until setError shows a sentence.
QLabel* errorBox(QWidget* parent, const char* name);
void setError(QLabel* box, const std::optional<Text>& sentence, const AppLocalizations& l10n);
// The trimmed-nothing text of a field, as typed.
std::string valueOf(const QLineEdit* field);

}  // namespace listing

// The 180 px photo area of the item form: "Add photo" until a photo is chosen, then the photo,
// whole and centred.
class PhotoArea : public QAbstractButton {
  Q_OBJECT

 public:
  explicit PhotoArea(QWidget* parent = nullptr);
  void setPhoto(const Bytes& bytes);
  bool hasPhoto() const { return !photo_.isNull(); }

  QSize sizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap photo_;
};

}  // namespace vora
