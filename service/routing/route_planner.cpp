#include "service/routing/route_planner.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <queue>
#include <stdexcept>

#include "app/market/market_config.h"
#include "app/market/trip_quote.h"
#include "service/core/outbound.h"

namespace vora::service {

namespace {

using RoadClass = RoadGraphPlanner::RoadClass;

// Junction towns where national roads meet; the provincial capitals come from the market's city
// table.
struct Junction {
  const char* id;
  double lat, lng;
};
constexpr Junction kJunctions[] = {
    {"skun", 12.05, 104.95},          // NR6 / NR7
    {"neak_loeung", 11.2667, 105.2833},  // NR1 / NR11, Mekong crossing
    {"sre_ambel", 11.1167, 103.75},   // NR4 / NR48
    {"veal_renh", 10.72, 103.83},     // NR3 / NR4
    {"kralanh", 13.585, 103.425},     // NR6 / NR68
    {"snuol", 12.07, 106.42},         // NR7 / NR76
};

// Road distances in km along the national roads.
struct Road {
  const char* a;
  const char* b;
  double km;
  RoadClass road;
};
constexpr Road kRoads[] = {
    // NR1: Phnom Penh - Neak Loeung - Svay Rieng
    {"phnom_penh", "neak_loeung", 62, RoadClass::Primary},
    {"neak_loeung", "svay_rieng", 63, RoadClass::Primary},
    // NR11: Neak Loeung - Prey Veng - towards Kampong Cham
    {"neak_loeung", "prey_veng", 30, RoadClass::Secondary},
    {"prey_veng", "kampong_cham", 75, RoadClass::Secondary},
    // NR2: Phnom Penh - Ta Khmau - Takeo
    {"phnom_penh", "kandal", 12, RoadClass::Primary},
    {"kandal", "takeo", 66, RoadClass::Primary},
    // NR3 and NR33: Phnom Penh - Kampot - Kep, Kampot - Veal Renh; Takeo - Kep
    {"phnom_penh", "kampot", 148, RoadClass::Primary},
    {"kampot", "kep", 25, RoadClass::Secondary},
    {"kampot", "veal_renh", 50, RoadClass::Primary},
    {"takeo", "kep", 95, RoadClass::Secondary},
    // NR4: Phnom Penh - Kampong Speu - Sre Ambel - Veal Renh - Sihanoukville
    {"phnom_penh", "kampong_speu", 48, RoadClass::Primary},
    {"kampong_speu", "sre_ambel", 100, RoadClass::Primary},
    {"sre_ambel", "veal_renh", 50, RoadClass::Primary},
    {"veal_renh", "preah_sihanouk", 40, RoadClass::Primary},
    // NR48: Sre Ambel - Koh Kong
    {"sre_ambel", "koh_kong", 152, RoadClass::Secondary},
    // NR5: Phnom Penh - Kampong Chhnang - Pursat - Battambang - Sisophon
    {"phnom_penh", "kampong_chhnang", 91, RoadClass::Primary},
    {"kampong_chhnang", "pursat", 95, RoadClass::Primary},
    {"pursat", "battambang", 106, RoadClass::Primary},
    {"battambang", "banteay_meanchey", 85, RoadClass::Primary},
    // NR57: Battambang - Pailin
    {"battambang", "pailin", 82, RoadClass::Secondary},
    // NR6: Phnom Penh - Skun - Kampong Thom - Siem Reap - Kralanh - Sisophon
    {"phnom_penh", "skun", 66, RoadClass::Primary},
    {"skun", "kampong_thom", 95, RoadClass::Primary},
    {"kampong_thom", "siem_reap", 148, RoadClass::Primary},
    {"siem_reap", "kralanh", 58, RoadClass::Primary},
    {"kralanh", "banteay_meanchey", 55, RoadClass::Primary},
    // NR68: Kralanh - Samraong
    {"kralanh", "oddar_meanchey", 75, RoadClass::Secondary},
    // NR62 and NR9: Kampong Thom - Tbeng Meanchey - Stung Treng
    {"kampong_thom", "preah_vihear", 150, RoadClass::Secondary},
    {"preah_vihear", "stung_treng", 140, RoadClass::Secondary},
    // NR7: Skun - Kampong Cham - Suong - Snuol - Kratie - Stung Treng
    {"skun", "kampong_cham", 60, RoadClass::Primary},
    {"kampong_cham", "tboung_khmum", 25, RoadClass::Primary},
    {"tboung_khmum", "snuol", 100, RoadClass::Primary},
    {"snuol", "kratie", 80, RoadClass::Primary},
    {"kratie", "stung_treng", 141, RoadClass::Primary},
    // NR73: along the Mekong, Kampong Cham - Kratie
    {"kampong_cham", "kratie", 125, RoadClass::Secondary},
    // NR76: Snuol - Sen Monorom
    {"snuol", "mondulkiri", 120, RoadClass::Secondary},
    // NR78: Stung Treng - Banlung
    {"stung_treng", "ratanakiri", 145, RoadClass::Secondary},
};

double kmh(RoadClass r) {
  return r == RoadClass::Primary ? RoadGraphPlanner::kPrimaryKmh : RoadGraphPlanner::kSecondaryKmh;
}

// A local leg: the straight line times the detour factor, at town or country speed.
RoadGraphPlanner::Path localLeg(RoutePoint a, RoutePoint b, bool walk) {
  double km = kmBetween(a.lat, a.lng, b.lat, b.lng) * RoadGraphPlanner::kDetour;
  double speed = walk ? RoadGraphPlanner::kWalkKmh
                      : km <= RoadGraphPlanner::kTownKm ? RoadGraphPlanner::kTownKmh
                                                        : RoadGraphPlanner::kCountryKmh;
  return {km, km / speed};
}

RouteAnswer answer(RoadGraphPlanner::Path p) {
  RouteAnswer a;
  a.distanceMeters = std::llround(p.km * 1000);
  a.minutes = std::max<int64_t>(1, std::llround(p.hours * 60));
  return a;
}

}  // namespace

RoadGraphPlanner::RoadGraphPlanner() {
  for (const City& c : cities()) nodes_.push_back({std::string(c.id), {c.latitude, c.longitude}});
  for (const Junction& j : kJunctions) nodes_.push_back({j.id, {j.lat, j.lng}});
  for (const Road& r : kRoads) {
    auto a = nodeIndex(r.a), b = nodeIndex(r.b);
    if (!a || !b) throw std::logic_error(std::string("road to an unknown town: ") + r.a + " " + r.b);
    edges_.push_back({*a, *b, r.km, r.road});
  }
  // Dijkstra from every node, once by time (driving) and once by distance (walking).
  size_t n = nodes_.size();
  std::vector<std::vector<size_t>> adjacent(n);
  for (size_t e = 0; e < edges_.size(); ++e) {
    adjacent[edges_[e].a].push_back(e);
    adjacent[edges_[e].b].push_back(e);
  }
  for (int walk = 0; walk < 2; ++walk) {
    auto& table = paths_[walk];
    table.assign(n * n, Path{std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::infinity()});
    auto cost = [&](const Path& p) { return walk ? p.km : p.hours; };
    for (size_t s = 0; s < n; ++s) {
      Path* best = &table[s * n];
      best[s] = {0, 0};
      using Item = std::pair<double, size_t>;
      std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
      queue.push({0, s});
      while (!queue.empty()) {
        auto [c, u] = queue.top();
        queue.pop();
        if (c > cost(best[u])) continue;
        for (size_t e : adjacent[u]) {
          const Edge& edge = edges_[e];
          size_t v = edge.a == u ? edge.b : edge.a;
          Path next{best[u].km + edge.km,
                    best[u].hours + edge.km / (walk ? kWalkKmh : kmh(edge.road))};
          if (cost(next) < cost(best[v])) {
            best[v] = next;
            queue.push({cost(next), v});
          }
        }
      }
    }
  }
}

std::optional<size_t> RoadGraphPlanner::nodeIndex(std::string_view id) const {
  for (size_t i = 0; i < nodes_.size(); ++i)
    if (nodes_[i].id == id) return i;
  return std::nullopt;
}

RoadGraphPlanner::Path RoadGraphPlanner::between(size_t a, size_t b, bool walk) const {
  return paths_[walk ? 1 : 0][a * nodes_.size() + b];
}

std::optional<RouteAnswer> RoadGraphPlanner::route(RoutePoint from, RoutePoint to, bool walk) {
  // The two nearest towns at each end are tried as ways onto the road network; the direct local
  // road competes with them.
  auto nearest = [&](RoutePoint p) {
    std::vector<std::pair<double, size_t>> d;
    for (size_t i = 0; i < nodes_.size(); ++i)
      d.push_back({kmBetween(p.lat, p.lng, nodes_[i].at.lat, nodes_[i].at.lng), i});
    std::partial_sort(d.begin(), d.begin() + 2, d.end());
    return std::array<size_t, 2>{d[0].second, d[1].second};
  };
  auto cost = [&](const Path& p) { return walk ? p.km : p.hours; };
  // Local roads only carry short trips; longer ones go by the national roads.
  Path best{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
  if (kmBetween(from.lat, from.lng, to.lat, to.lng) <= kDirectMaxKm) best = localLeg(from, to, walk);
  for (size_t a : nearest(from)) {
    for (size_t b : nearest(to)) {
      Path onto = localLeg(from, nodes_[a].at, walk);
      Path road = between(a, b, walk);
      Path off = localLeg(nodes_[b].at, to, walk);
      Path total{onto.km + road.km + off.km, onto.hours + road.hours + off.hours};
      if (cost(total) < cost(best)) best = total;
    }
  }
  return answer(best);
}

std::optional<RouteAnswer> OsrmPlanner::route(RoutePoint from, RoutePoint to, bool walk) {
  char coords[160];
  std::snprintf(coords, sizeof coords, "%.6f,%.6f;%.6f,%.6f", from.lng, from.lat, to.lng, to.lat);
  std::string url = base_ + "/route/v1/" + (walk ? "foot/" : "driving/") + coords +
                    "?overview=false&alternatives=false&steps=false";
  auto r = httpGet(url, {}, 10);
  if (!r.ok()) return std::nullopt;
  auto j = jr::parse(r.body);
  if (!j || jr::textOr(*j, "code", "") != "Ok") return std::nullopt;
  const Json* routes = jr::at(*j, "routes");
  if (!routes || !routes->is_array() || routes->empty()) return std::nullopt;
  auto meters = jr::realOpt((*routes)[0], "distance");
  auto seconds = jr::realOpt((*routes)[0], "duration");
  if (!meters || !seconds || *meters < 0 || *seconds < 0 || !std::isfinite(*meters) ||
      !std::isfinite(*seconds))
    return std::nullopt;
  RouteAnswer a;
  a.distanceMeters = std::llround(*meters);
  a.minutes = std::max<int64_t>(1, std::llround(*seconds / 60));
  return a;
}

std::unique_ptr<RoutePlanner> makeRoutePlanner(const std::string& osrmUrl) {
  if (!osrmUrl.empty()) {
    std::string base = osrmUrl;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return std::make_unique<OsrmPlanner>(base);
  }
  return std::make_unique<RoadGraphPlanner>();
}

}  // namespace vora::service
