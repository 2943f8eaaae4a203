// The rate card: whole-cent rates by service kind, vehicle scales and the rules that turn a
// distance and a time into a fare, a driver bonus and the company's fast-trip tip. All money is
// whole US cents; integer arithmetic saturates instead of overflowing on absurd card values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/core/json_read.h"

namespace vora {

struct RateKind {
  int64_t base = 0;     // cents per trip
  int64_t perKm = 0;    // cents per kilometre of road
  int64_t perMin = 0;   // cents per minute of trip time
  int64_t perHour = 0;  // cents per billable hour; 0 for none
  bool scaled = true;   // whether the vehicle scale applies

  static std::optional<RateKind> fromJson(const Json& value);
  Json toJson() const;
  bool operator==(const RateKind&) const = default;
};

struct PricedLeg {
  int64_t meters = 0;
  int64_t minutes = 0;
  bool routed = false;
  bool operator==(const PricedLeg&) const = default;
};

struct RateCard {
  std::string id;
  // Kept in the order read, so a card is written back as it came.
  std::vector<std::pair<std::string, RateKind>> kinds;
  std::vector<std::pair<std::string, int64_t>> scales;
  int64_t defaultScale = 130;      // percent
  int64_t minCents = 50;
  int64_t roadFactor = 1300;       // per mille of the straight line
  int64_t minMeters = 500;
  int64_t fallbackMinPerKm = 3;
  int64_t dayHours = 8;

  static constexpr std::string_view kBuiltInId = "zwhv-sq-2";
  static const RateCard& builtIn();

  static std::optional<RateCard> fromJson(const Json& value);
  Json toJson() const;

  const RateKind* kind(std::string_view name) const;
  // The rates used for a kind: the kind, else "delivery", else 40/18/2/0 scaled.
  RateKind ratesFor(std::string_view kind) const;
  // Percentage scale of a vehicle kind; defaultScale when the card has none for it.
  int64_t scale(std::string_view vehicle) const;

  int64_t fareCents(int64_t hours, std::string_view kind, int64_t meters, int64_t minutes,
                    std::string_view vehicle) const;
  int64_t roadMeters(double km) const;
  PricedLeg pricedLeg(std::optional<int64_t> routeMeters, std::optional<int64_t> trafficMinutes,
                      double km) const;
  int64_t driverBonusCents(int64_t minutes, std::string_view kind, int64_t meters,
                           std::string_view vehicle) const;
  int64_t companyFastTipCents(int64_t minutes, int64_t fareCents, std::string_view kind,
                              int64_t meters, std::string_view vehicle) const;

  bool operator==(const RateCard&) const = default;
};

// Posted speed limit in km/h for a vehicle kind in or outside towns: none for bicycles, 0 for
// boats (which never earn a bonus).
std::optional<int64_t> postedLimitKmh(std::string_view vehicle, bool urban);

// Process-wide card registry. Cards are never freed, so the references stay valid for the whole
// process; the registry is safe to use from several threads.
const RateCard& activeCard();
// The known card with this id, or nullptr.
const RateCard* knownCard(std::string_view id);
// Makes the card known under its id (replacing an earlier card of that id) and active.
void adoptCard(RateCard card);

}  // namespace vora
