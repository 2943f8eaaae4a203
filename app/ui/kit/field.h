// A line edit that paints its empty, unfocused look from a picture kept for the whole process: a
// style-sheet field draws its rounded box and lays out its placeholder anew at each paint, and
// screens open with empty fields that are mostly never typed in. The look is taken to follow from
// the style sheets, the name, font, placeholder, size and state: a field given a palette of its
// own is not one of these.
#pragma once

#include <QLineEdit>

namespace vora::kit {

class Field : public QLineEdit {
  Q_OBJECT

 public:
  explicit Field(QWidget* parent = nullptr);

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
