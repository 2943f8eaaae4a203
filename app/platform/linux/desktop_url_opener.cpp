/*
 * Hands an address to the desktop's browser only when it parses strictly, has a host, and uses the
 * http or https scheme.
 */
#include "app/platform/linux/desktop_url_opener.h"

#include <QDesktopServices>
#include <QUrl>

namespace vora {

QCoro::Task<bool> DesktopUrlOpener::open(QString url) {
  const QUrl parsed(url, QUrl::StrictMode);
  const QString scheme = parsed.scheme().toLower();
  if (!parsed.isValid() || parsed.host().isEmpty() || (scheme != "https" && scheme != "http"))
    co_return false;
  co_return QDesktopServices::openUrl(parsed);
}

}  // namespace vora
