// Turns SIGTERM, SIGINT and SIGHUP into a call on the event loop, so a session logout or a ^C
// closes the window the usual way and the pending state is written.
#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace vora {

class QuitSignals : public QObject {
 public:
  // `onSignal` runs on the event loop once per signal received. One instance per process.
  explicit QuitSignals(std::function<void()> onSignal, QObject* parent = nullptr);
  ~QuitSignals() override;

 private:
  std::function<void()> onSignal_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace vora
