// The device location plug-in: whether the location service is on, the permission, and the
// current position.
#pragma once

#include <optional>

#include <QCoroTask>

#include "app/core/records.h"

namespace vora {

class LocationProvider {
 public:
  enum class Permission { granted, denied, deniedForever };

  virtual ~LocationProvider() = default;

  virtual bool serviceEnabled() = 0;
  virtual Permission permission() = 0;
  // Asks the user; the answer is the permission afterwards.
  virtual QCoro::Task<Permission> requestPermission() = 0;
  // Nothing when no position could be had.
  virtual QCoro::Task<std::optional<TripFix>> currentPosition() = 0;
};

}  // namespace vora
