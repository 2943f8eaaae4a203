// Opens a web address in the system browser.
#pragma once

#include <QCoroTask>
#include <QString>

namespace vora {

class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // False when the platform could not open the address.
  virtual QCoro::Task<bool> open(QString url) = 0;
};

}  // namespace vora
