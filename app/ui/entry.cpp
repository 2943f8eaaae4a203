/*
 * Prepares the running QApplication once per process with the app's theme and window icon, then
 * returns a new root AppFrame for the host.
 */
#include "app/ui/entry.h"

#include <QApplication>

#include "app/ui/art/app_icon.h"
#include "app/ui/theme.h"

namespace vora {

AppFrame* voraEntry(PlatformRegistry& platform, QWidget* parent) {
  static bool ready = false;
  if (!ready) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) throw std::logic_error("voraEntry needs a QApplication");
    theme::apply(*app);
    QApplication::setWindowIcon(appIcon());
    ready = true;
  }
  return new AppFrame(platform, parent);
}

}  // namespace vora
