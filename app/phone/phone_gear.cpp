/*
 * Picks the handset's audio. Under the test harness it is a SilentGear, whose operations finish at
 * once and which never emits mic frames. Otherwise it is a HandsetGear sharing the registry's
 * microphone and audio engine.
 */
#include "app/phone/phone_gear.h"

#include "app/core/settings.h"
#include "app/phone/handset_gear.h"
#include "app/platform/registry.h"

namespace vora {

QCoro::Task<> SilentGear::up() { co_return; }
QCoro::Task<> SilentGear::down() { co_return; }
QCoro::Task<> SilentGear::ring(std::string) { co_return; }
void SilentGear::hear(const QByteArray&) {}

std::shared_ptr<PhoneGear> openPhoneGear(PlatformRegistry& platform) {
  if (testHarness()) return std::make_shared<SilentGear>();
  return std::make_shared<HandsetGear>(platform.share<Microphone>(plugins::kMicrophone),
                                       platform.share<AudioEngine>(plugins::kAudioEngine));
}

}  // namespace vora
