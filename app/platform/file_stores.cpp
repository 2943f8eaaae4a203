#include "app/platform/file_stores.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "app/core/json_read.h"

namespace vora {

JsonFileStore::JsonFileStore(QString path, bool privateFile)
    : path_(std::move(path)), private_(privateFile) {}

std::optional<std::string> JsonFileStore::read(const std::string& key, bool& ok) const {
  ok = true;
  QFile f(path_);
  if (!f.exists()) return std::nullopt;
  if (!f.open(QIODevice::ReadOnly)) {
    ok = false;
    return std::nullopt;
  }
  auto doc = jr::parse(f.readAll().toStdString());
  if (!doc || !doc->is_object()) {
    ok = false;
    return std::nullopt;
  }
  const Json* v = jr::at(*doc, key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

bool JsonFileStore::write(const std::string& key, const std::optional<std::string>& value) {
  Json doc = Json::object();
  {
    QFile f(path_);
    if (f.open(QIODevice::ReadOnly)) {
      if (auto old = jr::parse(f.readAll().toStdString()); old && old->is_object()) doc = *old;
    }
  }
  if (value) doc[key] = *value;
  else doc.erase(key);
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

FileSecretStore::FileSecretStore(QString path) : file_(std::move(path), true) {}

std::optional<std::string> FileSecretStore::read(const std::string& key, bool& ok) {
  return file_.read(key, ok);
}

bool FileSecretStore::write(const std::string& key, const std::string& value) {
  return file_.write(key, value);
}

bool FileSecretStore::remove(const std::string& key) { return file_.write(key, std::nullopt); }

}  // namespace vora
