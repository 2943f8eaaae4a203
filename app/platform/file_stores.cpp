/*
 * Keeps key-to-text settings and secrets in files on the desktop. JsonFileStore parses the whole
 * JSON object on every call and rewrites the whole file through QSaveFile on every change.
 * FilePreferencesStore sends every key except kStateKey to a JsonFileStore, and sends the state
 * blob to a TextFileWriter, which writes on its own thread and keeps only the newest text waiting.
 * Before the first state read or write, moveOldState moves a blob still held in the JSON file out
 * to the writer's file. FileSecretStore wraps a private JsonFileStore; once moveInto has copied
 * the secrets into a keyring, only a marker is left, and it makes every later read and write fail.
 */
#include "app/platform/file_stores.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
#include <unistd.h>

#include "app/core/json_read.h"
#include "app/core/logging.h"
#include "app/core/prefs_vault.h"

namespace vora {

JsonFileStore::JsonFileStore(QString path, bool privateFile)
    : path_(std::move(path)), private_(privateFile) {}

// ok starts true, so an absent file reads as no object with nothing wrong. Only a file that exists
// but fails to open, fails to parse, or parses to something other than an object sets ok false.
std::optional<Json> JsonFileStore::load(bool& ok) const {
  ok = true;
  QFile f(path_);
  if (!f.exists()) return std::nullopt;
  std::optional<Json> doc;
  if (f.open(QIODevice::ReadOnly)) doc = jr::parse(f.readAll().toStdString());
  if (doc && doc->is_object()) return doc;
  ok = false;
  f.close();
  // The aside copy is made only when none exists yet, so the first unreadable contents seen are
  // the ones kept, and later failures never overwrite them.
  if (!QFile::exists(asidePath())) QFile::copy(path_, asidePath());
  return std::nullopt;
}

std::optional<std::string> JsonFileStore::read(const std::string& key, bool& ok) const {
  std::optional<Json> doc = load(ok);
  if (!doc) return std::nullopt;
  const Json* v = jr::at(*doc, key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

bool JsonFileStore::write(const std::string& key, const std::optional<std::string>& value) {
  bool ok = true;
  // A missing or unreadable file becomes an empty object here. For a plain store the write goes
  // on, and the unreadable file is replaced by one that holds only this key.
  Json doc = load(ok).value_or(Json::object());
  if (!ok && private_) return false;
  // Erasing a key that is absent leaves the object unchanged, but the file is still rewritten.
  if (value) doc[key] = *value;
  else doc.erase(key);
  return replace(doc);
}

bool JsonFileStore::replace(const Json& doc) {
  if (!QDir().mkpath(QFileInfo(path_).absolutePath())) return false;
  QSaveFile out(path_);
  if (!out.open(QIODevice::WriteOnly)) return false;
  if (private_) out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  // An indent of -1 gives compact output on one line. The replace handler puts U+FFFD in place of
  // invalid UTF-8 instead of letting dump throw.
  std::string text = doc.dump(-1, ' ', false, Json::error_handler_t::replace);
  // Returning before commit lets QSaveFile drop its temporary file, so the old file stays as it
  // was.
  if (out.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()))
    return false;
  return out.commit();
}

namespace {

// Replaces the file at `path` with `text`: a temporary file written and synced, renamed over it,
// then the folder synced so that the rename itself survives a power cut.
bool replaceFile(const QString& path, const std::string& text) {
  const QString folder = QFileInfo(path).absolutePath();
  if (!QDir().mkpath(folder)) return false;
  QSaveFile out(path);
  if (!out.open(QIODevice::WriteOnly)) return false;
  if (out.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
    out.cancelWriting();
    return false;
  }
  // Qt 6.4's commit syncs the data (fdatasync) before the rename, but not the folder.
  if (!out.commit()) return false;
  // The folder is opened only to fsync it; O_CLOEXEC keeps the descriptor out of any child
  // process.
  const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  const bool synced = ::fsync(dir) == 0;
  ::close(dir);
  return synced;
}

}  // namespace

// The thread starts inside the initializer list, so every member run() touches must be declared
// before thread_.
TextFileWriter::TextFileWriter(QString path) : path_(std::move(path)), thread_([this] { run(); }) {}

TextFileWriter::~TextFileWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();  // the writer takes what is pending before it stops
}

void TextFileWriter::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return pending_ || stopping_; });
    // A text that is still pending is written even after stopping_ is set; the thread exits only
    // once nothing waits.
    if (!pending_) return;
    std::string text = std::move(*pending_);
    pending_.reset();
    // pending_ is already empty while the write runs, so writing_ is what keeps flush() from
    // returning in the middle of a write.
    writing_ = true;
    // The disk write runs unlocked, so write() never waits for it. A text given meanwhile lands in
    // pending_ and is taken on the next pass.
    lock.unlock();
    const bool ok = replaceFile(path_, text);
    lock.lock();
    writing_ = false;
    if (!ok) {
      ++failures_;
      qCWarning(lcState) << "could not write" << path_;
    }
    // When a newer text arrived during the write, the loop goes on and signals idle only after
    // that text is written.
    if (!pending_) idle_.notify_all();
  }
}

void TextFileWriter::write(std::string text) {
  {
    std::lock_guard lock(mutex_);
    // latest_ changes at once, so read() and exists() answer with this text before it reaches the
    // disk.
    latest_ = text;
    pending_ = std::move(text);
  }
  wake_.notify_one();
}

bool TextFileWriter::writeNow(const std::string& text) {
  // Waiting first stops a queued background write from landing after this one and replacing it.
  flush();
  std::lock_guard lock(mutex_);
  if (!replaceFile(path_, text)) return false;
  latest_ = text;
  return true;
}

void TextFileWriter::flush() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return !pending_ && !writing_; });
}

std::optional<std::string> TextFileWriter::read(bool& ok) const {
  ok = true;
  {
    std::lock_guard lock(mutex_);
    if (latest_) return latest_;
  }
  QFile f(path_);
  if (!f.exists()) return std::nullopt;
  if (!f.open(QIODevice::ReadOnly)) {
    ok = false;
    return std::nullopt;
  }
  const QByteArray bytes = f.readAll();
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

bool TextFileWriter::exists() const {
  {
    std::lock_guard lock(mutex_);
    if (latest_) return true;
  }
  return QFile::exists(path_);
}

int TextFileWriter::failures() const {
  std::lock_guard lock(mutex_);
  return failures_;
}

FilePreferencesStore::FilePreferencesStore(QString path)
    : file_(path, false), state_(QFileInfo(path).absolutePath() + QStringLiteral("/state.json")) {}

void FilePreferencesStore::moveOldState() {
  // The flag is set before the work; it goes back to false only when the state file could not be
  // written, so the next read or write tries again.
  if (stateMoved_) return;
  stateMoved_ = true;
  bool ok = true;
  const std::optional<std::string> old = file_.read(kStateKey, ok);
  // An unreadable JSON file, or one with no blob, counts as moved and is not checked again for the
  // life of this object.
  if (!ok || !old) return;
  // The blob's own file first: a crash between the two steps leaves it in both places, and the
  // own file is the one read.
  if (!state_.exists() && !state_.writeNow(*old)) {
    stateMoved_ = false;
    return;
  }
  if (!file_.write(kStateKey, std::nullopt)) qCWarning(lcState) << "the old state blob stays in" << file_.path();
}

std::optional<std::string> FilePreferencesStore::read(const std::string& key, bool& ok) {
  if (key != kStateKey) return file_.read(key, ok);
  moveOldState();
  return state_.read(ok);
}

bool FilePreferencesStore::write(const std::string& key, const std::string& value) {
  if (key != kStateKey) return file_.write(key, value);
  moveOldState();
  state_.write(value);
  // Returns true because the write is only queued; a failed write shows up in the state writer's
  // failures().
  return true;
}

// Writes to the JSON file finish before write() returns, so only the state writer has anything to
// wait for.
void FilePreferencesStore::flush() { state_.flush(); }

namespace {
constexpr const char* kMovedMarker = "vora.secretsIn";
constexpr const char* kKeyring = "keyring";
}  // namespace

FileSecretStore::FileSecretStore(QString path) : file_(std::move(path), true) {}

bool FileSecretStore::movedToKeyring() const {
  bool ok = true;
  // A missing marker, an unreadable file or any other value yields false.
  return file_.read(kMovedMarker, ok) == std::optional<std::string>(kKeyring);
}

std::optional<std::string> FileSecretStore::read(const std::string& key, bool& ok) {
  if (movedToKeyring()) {
    ok = false;
    return std::nullopt;
  }
  return file_.read(key, ok);
}

bool FileSecretStore::write(const std::string& key, const std::string& value) {
  return !movedToKeyring() && file_.write(key, value);
}

bool FileSecretStore::remove(const std::string& key) {
  return !movedToKeyring() && file_.write(key, std::nullopt);
}

bool FileSecretStore::moveInto(SecretStore& keyring) {
  bool ok = true;
  const std::optional<Json> doc = file_.readAll(ok);
  if (!ok) return false;
  // A missing file leaves nothing to move, and a marker means the secrets moved on an earlier run;
  // both count as success.
  if (!doc || movedToKeyring()) return true;
  for (const auto& [key, value] : doc->items()) {
    if (!value.is_string()) continue;
    const std::string text = value.get<std::string>();
    bool readOk = true;
    // Each secret is read back and compared. The first failure returns before the file is touched;
    // secrets already written stay in the keyring.
    if (!keyring.write(key, text) || keyring.read(key, readOk) != text || !readOk) return false;
  }
  // One replace removes every secret at once and leaves only the marker object.
  return file_.replace(Json{{kMovedMarker, kKeyring}});
}

}  // namespace vora
