#include "host/linux_plugins.h"

#include "app/core/settings.h"
#include "app/platform/file_stores.h"
#include "app/platform/linux/desktop_url_opener.h"
#include "app/platform/linux/fido2_passkey_client.h"
#include "app/platform/linux/no_face_gate.h"
#include "app/platform/linux/qt_audio.h"
#include "host/linux_location.h"

namespace vora {

void registerLinuxPlugins(PlatformRegistry& registry) {
  registry.add<AudioEngine>(plugins::kAudioEngine, std::make_shared<QtAudioEngine>());
  registry.add<FaceGate>(plugins::kBiometricPrompt, std::make_shared<NoFaceGate>());
  registry.add<LocationProvider>(plugins::kLocation, std::make_shared<GeoLocationProvider>());
  registry.add<Microphone>(plugins::kMicrophone, std::make_shared<QtMicrophone>());
  registry.add<PasskeyClient>(plugins::kPasskeys, std::make_shared<Fido2PasskeyClient>());
  registry.add<PreferencesStore>(plugins::kPreferences,
                                 std::make_shared<FilePreferencesStore>(configDir() + "/prefs.json"));
  registry.add<SecretStore>(plugins::kSecrets,
                            std::make_shared<FileSecretStore>(dataDir() + "/secrets.json"));
  registry.add<UrlOpener>(plugins::kUrlOpener, std::make_shared<DesktopUrlOpener>());
}

}  // namespace vora
