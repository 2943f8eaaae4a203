// What the screen benchmarks share: counting paints, running the event loop until something
// happened, and the two stores the app needs, in memory.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <functional>
#include <memory>

#include "app/platform/registry.h"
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

inline void runUntil(const std::function<bool()>& done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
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
