// A widget that stands in for a costlier one until it is first used: it paints the other's look
// and takes its room; a click, or the focus (Tab, a label's shortcut), makes the real one, which
// then fills it, bears its name and takes the focus, and the labels naming the stand-in name it.
#pragma once

#include <QWidget>

namespace vora::kit {

class StandIn : public QWidget {
  Q_OBJECT

 public:
  explicit StandIn(QWidget* parent = nullptr);

  bool made() const { return real_ != nullptr; }

 protected:
  // Makes the real widget, a child of this one; called once.
  virtual QWidget* make() = 0;
  // The real widget, made now if it was not.
  QWidget* real();

  bool event(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QWidget* real_ = nullptr;
};

}  // namespace vora::kit
