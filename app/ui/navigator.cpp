/*
 * Keeps the app's screens in a stacked widget. push, pop, popToFirst and replace add or close
 * screens, and each one that changes the stack ends in showTop, which rebuilds the new top in full
 * and announces it. State notifications are folded into pending_, and a zero-interval single-shot
 * timer is restarted for each one, so all the notifications of one event-loop turn lead to a
 * single rebuildNow with their union. The back shortcuts and the mouse back button both end in
 * pop.
 */
#include "app/ui/navigator.h"

#include <QMouseEvent>
#include <QShortcut>

#include "app/core/vora_state.h"
#include "app/ui/screen.h"

namespace vora {

Navigator::Navigator(QWidget* parent) : QStackedWidget(parent) {
  setObjectName(QStringLiteral("navigator"));
  // Escape, Alt+Left and the platform's Back key all pop; the window context lets them fire
  // wherever focus is inside the window.
  for (const QKeySequence& back :
       {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::ALT | Qt::Key_Left), QKeySequence(QKeySequence::Back)}) {
    auto* shortcut = new QShortcut(back, this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, &Navigator::pop);
  }
  // Single-shot at interval 0: the timeout comes once the event loop turns, and a start while it
  // is still active only restarts it, so a burst of notifications yields one rebuild.
  rebuildTimer_.setSingleShot(true);
  rebuildTimer_.setInterval(0);
  connect(&rebuildTimer_, &QTimer::timeout, this, &Navigator::rebuildNow);
}

void Navigator::follow(VoraState& state) {
  connect(&state, &VoraState::changed, this, [this](Changes what) {
    // Changes are ORed in until rebuildNow takes them, so none from the same turn is lost.
    pending_ |= what;
    rebuildTimer_.start();
  });
}

void Navigator::rebuildNow() {
  // Stopped so that a direct call leaves no queued timeout to rebuild a second time for the same
  // changes.
  rebuildTimer_.stop();
  // Taken and cleared before the signals and the rebuild, so notifications raised during them
  // start a new batch and a new timer run.
  const Changes what = pending_;
  pending_ = {};
  emit rebuilding(what);
  if (Screen* s = top()) s->rebuild(what);
  emit rebuilt(what);
}

// On an empty stack the index is -1, widget() gives null and so does top(); showTop relies on
// that.
Screen* Navigator::top() const { return at(count() - 1); }

Screen* Navigator::at(int index) const { return qobject_cast<Screen*>(widget(index)); }

int Navigator::indexOf(const Screen* screen) const {
  return QStackedWidget::indexOf(const_cast<Screen*>(screen));
}

void Navigator::push(Screen* screen) {
  // A null screen, or one already on the stack, is ignored, so no screen is ever added twice.
  if (!screen || indexOf(screen) >= 0) return;
  addWidget(screen);
  showTop();
}

void Navigator::pop() {
  if (count() <= 1) return;
  close(top());
  showTop();
}

void Navigator::popToFirst() {
  if (count() <= 1) return;
  while (count() > 1) close(top());
  showTop();
}

void Navigator::replace(Screen* screen) {
  if (!screen || indexOf(screen) >= 0) return;
  if (count() > 0) close(top());
  addWidget(screen);
  showTop();
}

void Navigator::close(Screen* screen) {
  // Removed first so count() and top() stop seeing it at once, and showTop then finds the screen
  // below.
  removeWidget(screen);
  screen->hide();
  // The screen may be closing from one of its own handlers.
  screen->deleteLater();
}

void Navigator::showTop() {
  Screen* s = top();
  if (!s) return;
  // Rebuilt in full before it shows, because a screen that was below missed the rebuilds made
  // while it was hidden.
  s->rebuild();
  setCurrentWidget(s);
  emit topChanged(s);
}

void Navigator::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::BackButton) {
    pop();
    event->accept();
    return;
  }
  QStackedWidget::mouseReleaseEvent(event);
}

}  // namespace vora
