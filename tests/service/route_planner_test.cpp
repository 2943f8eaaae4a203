/*
 * Checks the road graph planner against geometry and a few known trips. The first test requires
 * every edge to lie between the straight-line distance and twice it, and every city from cities()
 * to reach every other at a finite length. The second drives between two cities in both
 * directions, then crosses town by car and on foot, tries a zero-length trip and crosses the whole
 * country.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app/market/market_config.h"
#include "app/market/trip_quote.h"
#include "service/routing/route_planner.h"

namespace vora::service {
namespace {

TEST(RoadGraph, RoadsAreNoShorterThanTheStraightLineAndReachEveryCapital) {
  RoadGraphPlanner g;
  for (const auto& e : g.edges()) {
    const auto& a = g.nodes()[e.a].at;
    const auto& b = g.nodes()[e.b].at;
    // kmBetween gives the straight-line floor that no road between the two nodes can beat.
    double straight = kmBetween(a.lat, a.lng, b.lat, b.lng);
    EXPECT_GE(e.km, straight) << g.nodes()[e.a].id << " - " << g.nodes()[e.b].id;
    // The ceiling of twice the straight line catches an edge whose length was entered against the
    // wrong pair of nodes.
    EXPECT_LE(e.km, straight * 2) << g.nodes()[e.a].id << " - " << g.nodes()[e.b].id;
  }
  for (const City& c : cities()) {
    auto i = g.nodeIndex(c.id);
    ASSERT_TRUE(i) << c.id;
    for (const City& d : cities())
      EXPECT_TRUE(std::isfinite(g.between(*i, *g.nodeIndex(d.id), false).km)) << c.id << " " << d.id;
  }
}

TEST(RoadGraph, RoutesBetweenAndInsideCities) {
  RoadGraphPlanner g;
  const City& pp = city("phnom_penh");
  const City& sr = city("siem_reap");
  auto drive = g.route({pp.latitude, pp.longitude}, {sr.latitude, sr.longitude}, false);
  ASSERT_TRUE(drive);
  // National road 6: about 310 km, five to six hours.
  EXPECT_NEAR(drive->distanceMeters, 309000, 15000);
  EXPECT_GE(drive->minutes, 300);
  EXPECT_LE(drive->minutes, 360);
  auto back = g.route({sr.latitude, sr.longitude}, {pp.latitude, pp.longitude}, false);
  EXPECT_EQ(back->distanceMeters, drive->distanceMeters);

  // Across town: the local road, at town speed.
  auto local = g.route({11.5564, 104.9282}, {11.5834, 104.9282}, false);
  double km = kmBetween(11.5564, 104.9282, 11.5834, 104.9282);
  // In town the road is the straight line stretched by 1.3, in metres. For 0.027 degrees of
  // latitude, about 3.0 km, that is roughly 3,900 m.
  EXPECT_NEAR(local->distanceMeters, km * 1300, 2);
  // At 25 km/h, 3.9 km takes 0.156 h, or about 9.4 minutes, which rounds to 9.
  EXPECT_EQ(local->minutes, std::llround(km * 1.3 / 25 * 60));
  auto walk = g.route({11.5564, 104.9282}, {11.5834, 104.9282}, true);
  EXPECT_EQ(walk->distanceMeters, local->distanceMeters);
  // Walking more than four times as long as driving at 25 km/h means the walking speed is below
  // 6.25 km/h.
  EXPECT_GT(walk->minutes, local->minutes * 4);

  // The same point is one minute and no distance.
  auto still = g.route({11.5, 104.9}, {11.5, 104.9}, false);
  EXPECT_EQ(still->minutes, 1);
  EXPECT_EQ(still->distanceMeters, 0);

  // Koh Kong to Ratanakiri crosses the country.
  const City& kk = city("koh_kong");
  const City& rk = city("ratanakiri");
  auto across = g.route({kk.latitude, kk.longitude}, {rk.latitude, rk.longitude}, false);
  EXPECT_GT(across->distanceMeters, 800000);
}

}  // namespace
}  // namespace vora::service
