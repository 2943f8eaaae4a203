/*
 * Asks a location provider for one position, checking the service, then permission, then the
 * position itself. Any failed step gives nothing, and so does a thrown error.
 */
#include "app/market/trip_location.h"

#include <cmath>

#include "app/core/logging.h"
#include "app/platform/location.h"

namespace vora {

namespace {

// Rejects NaN, infinities and coordinates beyond ±90 latitude or ±180 longitude.
bool plausible(const TripFix& fix) {
  return std::isfinite(fix.latitude) && std::isfinite(fix.longitude) &&
         std::abs(fix.latitude) <= 90 && std::abs(fix.longitude) <= 180;
}

}  // namespace

QCoro::Task<std::optional<TripFix>> TripLocation::current(LocationProvider* provider) {
  if (!provider) co_return std::nullopt;
  try {
    if (!provider->serviceEnabled()) co_return std::nullopt;
    using Permission = LocationProvider::Permission;
    Permission permission = provider->permission();
    // Only the denied state triggers a request; any other state that is not granted gives nothing
    // at once.
    if (permission == Permission::denied) permission = co_await provider->requestPermission();
    if (permission != Permission::granted) co_return std::nullopt;
    std::optional<TripFix> fix = co_await provider->currentPosition();
    if (fix && !plausible(*fix)) co_return std::nullopt;
    co_return fix;
  } catch (...) {
    qCInfo(lcMarket) << "no position from the location plug-in:" << currentErrorText();
    co_return std::nullopt;
  }
}

}  // namespace vora
