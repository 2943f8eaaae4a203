// Opens web addresses with the desktop's default browser.
#pragma once

#include "app/platform/url_opener.h"

namespace vora {

class DesktopUrlOpener : public UrlOpener {
 public:
  // Only absolute http and https addresses are handed to the desktop; anything else (a file, a
  // local program's scheme) is refused.
  QCoro::Task<bool> open(QString url) override;
};

}  // namespace vora
