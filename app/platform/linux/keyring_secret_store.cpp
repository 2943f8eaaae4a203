/*
 * Keeps string secrets in the desktop keyring through QtKeychain jobs, each run to its end on a
 * local event loop so that read, write and remove answer synchronously. available() asks the
 * session bus whether the Secret Service is running or can be started by activation. Every job is
 * built with the service name given at construction and the key passed to the call.
 */
#include "app/platform/linux/keyring_secret_store.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QEventLoop>

#include <qt6keychain/keychain.h>

#include "app/core/logging.h"

namespace vora {

namespace {

constexpr const char* kSecretService = "org.freedesktop.secrets";

// Runs a keychain job to its end.
void runToEnd(QKeychain::Job& job) {
  // The job lives on the caller's stack, so it must not delete itself once it has finished.
  job.setAutoDelete(false);
  bool finished = false;
  QEventLoop loop;
  QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
    finished = true;
    loop.quit();
  });
  job.start();
  // A job may finish inside start(); the flag keeps exec() from waiting for a signal already sent.
  // User input stays out while waiting.
  if (!finished) loop.exec(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace

KeyringSecretStore::KeyringSecretStore(QString service) : service_(std::move(service)) {}

bool KeyringSecretStore::available() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || !bus.interface()) return false;
  QDBusConnectionInterface* iface = bus.interface();
  if (iface->isServiceRegistered(QString::fromLatin1(kSecretService)).value()) return true;
  // The service is not running yet, but the bus can start it on first use.
  const QStringList activatable = iface->activatableServiceNames().value();
  return activatable.contains(QString::fromLatin1(kSecretService));
}

std::optional<std::string> KeyringSecretStore::read(const std::string& key, bool& ok) {
  QKeychain::ReadPasswordJob job(service_);
  job.setKey(QString::fromStdString(key));
  runToEnd(job);
  ok = true;
  // A missing entry is a normal answer, so ok stays true.
  if (job.error() == QKeychain::EntryNotFound) return std::nullopt;
  if (job.error() != QKeychain::NoError) {
    qCWarning(lcState) << "the keyring could not be read:" << job.errorString();
    ok = false;
    return std::nullopt;
  }
  return job.textData().toStdString();
}

bool KeyringSecretStore::write(const std::string& key, const std::string& value) {
  QKeychain::WritePasswordJob job(service_);
  job.setKey(QString::fromStdString(key));
  job.setTextData(QString::fromStdString(value));
  runToEnd(job);
  if (job.error() != QKeychain::NoError) {
    qCWarning(lcState) << "the keyring refused a write:" << job.errorString();
    return false;
  }
  return true;
}

bool KeyringSecretStore::remove(const std::string& key) {
  QKeychain::DeletePasswordJob job(service_);
  job.setKey(QString::fromStdString(key));
  runToEnd(job);
  // Removing an entry that is not there counts as success.
  return job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound;
}

}  // namespace vora
