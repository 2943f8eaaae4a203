// The root object: owns the state for the whole run, restores it at start and flushes it when
// the application goes to the background or closes.
#pragma once

#include <QMetaObject>
#include <QObject>

#include <memory>

#include "app/core/vora_state.h"

namespace vora {

class VoraApp : public QObject {
  Q_OBJECT

 public:
  VoraApp(PreferencesStore& prefs, SecretStore& secrets, TalkLogs* logs = nullptr,
          QObject* parent = nullptr);
  ~VoraApp() override;

  // Registers for lifecycle notices and starts restoring the state on the next loop turn, so
  // the first frame is built before the restore ends.
  void start();
  // Unregisters the lifecycle observer, then disposes the state (flushing a pending save).
  void dispose();

  VoraState& state() { return *state_; }

 signals:
  // Emitted during dispose, before the state is disposed, for the parts attached to the root
  // (the phone) to stop.
  void stopping();

 private:
  void onApplicationStateChanged(Qt::ApplicationState s);

  std::unique_ptr<VoraState> state_;
  QMetaObject::Connection lifecycle_;
  bool started_ = false;
  bool disposed_ = false;
};

}  // namespace vora
