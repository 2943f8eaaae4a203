// How far apart two people are, straight across, on foot and by road, and the window of the map
// that shows them both. Walking and driving start as estimates and are replaced by road routes
// when the service answers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/market/rate_card.h"
#include "app/market/trip_quote.h"

namespace vora {

enum class GapWay { crow, walk, drive };

struct GapLeg {
  GapWay way = GapWay::crow;
  int64_t meters = 0;
  int64_t minutes = 0;
  bool routed = false;  // the figures come from a road route, not an estimate
  bool operator==(const GapLeg&) const = default;
};

struct Gap {
  GapLeg crow{GapWay::crow};
  GapLeg walk{GapWay::walk};
  GapLeg drive{GapWay::drive};
  bool operator==(const Gap&) const = default;
};

// Below this many metres straight across, two points count as one place.
inline constexpr int64_t kGapSamePlaceMeters = 30;
// Walking pace, metres an hour, and the walk's detour over the straight line.
inline constexpr int64_t kWalkMetersPerHour = 5000;
inline constexpr double kWalkDetour = 1.15;

// The estimated gap between two points; the drive follows the card's road estimate.
Gap gapBetween(double fromLat, double fromLng, double toLat, double toLng,
               const RateCard& card = activeCard());
// The gap with the walk and the drive replaced by the routes that have a distance.
Gap gapWithRoutes(const Gap& gap, const std::optional<RoadRoute>& drive,
                  const std::optional<RoadRoute>& walk);
// "999 m", "1.0 km", "9.4 km", "12 km".
std::string gapDistance(int64_t meters);
// A leg as its distance and its duration: "35 m · 1 min".
std::string gapLegLine(std::string_view lang, const GapLeg& leg);

// The part of the earth the map shows, in degrees.
struct MapFrame {
  double west = 0;
  double east = 0;
  double south = 0;
  double north = 0;

  double widthDegrees() const;
  double heightDegrees() const;
  // The width along the southern edge.
  double widthKm() const;
  bool operator==(const MapFrame&) const = default;
};

// The two points with a margin of 45 % of their spread on each side, at least 0.08 degrees.
MapFrame mapFrame(double lat1, double lng1, double lat2, double lng2);

struct MapPoint {
  double x = 0;
  double y = 0;
  bool operator==(const MapPoint&) const = default;
};
// Where (lat, lng) falls on a canvas of `width` × `height` showing `frame`: degrees stretched
// linearly onto the whole canvas, each axis on its own, north up.
MapPoint project(const MapFrame& frame, double lat, double lng, double width, double height);
// The control point of a curve from `a` to `b` bowed `bow` px off the midpoint along the unit
// normal (-(b.y - a.y), b.x - a.x); the midpoint itself when the two are less than 1 px apart.
MapPoint bowControl(MapPoint a, MapPoint b, double bow);

// The great lake as (latitude, longitude) corners.
inline constexpr std::array<std::pair<double, double>, 6> lakeOutline{{
    {12.55, 103.75},
    {12.95, 103.55},
    {13.25, 103.85},
    {13.15, 104.25},
    {12.75, 104.55},
    {12.45, 104.15},
}};

// A word of the map in both languages.
struct MapWord {
  const char* km;
  const char* en;
};
inline constexpr MapWord kCrowWord{"ចម្ងាយត្រង់", "As the crow flies"};
inline constexpr MapWord kWalkWord{"ដើរ", "Walking"};
inline constexpr MapWord kDriveWord{"បើក", "Driving"};

// The second person's city when the first is in `firstCityId`.
std::string_view otherCityFor(std::string_view firstCityId);

// The five lines copied for the other person: "Vora map", who and where, then the three legs.
std::string gapShare(std::string_view lang, std::string_view firstLabel,
                     std::string_view firstCity, std::string_view secondCity, const Gap& gap);

}  // namespace vora
