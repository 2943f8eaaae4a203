// The location plug-in on Linux: the system's position source through QtPositioning (GeoClue).
#pragma once

#include <QGeoPositionInfoSource>
#include <QPointer>

#include "app/platform/location.h"

namespace vora {

class GeoLocationProvider : public LocationProvider {
 public:
  GeoLocationProvider();
  // Over the given source, which the provider then owns (tests hand in their own).
  GeoLocationProvider(QGeoPositionInfoSource* source, int fixTimeoutMs);
  ~GeoLocationProvider() override;

  // On when the system offers a position source.
  bool serviceEnabled() override;
  // Linux asks no per-program permission; a source that refused access counts as refused for
  // good.
  Permission permission() override;
  QCoro::Task<Permission> requestPermission() override;
  // One fix within the time-out (15 s), else nothing.
  QCoro::Task<std::optional<TripFix>> currentPosition() override;

 private:
  QGeoPositionInfoSource* source();

  QPointer<QGeoPositionInfoSource> source_;
  bool sourceLooked_ = false;
  bool accessRefused_ = false;
  int fixTimeoutMs_ = 15000;
};

}  // namespace vora
