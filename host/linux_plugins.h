// The Linux implementations of the platform plug-ins, registered under their names.
#pragma once

#include "app/platform/registry.h"

namespace vora {

void registerLinuxPlugins(PlatformRegistry& registry);

}  // namespace vora
