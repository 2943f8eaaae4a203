// The app frame: the root object, the navigation stack with the front gate at the bottom, and
// the screens every feature adds to the routes.
#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

#include "app/core/vora_app.h"
#include "app/platform/registry.h"

namespace vora {

class AppContext;
class Navigator;
class PhoneBoot;
class PhoneShell;

class AppFrame : public QWidget {
  Q_OBJECT

 public:
  // `platform` must hold the "preferences" and "secrets" plug-ins and outlive the frame.
  explicit AppFrame(PlatformRegistry& platform, QWidget* parent = nullptr);
  ~AppFrame() override;

  VoraApp& app() { return *app_; }
  Navigator& navigator() { return *nav_; }
  AppContext& context() { return *ctx_; }
  PhoneBoot& phone() { return *phone_; }

  // Puts the state's language on the window and rebuilds the screen on top for what the
  // notifications so far changed. Notifications arriving together are folded into one rebuild
  // on the next turn of the event loop.
  void rebuildNow();
  bool rebuildPending() const;

 signals:
  // Once, when the restored state has been shown for the first time.
  void loaded();

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::unique_ptr<VoraApp> app_;
  // The phone runs beside the state; it goes before the root object does.
  std::unique_ptr<PhoneBoot> phone_;
  PhoneShell* phoneShell_;
  Navigator* nav_;
  std::unique_ptr<AppContext> ctx_;
  QPointer<QWidget> window_;
  bool loadedShown_ = false;
};

}  // namespace vora
