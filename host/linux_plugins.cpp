/*
 * Registers one Linux implementation under each platform plug-in name. Files live under the data
 * directory (secrets, room logs) and the configuration directory (preferences). The secret store
 * is chosen once at registration by `secretStore`: the keyring when a Secret Service is available
 * and the file's secrets could be moved into it, the private file otherwise.
 */
#include "host/linux_plugins.h"

#include "app/core/logging.h"
#include "app/chat/talk_log.h"
#include "app/core/settings.h"
#include "app/platform/file_stores.h"
#include "app/platform/linux/desktop_file_picker.h"
#include "app/platform/linux/dbus_notifier.h"
#include "app/platform/linux/desktop_url_opener.h"
#include "app/platform/linux/fido2_passkey_client.h"
#include "app/platform/linux/keyring_secret_store.h"
#include "app/platform/linux/no_face_gate.h"
#include "app/platform/linux/qt_audio.h"
#include "host/linux_location.h"

namespace vora {

namespace {

// The keyring when a Secret Service runs, the private file otherwise. Secrets already in the
// file move into the keyring once; while they cannot, the file stays in use.
std::shared_ptr<SecretStore> secretStore() {
  // The file store is always built, since it is both the fallback and the source the keyring is
  // filled from.
  auto file = std::make_shared<FileSecretStore>(dataDir() + "/secrets.json");
  if (!KeyringSecretStore::available()) return file;
  auto keyring = std::make_shared<KeyringSecretStore>(QStringLiteral("vora"));
  // A failed move leaves the file as the store for this run, and the warning names its path.
  if (file->moveInto(*keyring)) return keyring;
  qCWarning(lcHost) << "secrets stay in" << file->path() << ": they could not be moved to the keyring";
  return file;
}

}  // namespace

void registerLinuxPlugins(PlatformRegistry& registry) {
  registry.add<FilePicker>(plugins::kFilePicker, std::make_shared<DesktopFilePicker>());
  registry.add<AudioEngine>(plugins::kAudioEngine, std::make_shared<QtAudioEngine>());
  // The biometric prompt name gets `NoFaceGate`.
  registry.add<FaceGate>(plugins::kBiometricPrompt, std::make_shared<NoFaceGate>());
  // The default-constructed provider looks up the system position source only on its first use,
  // not here.
  registry.add<LocationProvider>(plugins::kLocation, std::make_shared<GeoLocationProvider>());
  registry.add<Microphone>(plugins::kMicrophone, std::make_shared<QtMicrophone>());
  registry.add<PasskeyClient>(plugins::kPasskeys, std::make_shared<Fido2PasskeyClient>());
  registry.add<PreferencesStore>(plugins::kPreferences,
                                 std::make_shared<FilePreferencesStore>(configDir() + "/prefs.json"));
  registry.add<SecretStore>(plugins::kSecrets, secretStore());
  // The room log store takes a `std::string` path, hence the conversion from the Qt string.
  registry.add<TalkLogs>(plugins::kTalkLogs, std::make_shared<FileTalkLogs>((dataDir() + "/rooms").toStdString()));
  registry.add<UrlOpener>(plugins::kUrlOpener, std::make_shared<DesktopUrlOpener>());
  // The notifier is given the program's display name and its desktop application id.
  registry.add<Notifier>(plugins::kNotifier,
                         std::make_shared<DBusNotifier>(QStringLiteral("Vora"), QStringLiteral(VORA_APP_ID)));
}

}  // namespace vora
