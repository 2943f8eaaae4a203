// The state's handle on the preferences store: one text under one key.
#pragma once

#include <optional>
#include <string>

#include "app/platform/storage.h"

namespace vora {

class PrefsVault {
 public:
  PrefsVault(PreferencesStore& store, std::string key) : store_(&store), key_(std::move(key)) {}

  // The stored text; nothing when there is none or the store fails.
  std::optional<std::string> read() const {
    bool ok = true;
    auto v = store_->read(key_, ok);
    return ok ? v : std::nullopt;
  }
  // Stores the text; failures are reported but never thrown.
  [[nodiscard]] bool write(const std::string& text) const { return store_->write(key_, text); }
  // Returns once the written text is stored.
  void flush() const { store_->flush(); }
  const std::string& key() const { return key_; }

 private:
  PreferencesStore* store_;
  std::string key_;
};

inline constexpr const char* kStateKey = "vora.state";

}  // namespace vora
