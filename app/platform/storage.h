// Platform stores the state is kept in: key/value preferences and the secret store.
#pragma once

#include <optional>
#include <string>

namespace vora {

// Text values by key. Implementations report failures instead of throwing.
class PreferencesStore {
 public:
  virtual ~PreferencesStore() = default;
  // The stored text, nothing when absent; `ok` is false when the store could not be read.
  [[nodiscard]] virtual std::optional<std::string> read(const std::string& key, bool& ok) = 0;
  // False when the value could not be stored. A store may finish writing after it returns; a
  // read answers the latest value written all the same.
  [[nodiscard]] virtual bool write(const std::string& key, const std::string& value) = 0;
  // Returns once everything written is stored.
  virtual void flush() {}
};

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  [[nodiscard]] virtual std::optional<std::string> read(const std::string& key, bool& ok) = 0;
  [[nodiscard]] virtual bool write(const std::string& key, const std::string& value) = 0;
  [[nodiscard]] virtual bool remove(const std::string& key) = 0;
};

}  // namespace vora
