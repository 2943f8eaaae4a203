// What the screen benchmarks share: counting paints, running the event loop until something
// happened, and the two stores the app needs, in memory.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>

#include <functional>
#include <memory>

#include "app/platform/registry.h"
#include "app/ui/app_frame.h"
#include "app/ui/navigator.h"
#include "app/ui/screen.h"
#include "tests/support/fake_stores.h"

namespace vora::bench {

// Counts the paint events of the widgets it watches.
class PaintWatch : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
  int paints = 0;
};

// Notes when the frame that first painted the watched widget is done: its first paint posts an
// urgent event, which the event loop delivers once that paint pass and its flush are over, ahead
// of whatever the painting itself posted (work left for after the frame).
class FrameWatch : public QObject {
 public:
  // Nanoseconds are read from `clock`.
  explicit FrameWatch(const QElapsedTimer& clock) : clock_(clock) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint && !posted_) {
      posted_ = true;
      QCoreApplication::postEvent(this, new QEvent(kFramed), Qt::HighEventPriority);
    }
    return false;
  }
  bool event(QEvent* e) override {
    if (e->type() != kFramed) return QObject::event(e);
    framedNs = clock_.nsecsElapsed();
    return true;
  }
  bool framed() const { return framedNs >= 0; }
  qint64 framedNs = -1;

 private:
  static constexpr QEvent::Type kFramed = static_cast<QEvent::Type>(QEvent::User + 71);
  const QElapsedTimer& clock_;
  bool posted_ = false;
};

inline void runUntil(const std::function<bool()>& done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Makes a screen, pushes it on the frame's stack and runs the event loop until the frame that
// painted `painted` (a child of that name, or the screen itself when null) is done; then pops it
// and lets the screen below repaint. The seconds from making to that frame.
inline double openToPaint(AppFrame& frame, const std::function<Screen*()>& make, const char* painted = nullptr) {
  QElapsedTimer t;
  t.start();
  Screen* screen = make();
  frame.navigator().push(screen);
  QWidget* target = painted ? screen->findChild<QWidget*>(QString::fromLatin1(painted)) : screen;
  FrameWatch watch(t);
  target->installEventFilter(&watch);
  runUntil([&] { return watch.framed(); });
  const double seconds = static_cast<double>(watch.framedNs) / 1e9;
  target->removeEventFilter(&watch);
  frame.navigator().pop();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QElapsedTimer calm;
  calm.start();
  while (calm.elapsed() < 30) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return seconds;
}

struct Platform {
  Platform() {
    registry.add<PreferencesStore>(plugins::kPreferences, prefs);
    registry.add<SecretStore>(plugins::kSecrets, secrets);
  }
  std::shared_ptr<testing::MemoryStore> prefs = std::make_shared<testing::MemoryStore>();
  std::shared_ptr<testing::MemoryStore> secrets = std::make_shared<testing::MemoryStore>();
  PlatformRegistry registry;
};

}  // namespace vora::bench
