// The debug trace file: records appended synchronously, one JSON object per line, to the file
// named by the trace file setting (nothing is written while it is empty). Tracing never affects
// behaviour: every failure to write drops the record silently.
#pragma once

#include <string_view>

#include "app/core/json_read.h"
#include "app/peer/trace_record.h"

namespace vora {

// Creates the trace file's folder (with any missing parents), then appends the record.
void debugLog(std::string_view location, std::string_view message, const Json& data,
              std::string_view hypothesisId);
void debugLog(const trace::Record& record);

// The peer hub's form: appends without creating the folder.
void _agent(std::string_view location, std::string_view message, const Json& data,
            std::string_view hypothesisId);
void _agent(const trace::Record& record);

}  // namespace vora
