// What a process settles before it makes its QApplication: the program, its tests and its
// benchmarks alike, so that they run what users run.
#pragma once

#include <QtGlobal>

namespace vora {

// Call it first. The event loop: Qt's own, not GLib's. GLib's main loop is woken with a system
// call for every event posted, and each widget made posts one; Qt's wakes once for what was
// posted meanwhile, and a screen opens faster on it. Whoever set QT_NO_GLIB, even to nothing
// (GLib's loop), keeps that choice.
inline void prepareApplication() {
  if (!qEnvironmentVariableIsSet("QT_NO_GLIB")) qputenv("QT_NO_GLIB", "1");
}

}  // namespace vora
