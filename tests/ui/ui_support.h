// What the widget tests share: the application, a platform over in-memory stores, finding
// widgets by object name, settling the event loop, and screenshots.
#pragma once

#include <QApplication>
#include <QImage>
#include <QDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include <QSignalSpy>

#include "app/core/vora_state.h"
#include "app/platform/registry.h"
#include "app/ui/app_frame.h"
#include "app/ui/entry.h"
#include "app/ui/navigator.h"
#include "app/ui/page.h"
#include "tests/support/fake_stores.h"
#include "tests/support/image_compare.h"
#include "tests/support/service_process.h"

namespace vora::testing {

inline QApplication& uiApp() {
  static int argc = 1;
  static char arg0[] = "ui_test";
  static char* argv[] = {arg0, nullptr};
  if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return *existing;
  return *new QApplication(argc, argv);
}

// The two stores the app needs, registered as the host registers its own.
struct TestPlatform {
  TestPlatform() {
    registry.add<PreferencesStore>(plugins::kPreferences, prefs);
    registry.add<SecretStore>(plugins::kSecrets, secrets);
  }
  std::shared_ptr<MemoryStore> prefs = std::make_shared<MemoryStore>();
  std::shared_ptr<MemoryStore> secrets = std::make_shared<MemoryStore>();
  PlatformRegistry registry;
};

// The descendant of `root` named `name`; nullptr (and a test failure) when there is none.
template <class W = QWidget>
W* named(const QObject* root, const char* name) {
  W* w = root->findChild<W*>(QString::fromLatin1(name));
  EXPECT_NE(w, nullptr) << "no widget named " << name;
  return w;
}

// Runs queued work (rebuilds, deferred deletes) until nothing is left.
inline void settle() {
  for (int i = 0; i < 5; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
}

// Saves a picture of `w` as <build>/tests/ui/screenshots/<name>.png.
inline void screenshot(QWidget* w, const char* name) {
  QDir().mkpath(QStringLiteral(VORA_SCREENSHOT_DIR));
  const QString file = QStringLiteral(VORA_SCREENSHOT_DIR "/%1.png").arg(QLatin1String(name));
  EXPECT_TRUE(w->grab().save(file)) << file.toStdString();
}

// A page on a loaded frame, for the pieces screens are built from.
class PageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    uiApp();
    frame_.reset(voraEntry(platform_.registry));
    frame_->resize(1024, 720);
    QSignalSpy loaded(frame_.get(), &AppFrame::loaded);
    frame_->show();
    ASSERT_TRUE(loaded.wait(3000));
    page_ = new Page(frame_->context(), Text{"ទំព័រ", "Page"});
    frame_->navigator().push(page_);
    settle();
  }

  VoraState& state() { return frame_->app().state(); }

  TestPlatform platform_;
  std::unique_ptr<AppFrame> frame_;
  Page* page_ = nullptr;
};

// A loaded frame for each case, talking to the real service started once for the whole suite.
class ServiceFrameTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    uiApp();
    service_ = std::make_unique<test::ServiceProcess>();
    if (!service_->start()) startError_ = service_->error();
    else qputenv("VORA_API_URL", QByteArray::fromStdString(service_->baseUrl()));
  }
  static void TearDownTestSuite() {
    qunsetenv("VORA_API_URL");
    service_.reset();
  }

  void SetUp() override {
    ASSERT_TRUE(service_ && service_->running()) << startError_;
    frame_.reset(voraEntry(platform_.registry));
    frame_->resize(frameSize());
    QSignalSpy loaded(frame_.get(), &AppFrame::loaded);
    frame_->show();
    ASSERT_TRUE(loaded.wait(3000));
  }

  VoraState& state() { return frame_->app().state(); }
  // The window's size at the start of each case.
  virtual QSize frameSize() const { return {1024, 720}; }

  static inline std::unique_ptr<test::ServiceProcess> service_;
  static inline std::string startError_;
  TestPlatform platform_;
  std::unique_ptr<AppFrame> frame_;
};

}  // namespace vora::testing
