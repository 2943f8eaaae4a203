// The app library's entry for the host.
#pragma once

#include "app/platform/registry.h"
#include "app/ui/app_frame.h"

namespace vora {

// Makes the application ready for the app (fonts, palette, style sheet, window icon; once),
// then returns the app's root view over the plug-ins of `platform`. The view starts the app
// when it is first shown and disposes it when its window closes. A QApplication must exist.
AppFrame* voraEntry(PlatformRegistry& platform, QWidget* parent = nullptr);

}  // namespace vora
