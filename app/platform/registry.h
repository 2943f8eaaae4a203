// The platform plug-ins the host registers and the app reaches by name. Each plug-in is an
// object implementing one of the interfaces of this folder; the registry shares ownership of it,
// so a plug-in lives as long as the registry or the last user that holds it.
//
//   registry.add<PreferencesStore>(plugins::kPreferences, std::make_shared<FilePreferencesStore>(p));
//   auto* prefs = registry.find<PreferencesStore>(plugins::kPreferences);
#pragma once

#include <any>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vora {

// Registration names, in the order the host registers them.
namespace plugins {
inline constexpr const char* kDeviceInfo = "device_info";
inline constexpr const char* kFilePicker = "file_picker";
inline constexpr const char* kAudioEngine = "audio_engine";
inline constexpr const char* kLocation = "location";
inline constexpr const char* kBiometricPrompt = "biometric_prompt";
inline constexpr const char* kPackageInfo = "package_info";
inline constexpr const char* kPasskeys = "passkeys";
inline constexpr const char* kMicrophone = "microphone";
inline constexpr const char* kPreferences = "preferences";
inline constexpr const char* kUrlOpener = "url_opener";
// The secret store sits beside the preferences (the device key seed and the session token).
inline constexpr const char* kSecrets = "secrets";
// The rooms' chat history (TalkLogs); without it the history lasts only for the run.
inline constexpr const char* kTalkLogs = "talk_logs";
}  // namespace plugins

class PlatformRegistry {
 public:
  // Registers `plugin` as the implementation of `Interface` under `name`, replacing an earlier
  // registration of that name.
  template <class Interface>
  void add(std::string name, std::shared_ptr<Interface> plugin) {
    auto [it, fresh] = entries_.insert_or_assign(std::move(name), std::any(std::move(plugin)));
    if (fresh) order_.push_back(it->first);
  }

  // The plug-in registered under `name` as `Interface`; nullptr when none is, or when it was
  // registered as another interface.
  template <class Interface>
  Interface* find(std::string_view name) const {
    auto shared = share<Interface>(name);
    return shared.get();
  }

  // Like find, keeping the plug-in alive for the holder.
  template <class Interface>
  std::shared_ptr<Interface> share(std::string_view name) const {
    auto it = entries_.find(name);
    if (it == entries_.end()) return nullptr;
    auto* p = std::any_cast<std::shared_ptr<Interface>>(&it->second);
    return p ? *p : nullptr;
  }

  bool contains(std::string_view name) const { return entries_.find(name) != entries_.end(); }
  // The names in registration order.
  const std::vector<std::string>& names() const { return order_; }

 private:
  std::map<std::string, std::any, std::less<>> entries_;
  std::vector<std::string> order_;
};

}  // namespace vora
