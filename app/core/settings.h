// Settings read from the environment (and the optional settings file).
#pragma once

#include <QString>

namespace vora {

// Service base URL: VORA_API_URL, else "apiUrl" in the settings file, else the local service.
QString apiBaseUrl();
// Debug trace file path: VORA_TRACE_FILE, else "traceFile" in the settings file; empty when off.
QString traceFilePath();
// Debug trace session id and run id: VORA_TRACE_SESSION / VORA_TRACE_RUN, else "traceSession" /
// "traceRun" in the settings file, else "3c7c95" / "post-fix".
QString traceSessionId();
QString traceRunId();
// True when VORA_TEST_HARNESS is "true".
bool testHarness();

// Per-user folders under the XDG directories ($XDG_CONFIG_HOME / $XDG_DATA_HOME, defaulting
// under $HOME), so a second copy of the app runs side by side with another HOME.
QString configDir();
QString dataDir();

}  // namespace vora
