// A check box that measures and paints as a check box of the application's style does, from what
// was kept for its text, font and state. Screens of offers show one on each offer, and a plain
// check box shapes its text anew to measure it and again at each paint.
#pragma once

#include <QCheckBox>

namespace vora::kit {

class CheckBox : public QCheckBox {
  Q_OBJECT

 public:
  explicit CheckBox(QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace vora::kit
