// Desktop stores kept as files: one JSON object of key -> text, replaced atomically.
#pragma once

#include <QString>

#include "app/platform/storage.h"

namespace vora {

// A JSON object of key -> text in one file. Every write replaces the whole file atomically
// (QSaveFile), so a crash mid-write leaves the previous file intact.
class JsonFileStore {
 public:
  JsonFileStore(QString path, bool privateFile);
  std::optional<std::string> read(const std::string& key, bool& ok) const;
  bool write(const std::string& key, const std::optional<std::string>& value);
  const QString& path() const { return path_; }

 private:
  QString path_;
  bool private_;
};

// Preferences under $XDG_CONFIG_HOME/vora/prefs.json.
class FilePreferencesStore : public PreferencesStore {
 public:
  explicit FilePreferencesStore(QString path);
  std::optional<std::string> read(const std::string& key, bool& ok) override;
  bool write(const std::string& key, const std::string& value) override;

 private:
  JsonFileStore file_;
};

// Secrets in a file readable by the user only (0600) under $XDG_DATA_HOME/vora/secrets.json;
// used when no secret service runs.
class FileSecretStore : public SecretStore {
 public:
  explicit FileSecretStore(QString path);
  std::optional<std::string> read(const std::string& key, bool& ok) override;
  bool write(const std::string& key, const std::string& value) override;
  bool remove(const std::string& key) override;

 private:
  JsonFileStore file_;
};

}  // namespace vora
