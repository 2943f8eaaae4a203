// A row that acts as one button: a click, Enter or Space calls `onTap`.
#pragma once

#include <QFrame>

#include <functional>

namespace vora {

class TapRow : public QFrame {
  Q_OBJECT

 public:
  explicit TapRow(std::function<void()> onTap, QWidget* parent = nullptr);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  std::function<void()> onTap_;
};

}  // namespace vora
