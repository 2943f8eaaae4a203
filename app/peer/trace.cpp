/*
 * Appends trace records to the trace file. Both debugLog and _agent pass through append, and they
 * differ only in whether the file's folder is created first. append reads the path, the session
 * and run ids and the current time, formats the line with trace::line and writes it. An empty path
 * or a record that cannot be encoded writes nothing.
 */
#include "app/peer/trace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/core/logging.h"
#include "app/core/settings.h"

namespace vora {
namespace {

void append(const trace::Record& record, bool makeFolder) noexcept {
  try {
    const QString path = traceFilePath();
    if (path.isEmpty()) return;
    // The timestamp is taken at write time, not when the record was built.
    auto line = trace::line(record, traceSessionId().toStdString(), traceRunId().toStdString(),
                            trace::timestampMs(nowInstant()));
    if (!line) return;
    // The _agent forms skip this step, so their open fails and nothing is written until the folder
    // exists.
    if (makeFolder) QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Unbuffered: the whole record goes out in one write to a file opened for appending.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) return;
    file.write(line->data(), static_cast<qint64>(line->size()));
  } catch (...) {
    // Tracing never affects the caller.
    qCDebug(lcPeer) << "a trace record was not written:" << currentErrorText();
  }
}

trace::Record record(std::string_view location, std::string_view message, const Json& data,
                     std::string_view hypothesisId) {
  return trace::Record{std::string(location), std::string(message), data, std::string(hypothesisId)};
}

}  // namespace

void debugLog(std::string_view location, std::string_view message, const Json& data,
              std::string_view hypothesisId) {
  append(record(location, message, data, hypothesisId), true);
}

void debugLog(const trace::Record& r) { append(r, true); }

void _agent(std::string_view location, std::string_view message, const Json& data,
            std::string_view hypothesisId) {
  append(record(location, message, data, hypothesisId), false);
}

void _agent(const trace::Record& r) { append(r, false); }

}  // namespace vora
