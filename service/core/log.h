// Structured logs: one JSON object per line on standard output.
#pragma once

#include <string_view>

#include "app/core/json_read.h"

namespace vora::service::log {

// Writes {"event": event, ...fields, "ts": now} as one line and flushes it.
void event(std::string_view event, const Json& fields = Json::object());
void error(std::string_view event, const Json& fields = Json::object());
// Request logs can be switched off for load tests.
void setAccessLog(bool on);
bool accessLog();

}  // namespace vora::service::log
