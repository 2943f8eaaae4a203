/*
 * Prices trips from a rate card and keeps a process-wide registry of cards. Cards come from the
 * built-in table or from JSON through RateCard::fromJson. adoptCard stores them in the registry,
 * and activeCard hands out the one in use. pricedLeg turns a straight-line distance and optional
 * route data into billable metres and minutes, and fareCents turns those into cents.
 * driverBonusCents and companyFastTipCents reward legs that finish faster than the card's
 * minutes-per-km estimate. Every integer step goes through sat::add and sat::mul, so absurd card
 * values clamp at the int64 ends instead of wrapping.
 */
#include "app/market/rate_card.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <map>
#include <mutex>

#include "app/market/market_config.h"
#include "app/market/saturating.h"

namespace vora {

namespace {

using sat::add;
using sat::mul;

// (a + bias) / divisor with the sum saturated.
int64_t roundDiv(int64_t a, int64_t bias, int64_t divisor) { return add(a, bias) / divisor; }

// Rates that ratesFor uses when a card has neither the asked kind nor "delivery"; a parsed card
// needs only one kind, so it can lack delivery.
constexpr RateKind kFallbackKind{40, 18, 2, 0, true};
// Routes longer than this (2000 km) are refused by pricedLeg in favour of the road estimate.
constexpr int64_t kMaxRouteMeters = 2'000'000;
// Traffic minutes are clamped to one day at most.
constexpr int64_t kMaxTrafficMinutes = 1440;

// Gives a whole-number field only when it is 1 or more; zero, negatives and missing fields give
// nothing, so fromJson keeps the built-in value.
std::optional<int64_t> wholeAtLeastOne(const Json& obj, std::string_view key) {
  auto v = jr::strictWhole(obj, key);
  if (v && *v >= 1) return v;
  return std::nullopt;
}

// Only kinds and scales are set here; defaultScale, minCents and the other limits keep the
// struct's defaults, which fromJson also falls back to.
RateCard makeBuiltIn() {
  RateCard c;
  c.id = std::string(RateCard::kBuiltInId);
  c.kinds = {
      {"delivery", {40, 18, 2, 0, false}},
      {"ride", {50, 22, 3, 0, true}},
      {"rent", {100, 22, 3, 100, true}},
      {"rent-self", {100, 22, 0, 100, true}},
  };
  c.scales = {{"bicycle", 70}, {"motorcycle", 100}, {"tuktuk", 130}, {"remorque", 140},
              {"car", 180},    {"van6", 220},       {"ambulance", 220}};
  return c;
}

// The deque owns every adopted card and never erases one, so the pointers in known and active stay
// valid after later push_backs. known maps each id to its latest card and accepts string_view keys
// through std::less<>.
struct Registry {
  std::mutex mutex;
  std::deque<RateCard> cards;  // every card ever adopted; a deque keeps references stable
  std::map<std::string, const RateCard*, std::less<>> known;
  const RateCard* active = nullptr;

  // Starts with a copy of the built-in card, active and known under its id, so activeCard never
  // dereferences null.
  Registry() {
    cards.push_back(RateCard::builtIn());
    active = &cards.back();
    known.emplace(active->id, active);
  }
};

Registry& registry() {
  // Built on first use; the language makes this local static's initialisation thread-safe.
  static Registry r;
  return r;
}

}  // namespace

// base, perKm and perMin must all read as whole numbers or the kind is refused; perHour defaults
// to 0.
std::optional<RateKind> RateKind::fromJson(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  auto base = jr::strictWhole(value, "base");
  auto perKm = jr::strictWhole(value, "perKm");
  auto perMin = jr::strictWhole(value, "perMin");
  if (!base || !perKm || !perMin) return std::nullopt;
  RateKind k;
  k.base = *base;
  k.perKm = *perKm;
  k.perMin = *perMin;
  k.perHour = jr::strictWhole(value, "perHour").value_or(0);
  const Json* scaled = jr::at(value, "scaled");
  // Only an explicit JSON false turns scaling off; a missing or non-boolean field leaves it on.
  k.scaled = !(scaled && scaled->is_boolean() && !scaled->get<bool>());
  return k;
}

Json RateKind::toJson() const {
  Json j = Json::object();
  j["base"] = base;
  j["perKm"] = perKm;
  j["perMin"] = perMin;
  j["perHour"] = perHour;
  j["scaled"] = scaled;
  return j;
}

const RateCard& RateCard::builtIn() {
  static const RateCard card = makeBuiltIn();
  return card;
}

std::optional<RateCard> RateCard::fromJson(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  const Json* id = jr::at(value, "id");
  const Json* kinds = jr::at(value, "kinds");
  const Json* scales = jr::at(value, "scales");
  // The id must be a non-empty string and both kinds and scales must be objects, or the whole card
  // is refused.
  if (!id || !id->is_string() || id->get_ref<const std::string&>().empty()) return std::nullopt;
  if (!kinds || !kinds->is_object() || !scales || !scales->is_object()) return std::nullopt;

  RateCard c;
  c.id = id->get<std::string>();
  // Kinds that fail RateKind::fromJson are dropped without notice; a card left with none is
  // refused.
  for (const auto& [name, entry] : kinds->items())
    if (auto k = RateKind::fromJson(entry)) c.kinds.emplace_back(name, *k);
  if (c.kinds.empty()) return std::nullopt;
  // Only integer-typed JSON numbers become scales; other entries are skipped.
  for (const auto& [name, entry] : scales->items())
    if (entry.is_number_integer()) c.scales.emplace_back(name, *jr::strictWhole(*scales, name));

  const RateCard& d = builtIn();
  // Settings that are missing or below 1 take the built-in card's values.
  c.defaultScale = wholeAtLeastOne(value, "defaultScale").value_or(d.defaultScale);
  c.minCents = wholeAtLeastOne(value, "minCents").value_or(d.minCents);
  c.roadFactor = wholeAtLeastOne(value, "roadFactor").value_or(d.roadFactor);
  c.minMeters = wholeAtLeastOne(value, "minMeters").value_or(d.minMeters);
  c.fallbackMinPerKm = wholeAtLeastOne(value, "fallbackMinPerKm").value_or(d.fallbackMinPerKm);
  c.dayHours = wholeAtLeastOne(value, "dayHours").value_or(d.dayHours);
  return c;
}

Json RateCard::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  Json k = Json::object();
  for (const auto& [name, rates] : kinds) k[name] = rates.toJson();
  j["kinds"] = std::move(k);
  Json s = Json::object();
  for (const auto& [name, percent] : scales) s[name] = percent;
  j["scales"] = std::move(s);
  j["defaultScale"] = defaultScale;
  j["minCents"] = minCents;
  j["roadFactor"] = roadFactor;
  j["minMeters"] = minMeters;
  j["fallbackMinPerKm"] = fallbackMinPerKm;
  j["dayHours"] = dayHours;
  return j;
}

// Linear search; with duplicate names the first one wins.
const RateKind* RateCard::kind(std::string_view name) const {
  for (const auto& [n, rates] : kinds)
    if (n == name) return &rates;
  return nullptr;
}

RateKind RateCard::ratesFor(std::string_view name) const {
  if (const RateKind* k = kind(name)) return *k;
  if (const RateKind* k = kind("delivery")) return *k;
  return kFallbackKind;
}

int64_t RateCard::scale(std::string_view vehicle) const {
  for (const auto& [name, percent] : scales)
    if (name == vehicle) return percent;
  return defaultScale;
}

int64_t RateCard::fareCents(int64_t hours, std::string_view kindName, int64_t meters,
                            int64_t minutes, std::string_view vehicle) const {
  RateKind r = ratesFor(kindName);
  // Unscaled kinds, such as built-in delivery, use 100 %, which leaves the amount unchanged.
  int64_t s = r.scaled ? scale(vehicle) : 100;
  // trip = base + metres×perKm/1000 rounded half up + minutes×perMin. For the built-in ride over
  // 2600 m in 8 min: 50 + 57 + 24 = 131.
  int64_t trip = add(add(r.base, roundDiv(mul(meters, r.perKm), 500, 1000)), mul(minutes, r.perMin));
  int64_t hourly = 0;
  if (r.perHour >= 1 && hours > 0) {
    // Each whole day bills dayHours, and the leftover hours are capped at dayHours: 30 h with
    // dayHours 8 gives 8 + 6 = 14 billable hours.
    int64_t billable = add(mul(hours / 24, dayHours), std::min(hours % 24, dayHours));
    hourly = mul(r.perHour, billable);
  }
  // The larger of the trip and hourly amounts is scaled by percent and rounded half up: a car at
  // 180 % on 131 gives (23580+50)/100 = 236. minCents then sets the floor.
  int64_t fare = roundDiv(mul(s, std::max(trip, hourly)), 50, 100);
  return std::max(fare, minCents);
}

int64_t RateCard::roadMeters(double km) const {
  // Straight-line metres times roadFactor per mille, at least minMeters: 2 km gives 2000×1300/1000
  // = 2600 m.
  int64_t m = roundHalfAway(km * 1000);
  return std::max(roundDiv(mul(roadFactor, m), 500, 1000), minMeters);
}

PricedLeg RateCard::pricedLeg(std::optional<int64_t> routeMeters,
                              std::optional<int64_t> trafficMinutes, double km) const {
  // A route is believed only if it is at least half the straight line (minMeters when that rounds
  // to 0), at least minMeters and at most kMaxRouteMeters. For 2 km, a 900 m route fails and
  // roadMeters gives 2600.
  int64_t floor = roundHalfAway(km * 1000);
  floor = floor > 0 ? floor / 2 : minMeters;
  PricedLeg leg;
  if (routeMeters && *routeMeters >= floor && *routeMeters >= minMeters &&
      *routeMeters <= kMaxRouteMeters) {
    leg.meters = *routeMeters;
    leg.routed = true;
  } else {
    leg.meters = roadMeters(km);
  }
  // Traffic minutes are used, clamped, even when the route metres were refused. Without them,
  // minutes are fallbackMinPerKm per km rounded up, at least 1: 2600 m at 3 gives 8.
  if (trafficMinutes)
    leg.minutes = std::clamp<int64_t>(*trafficMinutes, 1, kMaxTrafficMinutes);
  else
    leg.minutes = std::max<int64_t>(roundDiv(mul(fallbackMinPerKm, leg.meters), 999, 1000), 1);
  return leg;
}

std::optional<int64_t> postedLimitKmh(std::string_view vehicle, bool urban) {
  std::string v;
  for (char ch : vehicle) {
    unsigned char c = static_cast<unsigned char>(ch);
    // Spaces, underscores and hyphens are dropped and letters lowered, so "Tuk-Tuk" and "tuk_tuk"
    // both match "tuktuk".
    if (std::isspace(c) || c == '_' || c == '-') continue;
    v += static_cast<char>(std::tolower(c));
  }
  if (v == "bicycle" || v == "bike" || v == "cycle") return std::nullopt;
  if (v == "boat") return 0;
  auto contains = [&](std::string_view part) { return v.find(part) != std::string::npos; };
  bool trailer = (contains("motorcycle") && contains("trailer")) || v == "motortrailer";
  bool threeWheeler = v == "tuktuk" || v == "tuk" || v == "remorque" || v == "tricycle";
  bool motorcycle = v == "motorcycle" || v == "motorbike" || v == "moto" || trailer;
  bool car = v == "car" || v == "van6" || v == "van" || v == "ambulance";
  // In towns only a car kind that is not also a motorcycle or three-wheeler gets 40; every other
  // kind, unknown ones included, gets 30.
  if (urban) return car && !motorcycle && !threeWheeler ? 40 : 30;
  // Tested before motorcycle because a trailer is also flagged as a motorcycle; this order gives
  // it 40 rather than 60.
  if (threeWheeler || trailer) return 40;
  if (motorcycle) return 60;
  if (car) return 80;
  return 40;
}

int64_t RateCard::driverBonusCents(int64_t minutes, std::string_view kindName, int64_t meters,
                                   std::string_view vehicle) const {
  if (kindName != "delivery" && kindName != "ride" && kindName != "rent") return 0;
  if (meters <= 0 || minutes <= 0) return 0;
  // expected is the card's minute estimate, rounded up; a leg at or above it earns nothing.
  int64_t expected = std::max<int64_t>(roundDiv(mul(meters, fallbackMinPerKm), 999, 1000), 1);
  if (minutes >= expected) return 0;
  // Legs of 20 km or less use the town limits.
  bool urban = meters <= 20000;
  std::optional<int64_t> limit = postedLimitKmh(vehicle, urban);
  if (limit == 0) return 0;
  // Refuses a bonus when the average speed, metres×60/(minutes×1000) km/h, is above the posted
  // limit; bicycles have no limit and skip this test.
  if (limit && mul(mul(*limit, 1000), minutes) < mul(meters, 60)) return 0;
  RateKind r = ratesFor(kindName);
  int64_t s = r.scaled ? scale(vehicle) : 100;
  // Bonus = saved minutes × scaled perMin. For a car ride of 10 000 m in 20 min: expected is 30,
  // the 40 km/h town limit allows 30 km/h, perMinute is (180×3+50)/100 = 5, and the bonus is 10×5
  // = 50.
  int64_t perMinute = roundDiv(mul(s, r.perMin), 50, 100);
  return perMinute > 0 ? mul(expected - minutes, perMinute) : 0;
}

int64_t RateCard::companyFastTipCents(int64_t minutes, int64_t fare, std::string_view kindName,
                                      int64_t meters, std::string_view vehicle) const {
  int64_t bonus = driverBonusCents(minutes, kindName, meters, vehicle);
  if (bonus <= 0 || fare <= 0) return 0;
  // cap is 5 % of the fare rounded half up, then divided by 5 with truncation: fare 236 gives 12
  // and then 2, so the 50-cent bonus above pays a tip of 2.
  int64_t cap = roundDiv(mul(fare, 5), 50, 100) / 5;
  return cap >= 1 ? std::min(bonus, cap) : 0;
}

const RateCard& activeCard() {
  Registry& r = registry();
  // The lock covers only the read of the pointer; a stored card is never changed or freed after
  // adoption.
  std::lock_guard lock(r.mutex);
  return *r.active;
}

const RateCard* knownCard(std::string_view id) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.known.find(id);
  return it == r.known.end() ? nullptr : it->second;
}

void adoptCard(RateCard card) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  const RateCard* stored = nullptr;
  // An equal card already stored is reused, so adopting the same card again does not grow the
  // deque.
  for (const RateCard& c : r.cards)
    if (c == card) stored = &c;
  if (!stored) {
    r.cards.push_back(std::move(card));
    stored = &r.cards.back();
  }
  // A different card with an existing id replaces the old one in known, but the old card stays in
  // the deque so earlier references still work. checksOut looks cards up by id, so quotes under
  // that id are then checked against the new card.
  r.known.insert_or_assign(stored->id, stored);
  r.active = stored;
}

}  // namespace vora
