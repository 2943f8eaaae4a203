// The one navigation stack: every screen is pushed onto it and closed with back.
#pragma once

#include <QStackedWidget>

namespace vora {

class Screen;

class Navigator : public QStackedWidget {
  Q_OBJECT

 public:
  explicit Navigator(QWidget* parent = nullptr);

  // Shows `screen` on top; the stack owns it.
  void push(Screen* screen);
  // Closes the screen on top; the first screen stays.
  void pop();
  // Closes every screen above the first.
  void popToFirst();
  // Closes the screen on top and shows `screen` in its place (on an empty stack: pushes).
  void replace(Screen* screen);

  int depth() const { return count(); }
  Screen* top() const;
  Screen* at(int index) const;
  // Position of `screen` from the bottom, -1 when it is not on the stack.
  int indexOf(const Screen* screen) const;

 signals:
  // The screen on top changed (after a push, pop or replace).
  void topChanged(vora::Screen* top);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void close(Screen* screen);
  void showTop();
};

}  // namespace vora
