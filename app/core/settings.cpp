/*
 * Resolves app settings in a fixed order of priority: the environment variable, then a text value
 * from settings.json in the config folder, then a built-in fallback. The config and data folders
 * follow the XDG variables, fall back under the home folder, and end in a vora subfolder. The
 * settings file is opened and parsed again on each lookup; nothing is cached.
 */
#include "app/core/settings.h"

#include <QDir>
#include <QFile>

#include "app/core/json_read.h"

namespace vora {
namespace {

QString xdgDir(const char* variable, const char* fallbackUnderHome) {
  QString base = qEnvironmentVariable(variable);
  // An empty or relative XDG value is ignored: with XDG_CONFIG_HOME=cfg, the result is
  // $HOME/.config/vora.
  if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + "/" + fallbackUnderHome;
  return base + "/vora";
}

// The optional settings file: $XDG_CONFIG_HOME/vora/settings.json, an object of key -> text.
QString fileSetting(const char* key) {
  QFile f(configDir() + "/settings.json");
  // A missing file, bad JSON or a non-text value all give an empty result, which setting treats as
  // unset.
  if (!f.open(QIODevice::ReadOnly)) return {};
  auto doc = jr::parse(f.readAll().toStdString());
  if (!doc) return {};
  const Json* v = jr::at(*doc, key);
  return v && v->is_string() ? QString::fromStdString(v->get<std::string>()) : QString();
}

QString setting(const char* env, const char* key, const QString& fallback) {
  QString v = qEnvironmentVariable(env);
  // A variable set to an empty value counts as unset.
  if (!v.isEmpty()) return v;
  v = fileSetting(key);
  return v.isEmpty() ? fallback : v;
}

}  // namespace

QString apiBaseUrl() {
  QString url = setting("VORA_API_URL", "apiUrl", QStringLiteral("http://127.0.0.1:8787"));
  while (url.endsWith('/')) url.chop(1);
  return url;
}

QString traceFilePath() { return setting("VORA_TRACE_FILE", "traceFile", QString()); }
QString traceSessionId() { return setting("VORA_TRACE_SESSION", "traceSession", QStringLiteral("3c7c95")); }
QString traceRunId() { return setting("VORA_TRACE_RUN", "traceRun", QStringLiteral("post-fix")); }

bool testHarness() { return qEnvironmentVariable("VORA_TEST_HARNESS") == QLatin1String("true"); }

QString configDir() { return xdgDir("XDG_CONFIG_HOME", ".config"); }
QString dataDir() { return xdgDir("XDG_DATA_HOME", ".local/share"); }

}  // namespace vora
