#include "app/platform/file_stores.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "app/core/json_read.h"

namespace vora {

JsonFileStore::JsonFileStore(QString path, bool privateFile)
    : path_(std::move(path)), private_(privateFile) {}

std::optional<Json> JsonFileStore::load(bool& ok) const {
  ok = true;
  QFile f(path_);
  if (!f.exists()) return std::nullopt;
  std::optional<Json> doc;
  if (f.open(QIODevice::ReadOnly)) doc = jr::parse(f.readAll().toStdString());
  if (doc && doc->is_object()) return doc;
  ok = false;
  f.close();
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
  Json doc = load(ok).value_or(Json::object());
  if (!ok && private_) return false;
  if (value) doc[key] = *value;
  else doc.erase(key);
  return replace(doc);
}

bool JsonFileStore::replace(const Json& doc) {
  if (!QDir().mkpath(QFileInfo(path_).absolutePath())) return false;
  QSaveFile out(path_);
  if (!out.open(QIODevice::WriteOnly)) return false;
  if (private_) out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  std::string text = doc.dump(-1, ' ', false, Json::error_handler_t::replace);
  if (out.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()))
    return false;
  return out.commit();
}

FilePreferencesStore::FilePreferencesStore(QString path) : file_(std::move(path), false) {}

std::optional<std::string> FilePreferencesStore::read(const std::string& key, bool& ok) {
  return file_.read(key, ok);
}

bool FilePreferencesStore::write(const std::string& key, const std::string& value) {
  return file_.write(key, value);
}

namespace {
constexpr const char* kMovedMarker = "vora.secretsIn";
constexpr const char* kKeyring = "keyring";
}  // namespace

FileSecretStore::FileSecretStore(QString path) : file_(std::move(path), true) {}

bool FileSecretStore::movedToKeyring() const {
  bool ok = true;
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
  if (!doc || movedToKeyring()) return true;
  for (const auto& [key, value] : doc->items()) {
    if (!value.is_string()) continue;
    const std::string text = value.get<std::string>();
    bool readOk = true;
    if (!keyring.write(key, text) || keyring.read(key, readOk) != text || !readOk) return false;
  }
  return file_.replace(Json{{kMovedMarker, kKeyring}});
}

}  // namespace vora
