// The two modes of vora-service.
#pragma once

#include <string>
#include <vector>

#include "service/core/settings.h"

namespace vora::service {

// Runs the service until SIGTERM or SIGINT; returns the process exit code.
int serve(const Settings& settings);
// Runs one admin command against the store; returns the process exit code.
int admin(const Settings& settings, const std::vector<std::string>& args);

}  // namespace vora::service
