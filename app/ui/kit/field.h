// A line edit that paints its empty, unfocused look from a picture kept for the whole process: a
// style-sheet field draws its rounded box and lays out its placeholder anew at each paint, and
// screens open with empty fields that are mostly never typed in. The look is taken to follow from
// the style sheets, the name, font, placeholder, size and state: a field given a palette of its
// own is not one of these.
#pragma once

#include <QLineEdit>
#include <QMargins>

#include "app/ui/kit/stand_in.h"

namespace vora::kit {

class Field : public QLineEdit {
  Q_OBJECT

 public:
  explicit Field(QWidget* parent = nullptr);

  // The key of the picture kept for the empty, unfocused look of a field of these, at its size
  // (see theme::pictureKey).
  struct Look {
    QString placeholder;
    QFont font;
    QString name;
    QString sheet;
    QMargins textMargins;
    int flags = 0;  // alignment, frame, enabled, read-only, under the mouse, direction
  };
  static QString lookKeyOf(const Look& look);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // What decides the empty, unfocused look; empty when the field shows more than that.
  QString lookKey() const;
  // Draws the look shown now into the picture kept for it.
  void keepPicture();

  bool drawingPicture_ = false;
  bool picturePending_ = false;
};

}  // namespace vora::kit

namespace vora::kit {

// A field made when first used: clicked, reached with Tab, or asked for. Until then it paints the
// picture an empty field of its look keeps, and takes a field's room. Without a field's measure
// it makes the field at once; without such a picture (no field of this look and size has painted
// yet) it makes it right after its first paint, which showed the field's box without the hint.
// Either way the field keeps both for the next box. A line edit costs more to make than the rest of a row, and
// screens open with fields that are mostly never typed in. The field takes the box's name and
// fills it.
class FieldBox : public StandIn {
  Q_OBJECT

 public:
  explicit FieldBox(QWidget* parent = nullptr);

  // The placeholder names the field for assistive technology too.
  void setPlaceholderText(const QString& text);
  QString placeholderText() const { return placeholder_; }
  void setInputMethodHints(Qt::InputMethodHints hints);
  // Empty until the field is made.
  QString text() const;
  void clear();
  // The field, made now if it was not.
  Field* field() { return static_cast<Field*>(real()); }
  bool hasField() const { return made(); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  void returnPressed();

 protected:
  QWidget* make() override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // The empty field's look, as the field made here would have it.
  Field::Look look() const;

  QString placeholder_;
  Qt::InputMethodHints hints_ = Qt::ImhNone;
  Field* field_ = nullptr;
};

}  // namespace vora::kit
