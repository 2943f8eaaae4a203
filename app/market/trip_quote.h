// Trip quotes with their fare proof, the distance helpers, and the road route request and reply
// formats.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/json_read.h"
#include "app/core/records.h"

namespace vora {

// Great-circle distance in km (haversine on a sphere of diameter 12742 km).
double kmBetween(double lat1, double lng1, double lat2, double lng2);
inline double kmBetween(const TripFix& a, const TripFix& b) {
  return kmBetween(a.latitude, a.longitude, b.latitude, b.longitude);
}
// A place as a point on the unit sphere, for the distances from one place to many without
// trigonometry for each pair.
struct SpherePoint {
  double x = 0, y = 0, z = 0;
  static SpherePoint at(double lat, double lng);
};
// The haversine of the angle between two places: 0 for one place, 1 for opposite ones. It
// orders places as their distance does.
double haversineBetween(const SpherePoint& a, const SpherePoint& b);
// The distance in km of a haversine, as kmBetween gives it, and the haversine of a distance.
double kmOfHaversine(double h);
double haversineOfKm(double km);
// The point `km` kilometres to the north (111 km per degree of latitude).
TripFix northOf(const TripFix& fix, double km);

struct RoadRoute {
  int64_t minutes = 1;         // at least 1
  int64_t distanceMeters = 0;  // 0 when the service gave none
  bool operator==(const RoadRoute&) const = default;
};

// The body of a road route request: originLat, originLng, destLat, destLng, mode ("WALK" when
// asked for "WALK", else "DRIVE").
Json roadRouteRequestBody(const TripFix& from, const TripFix& to, std::string_view mode);
// A route reply is used only when it is an object whose `minutes` is a whole number above 0.
std::optional<RoadRoute> readRoadRoute(const Json& reply);

struct TripQuote {
  std::string card;
  std::string kind;
  std::string vehicle;
  int64_t meters = 0;
  int64_t minutes = 0;
  int64_t hours = 0;
  int64_t cents = 0;
  std::string proof;
  bool routed = false;

  Json toJson() const;
  // The quote's card is known to this process and prices the same fare with the same proof.
  bool checksOut() const;
  bool operator==(const TripQuote&) const = default;
};

// The "vora-fare/2" body: one line per field, each ended by a line feed.
std::string fareBody(std::string_view cardId, int64_t cents, int64_t hours, std::string_view kind,
                     int64_t meters, int64_t minutes, std::string_view vehicle);
// SHA-256 of the body as 64 lower-case hex digits.
std::string fareProof(std::string_view body);

// Prices a trip with the active rate card.
TripQuote priceTrip(std::string_view kind, double fromLat, double fromLng, double toLat,
                    double toLng, int64_t hours = 0, std::optional<int64_t> routeMeters = {},
                    std::optional<int64_t> trafficMinutes = {}, std::string_view vehicle = {});

}  // namespace vora
