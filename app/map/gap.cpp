/*
 * Computes how far apart two points are: the straight distance in whole metres, then walking and
 * driving estimates derived from it, which gapWithRoutes can replace with routed legs. Formatting
 * helpers turn distances and legs into text for the share message. The map helpers frame both
 * points, project them onto a canvas and bow the line between them.
 */
#include "app/map/gap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/directory/directory.h"
#include "app/market/market_config.h"
#include "app/market/saturating.h"

namespace vora {

Gap gapBetween(double fromLat, double fromLng, double toLat, double toLng, const RateCard& card) {
  Gap gap;
  const int64_t crow = roundHalfAway(kmBetween(fromLat, fromLng, toLat, toLng) * 1000);
  // Below 30 m, all three legs stay at zero and unrouted.
  if (crow < kGapSamePlaceMeters) return gap;
  gap.crow.meters = crow;
  // Example: a 1000 m straight line gives a 1150 m walk, and (1150·60 + 4999) / 5000 = 14 minutes.
  gap.walk.meters = roundHalfAway(kWalkDetour * static_cast<double>(crow));
  // Minutes at walking pace, rounded up.
  gap.walk.minutes =
      gap.walk.meters > 0
          ? sat::add(sat::mul(gap.walk.meters, 60), kWalkMetersPerHour - 1) / kWalkMetersPerHour
          : 0;
  gap.drive.meters = card.roadMeters(static_cast<double>(crow) / 1000.0);
  // Minutes are metres times the card's minutes per km, divided by 1000 and rounded up, and never
  // under 1.
  gap.drive.minutes =
      std::max<int64_t>(sat::add(sat::mul(gap.drive.meters, card.fallbackMinPerKm), 999) / 1000, 1);
  return gap;
}

namespace {

void takeRoute(GapLeg& leg, const std::optional<RoadRoute>& route) {
  // A missing route, or one without a positive distance, keeps the estimate. A routed leg is at
  // least one minute long.
  if (!route || route->distanceMeters <= 0) return;
  leg.meters = route->distanceMeters;
  leg.minutes = std::max<int64_t>(route->minutes, 1);
  leg.routed = true;
}

}  // namespace

Gap gapWithRoutes(const Gap& gap, const std::optional<RoadRoute>& drive,
                  const std::optional<RoadRoute>& walk) {
  Gap out = gap;
  takeRoute(out.walk, walk);
  takeRoute(out.drive, drive);
  return out;
}

std::string gapDistance(int64_t meters) {
  if (meters < 1000) return std::to_string(meters) + " m";
  const double km = static_cast<double>(meters) / 1000.0;
  // Example: 9440 m prints 9.4 km, and 12400 m rounds to 12 km.
  if (km >= 10) return std::to_string(roundHalfAway(km)) + " km";
  char text[16];
  std::snprintf(text, sizeof text, "%.1f km", km);
  return text;
}

std::string gapLegLine(std::string_view lang, const GapLeg& leg) {
  return gapDistance(leg.meters) + " · " + clock(lang, leg.minutes);
}

double MapFrame::widthDegrees() const { return std::abs(east - west); }
double MapFrame::heightDegrees() const { return std::abs(north - south); }
double MapFrame::widthKm() const { return kmBetween(south, west, south, east); }

MapFrame mapFrame(double lat1, double lng1, double lat2, double lng2) {
  constexpr double kMargin = 0.45;
  constexpr double kLeast = 0.08;
  const double south = std::min(lat1, lat2);
  const double north = std::max(lat1, lat2);
  const double west = std::min(lng1, lng2);
  const double east = std::max(lng1, lng2);
  // Example: two points 0.1 degrees apart in latitude get 0.08 degrees on each side, since 0.045
  // is below the floor.
  const double latMargin = std::max((north - south) * kMargin, kLeast);
  const double lngMargin = std::max((east - west) * kMargin, kLeast);
  return {west - lngMargin, east + lngMargin, south - latMargin, north + latMargin};
}

MapPoint project(const MapFrame& frame, double lat, double lng, double width, double height) {
  // Frames from mapFrame span at least 0.16 degrees on each axis, so the spans divided by here are
  // not zero.
  return {(lng - frame.west) / frame.widthDegrees() * width,
          (frame.north - lat) / frame.heightDegrees() * height};
}

MapPoint bowControl(MapPoint a, MapPoint b, double bow) {
  const MapPoint mid{(a.x + b.x) / 2, (a.y + b.y) / 2};
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double length = std::hypot(dx, dy);
  if (length < 1) return mid;
  // Canvas y grows downward, so on a line drawn left to right a positive bow moves the control
  // point down the canvas.
  return {mid.x - dy / length * bow, mid.y + dx / length * bow};
}

std::string_view otherCityFor(std::string_view firstCityId) {
  // Every city but siem_reap, the empty id included, pairs with siem_reap.
  return firstCityId == "siem_reap" ? "phnom_penh" : "siem_reap";
}

std::string gapShare(std::string_view lang, std::string_view firstLabel,
                     std::string_view firstCity, std::string_view secondCity, const Gap& gap) {
  const auto word = [lang](const MapWord& w) { return std::string(pick(lang, w.km, w.en)); };
  std::string text = "Vora map\n";
  text += std::string(firstLabel) + " · " + std::string(firstCity) + " → " + std::string(secondCity);
  text += "\n" + word(kCrowWord) + ": " + gapDistance(gap.crow.meters);
  text += "\n" + word(kWalkWord) + ": " + gapLegLine(lang, gap.walk);
  text += "\n" + word(kDriveWord) + ": " + gapLegLine(lang, gap.drive);
  return text;
}

}  // namespace vora
