#include "app/core/vora_app.h"

#include <QGuiApplication>
#include <QTimer>

namespace vora {

VoraApp::VoraApp(PreferencesStore& prefs, SecretStore& secrets, TalkLogs* logs, QObject* parent)
    : QObject(parent), state_(std::make_unique<VoraState>(prefs, secrets, logs)) {}

VoraApp::~VoraApp() { dispose(); }

void VoraApp::start() {
  if (started_) return;
  started_ = true;
  if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    lifecycle_ = connect(gui, &QGuiApplication::applicationStateChanged, this,
                         &VoraApp::onApplicationStateChanged);
  }
  // Flush on the way out even when the window is never closed cleanly.
  connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &VoraApp::dispose);
  QTimer::singleShot(0, state_.get(), [s = state_.get()] { s->restore(); });
}

void VoraApp::onApplicationStateChanged(Qt::ApplicationState s) {
  // Inactive, hidden (paused) or suspended (detached): write a pending save now.
  if (s != Qt::ApplicationActive) state_->flushSave();
}

void VoraApp::dispose() {
  if (disposed_) return;
  disposed_ = true;
  disconnect(lifecycle_);
  emit stopping();
  state_->dispose();
}

}  // namespace vora
