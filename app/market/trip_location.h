// The device's current position for pricing and trip sharing.
#pragma once

#include <optional>

#include <QCoroTask>

#include "app/core/records.h"

namespace vora {

class LocationProvider;

class TripLocation {
 public:
  // Nothing when there is no provider, the service is off, permission is refused (it is asked
  // for once when merely denied), or the provider fails or gives an impossible position.
  static QCoro::Task<std::optional<TripFix>> current(LocationProvider* provider);
};

}  // namespace vora
