// Desktop stores kept as files: one JSON object of key -> text, replaced atomically.
#pragma once

#include <QString>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "app/core/json_read.h"
#include "app/platform/storage.h"

namespace vora {

// A JSON object of key -> text in one file. Every write replaces the whole file atomically
// (QSaveFile), so a crash mid-write leaves the previous file intact.
//
// A file that exists but cannot be read as such an object is copied aside once, to
// "<path>.unreadable". A private store then refuses every write, so secrets it could not read are
// never replaced; a plain store starts a new file (its old contents stay in the copy).
class JsonFileStore {
 public:
  JsonFileStore(QString path, bool privateFile);
  [[nodiscard]] std::optional<std::string> read(const std::string& key, bool& ok) const;
  [[nodiscard]] bool write(const std::string& key, const std::optional<std::string>& value);
  // The whole object: none when the file is absent; `ok` false when it is unreadable.
  std::optional<Json> readAll(bool& ok) const { return load(ok); }
  // Replaces the whole file with `doc`.
  [[nodiscard]] bool replace(const Json& doc);
  const QString& path() const { return path_; }
  QString asidePath() const { return path_ + QStringLiteral(".unreadable"); }

 private:
  // The file's object: none when absent; `ok` false (and the file kept aside) when unreadable.
  std::optional<Json> load(bool& ok) const;

  QString path_;
  bool private_;
};

// One text in a file of its own, stored as it is. Writes are atomic (a temporary file synced to
// the disk, renamed over the old one, the folder synced) and run on a thread of the writer's
// own, so the caller never waits for the disk: the latest text given wins, earlier ones still
// waiting are dropped, and flush() or the destructor waits until it is on the disk.
class TextFileWriter {
 public:
  explicit TextFileWriter(QString path);
  ~TextFileWriter();
  TextFileWriter(const TextFileWriter&) = delete;
  TextFileWriter& operator=(const TextFileWriter&) = delete;

  // The latest text given, else the file's; nothing when there is none; `ok` false when the
  // file could not be read.
  std::optional<std::string> read(bool& ok) const;
  void write(std::string text);
  // Writes `text` at once, on the caller's thread; false when it failed.
  [[nodiscard]] bool writeNow(const std::string& text);
  void flush();
  bool exists() const;
  // Writes that failed so far (each is retried by the next write).
  int failures() const;
  const QString& path() const { return path_; }

 private:
  void run();

  QString path_;
  mutable std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::optional<std::string> pending_;  // given, not yet taken by the writer
  std::optional<std::string> latest_;   // the latest text given
  bool writing_ = false;
  bool stopping_ = false;
  int failures_ = 0;
  std::thread thread_;
};

// Preferences under $XDG_CONFIG_HOME/vora/prefs.json; the state blob (key "vora.state"), large
// and written often, is kept apart in state.json in the same folder, its text as it is, and
// written by a TextFileWriter. A blob found in prefs.json (as older versions kept it) moves to
// its own file when first read or written.
class FilePreferencesStore : public PreferencesStore {
 public:
  explicit FilePreferencesStore(QString path);
  std::optional<std::string> read(const std::string& key, bool& ok) override;
  bool write(const std::string& key, const std::string& value) override;
  void flush() override;

  const QString& path() const { return file_.path(); }
  const QString& statePath() const { return state_.path(); }
  const TextFileWriter& stateFile() const { return state_; }

 private:
  // Moves a blob kept in prefs.json into its own file, once.
  void moveOldState();

  JsonFileStore file_;
  TextFileWriter state_;
  bool stateMoved_ = false;
};

// Secrets in a file readable by the user only (0600) under $XDG_DATA_HOME/vora/secrets.json;
// used when no secret service runs.
class FileSecretStore : public SecretStore {
 public:
  explicit FileSecretStore(QString path);
  // Once the secrets moved to the keyring, the file only says so: reading it then fails rather
  // than answering "nothing", so a run without the keyring never makes a new device key.
  std::optional<std::string> read(const std::string& key, bool& ok) override;
  bool write(const std::string& key, const std::string& value) override;
  bool remove(const std::string& key) override;

  // Moves every secret of the file into `keyring` (each read back to check) and leaves only the
  // marker behind. True when the keyring holds them all (also when there was nothing to move or
  // they moved on an earlier run); false, with the file untouched, when the file is unreadable or
  // a secret did not arrive.
  [[nodiscard]] bool moveInto(SecretStore& keyring);
  bool movedToKeyring() const;
  const QString& path() const { return file_.path(); }

 private:
  JsonFileStore file_;
};

}  // namespace vora
