/*
 * Computes great-circle distances and prices trips into quotes that can be checked again later.
 * priceTrip reads the active card, turns the haversine distance and optional route data into a
 * priced leg and fare, and stores a SHA-256 proof of fareBody. checksOut recomputes the fare and
 * proof from the card named by the quote's id. The route request body builder and reply reader
 * live here too.
 */
#include "app/market/trip_quote.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <sodium.h>

#include "app/core/text.h"
#include "app/market/rate_card.h"

namespace vora {

namespace {

constexpr double kEarthDiameterKm = 12742;
constexpr double kKmPerDegreeLatitude = 111;

double radians(double degrees) { return degrees * std::numbers::pi / 180; }

}  // namespace

double kmBetween(double lat1, double lng1, double lat2, double lng2) {
  double dLat = radians(lat2 - lat1);
  double dLng = radians(lng2 - lng1);
  double sLat = std::sin(dLat / 2);
  double sLng = std::sin(dLng / 2);
  // h = sin²(Δlat/2) + cos lat1·cos lat2·sin²(Δlng/2); kmOfHaversine turns h into kilometres.
  return kmOfHaversine(sLat * sLat + std::cos(radians(lat1)) * std::cos(radians(lat2)) * sLng * sLng);
}

// A unit vector on the sphere, so that haversineBetween needs only arithmetic.
SpherePoint SpherePoint::at(double lat, double lng) {
  const double cosLat = std::cos(radians(lat));
  return {cosLat * std::cos(radians(lng)), cosLat * std::sin(radians(lng)), std::sin(radians(lat))};
}

double haversineBetween(const SpherePoint& a, const SpherePoint& b) {
  // A quarter of the squared chord between the points.
  const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  // On a unit sphere a quarter of the squared chord equals the h that kmBetween builds, so the two
  // results can be compared directly.
  return (dx * dx + dy * dy + dz * dz) / 4;
}

double kmOfHaversine(double h) {
  // Rounding can push h a hair outside 0..1 for antipodal points.
  h = std::clamp(h, 0.0, 1.0);
  // Diameter × atan2(√h, √(1−h)) is the central angle times the radius; h = 1 gives half the
  // circumference, about 20 015 km.
  return kEarthDiameterKm * std::atan2(std::sqrt(h), std::sqrt(1 - h));
}

double haversineOfKm(double km) {
  // Inverse of kmOfHaversine; distances beyond half the circumference saturate at h = 1.
  const double s = std::sin(std::clamp(km / kEarthDiameterKm, 0.0, std::numbers::pi / 2));
  return s * s;
}

TripFix northOf(const TripFix& fix, double km) {
  // Moves only the latitude, at 111 km per degree, with no wrap at the poles.
  return {fix.latitude + km / kKmPerDegreeLatitude, fix.longitude};
}

Json roadRouteRequestBody(const TripFix& from, const TripFix& to, std::string_view mode) {
  Json body = Json::object();
  body["originLat"] = from.latitude;
  body["originLng"] = from.longitude;
  body["destLat"] = to.latitude;
  body["destLng"] = to.longitude;
  // Any mode other than "WALK" is sent as "DRIVE".
  body["mode"] = mode == "WALK" ? "WALK" : "DRIVE";
  return body;
}

std::optional<RoadRoute> readRoadRoute(const Json& reply) {
  if (!reply.is_object()) return std::nullopt;
  auto minutes = jr::strictWhole(reply, "minutes");
  // Positive minutes are required; a missing or non-positive distance becomes 0.
  if (!minutes || *minutes <= 0) return std::nullopt;
  auto meters = jr::strictWhole(reply, "distanceMeters");
  return RoadRoute{*minutes, meters && *meters >= 1 ? *meters : 0};
}

Json TripQuote::toJson() const {
  Json j = Json::object();
  j["card"] = card;
  j["kind"] = kind;
  j["vehicle"] = vehicle;
  j["meters"] = meters;
  j["minutes"] = minutes;
  j["hours"] = hours;
  j["cents"] = cents;
  j["proof"] = proof;
  j["routed"] = routed;
  return j;
}

bool TripQuote::checksOut() const {
  // Quotes naming a card id that the registry does not know never check out.
  const RateCard* c = knownCard(card);
  if (!c) return false;
  int64_t fare = c->fareCents(hours, kind, meters, minutes, vehicle);
  if (fare != cents) return false;
  // Both the fare and the digest must match, so changing any field of the quote breaks one of
  // them.
  return fareProof(fareBody(card, fare, hours, kind, meters, minutes, vehicle)) == proof;
}

std::string fareBody(std::string_view cardId, int64_t cents, int64_t hours, std::string_view kind,
                     int64_t meters, int64_t minutes, std::string_view vehicle) {
  // The header line and the fixed field order are part of every proof; changing either changes
  // every digest.
  std::string body = "vora-fare/2\n";
  auto line = [&](std::string_view name, std::string_view value) {
    body += name;
    body += '=';
    body += value;
    body += '\n';
  };
  line("card", cardId);
  line("kind", kind);
  line("vehicle", vehicle);
  line("meters", std::to_string(meters));
  line("minutes", std::to_string(minutes));
  line("hours", std::to_string(hours));
  line("fare", std::to_string(cents));
  return body;
}

std::string fareProof(std::string_view body) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(body.data()), body.size());
  // The proof is the hex SHA-256 of the body text.
  return text::hex(digest, sizeof digest);
}

TripQuote priceTrip(std::string_view kind, double fromLat, double fromLng, double toLat,
                    double toLng, int64_t hours, std::optional<int64_t> routeMeters,
                    std::optional<int64_t> trafficMinutes, std::string_view vehicle) {
  // The card reference is read once, so the id, leg and fare all come from the same card even if
  // another card is adopted meanwhile.
  const RateCard& card = activeCard();
  PricedLeg leg =
      card.pricedLeg(routeMeters, trafficMinutes, kmBetween(fromLat, fromLng, toLat, toLng));
  TripQuote q;
  q.card = card.id;
  q.kind = std::string(kind);
  q.vehicle = std::string(vehicle);
  q.meters = leg.meters;
  q.minutes = leg.minutes;
  q.hours = hours;
  q.cents = card.fareCents(hours, kind, leg.meters, leg.minutes, vehicle);
  q.proof = fareProof(fareBody(card.id, q.cents, hours, kind, leg.meters, leg.minutes, vehicle));
  q.routed = leg.routed;
  return q;
}

}  // namespace vora
