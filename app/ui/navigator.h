// The one navigation stack: every screen is pushed onto it and closed with back. It rebuilds the
// screen on top after the state's notifications, once per turn of the event loop for all that
// the turn's notifications changed; the screens below catch up when they come back on top.
#pragma once

#include <QStackedWidget>
#include <QTimer>

#include "app/core/changes.h"

namespace vora {

class Screen;
class VoraState;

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

  // Rebuilds the top screen after the notifications of `state`.
  void follow(VoraState& state);
  // Rebuilds the top screen now for what the notifications so far changed.
  void rebuildNow();
  bool rebuildPending() const { return rebuildTimer_.isActive(); }

  int depth() const { return count(); }
  Screen* top() const;
  Screen* at(int index) const;
  // Position of `screen` from the bottom, -1 when it is not on the stack.
  int indexOf(const Screen* screen) const;

 signals:
  // The screen on top changed (after a push, pop or replace).
  void topChanged(vora::Screen* top);
  // Around each rebuild that follows notifications, with what they changed.
  void rebuilding(vora::Changes what);
  void rebuilt(vora::Changes what);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void close(Screen* screen);
  void showTop();

  QTimer rebuildTimer_;
  Changes pending_;
};

}  // namespace vora
