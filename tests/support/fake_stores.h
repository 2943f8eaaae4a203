// In-memory preferences and secret stores, with switches that make reads or writes fail.
#pragma once

#include <map>
#include <string>

#include "app/platform/storage.h"

namespace vora::testing {

// One map serves as both the preferences and the secret store; each counter rises on every call,
// failed calls included.
class MemoryStore : public PreferencesStore, public SecretStore {
 public:
  // When failRead is set, ok becomes false and nullopt is returned, the same value as a missing
  // key, so only ok tells the two apart.
  std::optional<std::string> read(const std::string& key, bool& ok) override {
    ++reads;
    ok = !failRead;
    if (failRead) return std::nullopt;
    auto it = values.find(key);
    return it == values.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  bool write(const std::string& key, const std::string& value) override {
    ++writes;
    if (failWrite) return false;
    values[key] = value;
    return true;
  }
  // failWrite also makes removes fail, leaving the value in place.
  bool remove(const std::string& key) override {
    ++removes;
    if (failWrite) return false;
    values.erase(key);
    return true;
  }

  std::map<std::string, std::string> values;
  bool failRead = false;
  bool failWrite = false;
  int reads = 0;
  int writes = 0;
  int removes = 0;
};

}  // namespace vora::testing
