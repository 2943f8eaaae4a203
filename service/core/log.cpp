/*
 * Formats each event as one JSON object and writes it to standard output under a mutex, so lines
 * from different threads never interleave.
 */
#include "service/core/log.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace vora::service::log {

namespace {
std::mutex g_mutex;
std::atomic<bool> g_access{true};

void write(std::string_view level, std::string_view event, const Json& fields) {
  Json line = Json::object();
  line["event"] = std::string(event);
  // Info lines carry no "level" key.
  if (level != "info") line["level"] = std::string(level);
  if (fields.is_object())
    for (auto it = fields.begin(); it != fields.end(); ++it) line[it.key()] = it.value();
  // Fields may overwrite "event" or "level", but "ts" is set after them.
  line["ts"] = jr::formatDateTime(nowInstant());
  // Invalid UTF-8 in a field is replaced instead of making dump throw.
  std::string text = line.dump(-1, ' ', false, Json::error_handler_t::replace);
  text.push_back('\n');
  std::lock_guard lock(g_mutex);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}
}  // namespace

void event(std::string_view event, const Json& fields) { write("info", event, fields); }
void error(std::string_view event, const Json& fields) { write("error", event, fields); }
void setAccessLog(bool on) { g_access = on; }
bool accessLog() { return g_access; }

}  // namespace vora::service::log
