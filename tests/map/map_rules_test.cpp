/*
 * Checks the pure map rules. For two points these are the gap (straight-line distance with walking
 * and driving estimates derived from it), the replacement of those estimates by routed legs, the
 * distance text and the shared summary. The tests also cover the frame that encloses both points,
 * the projection of degrees onto a canvas and the control point that bows a leg off its straight
 * line. Each case states its expected numbers directly, so the rounding rules can be read from the
 * tables.
 */
#include "app/map/gap.h"

#include <cmath>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

#include "app/market/market_config.h"

namespace vora {
namespace {

// Degrees of latitude for `meters` along a meridian of the haversine sphere (diameter 12742 km).
double latitudeFor(double meters) { return meters / 6371000.0 * 180.0 / std::numbers::pi; }

// Below 1000 m the text is whole metres. From 1000 m to 9999 m it is kilometres to one decimal, so
// 9940 gives 9.9. From 10000 m on it is rounded whole kilometres: 10600 gives 11 and 12499 gives
// 12.
TEST(GapDistance, ShowsMetresThenKilometres) {
  const struct {
    int64_t meters;
    const char* text;
  } cases[] = {{0, "0 m"},         {999, "999 m"},     {1000, "1.0 km"}, {9400, "9.4 km"},
               {9940, "9.9 km"},   {10000, "10 km"},   {10600, "11 km"}, {12499, "12 km"},
               {315000, "315 km"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.meters);
    EXPECT_EQ(gapDistance(c.meters), c.text);
  }
}

// Under 30 m the gap is empty. At 30 m the walk is llround(30 * 1.15 = 34.5) = 35 m, taking
// ceil(35 * 60 / 5000 = 0.42) = 1 minute.
TEST(GapBetween, PointsUnderThirtyMetresApartAreOnePlace) {
  const double lat = 11.5564;
  const double lng = 104.9282;
  EXPECT_EQ(gapBetween(lat, lng, lat, lng), Gap{});
  EXPECT_EQ(gapBetween(lat, lng, lat + latitudeFor(29), lng), Gap{});

  const Gap thirty = gapBetween(lat, lng, lat + latitudeFor(30), lng);
  EXPECT_EQ(thirty.crow, (GapLeg{GapWay::crow, 30, 0, false}));
  EXPECT_EQ(thirty.walk, (GapLeg{GapWay::walk, 35, 1, false}));
  // The road estimate never goes below the card's shortest trip; 3 min a km, rounded up.
  EXPECT_EQ(thirty.drive, (GapLeg{GapWay::drive, 500, 2, false}));
}

// The walk is 1.15 times the straight line at 5 km an hour, with minutes rounded up. Both legs are
// estimates, so neither is marked routed.
TEST(GapBetween, EstimatesTheWalkAndTheRoadFromTheStraightLine) {
  const City& pp = city("phnom_penh");
  const City& sr = city("siem_reap");
  const Gap gap = gapBetween(pp.latitude, pp.longitude, sr.latitude, sr.longitude);
  const int64_t crow = std::llround(kmBetween(pp.latitude, pp.longitude, sr.latitude, sr.longitude) * 1000);
  ASSERT_GT(crow, 200000);
  EXPECT_EQ(gap.crow, (GapLeg{GapWay::crow, crow, 0, false}));
  const int64_t walk = std::llround(crow * 1.15);
  EXPECT_EQ(gap.walk.meters, walk);
  EXPECT_EQ(gap.walk.minutes, static_cast<int64_t>(std::ceil(walk * 60.0 / 5000.0)));
  // The built-in card's road is 1.3 times the straight line, at 3 minutes a kilometre.
  const int64_t road = std::llround(crow * 1.3);
  EXPECT_EQ(gap.drive.meters, road);
  EXPECT_EQ(gap.drive.minutes, static_cast<int64_t>(std::ceil(road * 3 / 1000.0)));
  EXPECT_FALSE(gap.walk.routed || gap.drive.routed);
}

// A RoadRoute is given as minutes, then metres. A route replaces its leg only when its distance is
// above 0 m, and a routed leg of 0 minutes shows as 1. The straight line never changes.
TEST(GapWithRoutes, TakesOnlyRoutesWithADistance) {
  const Gap estimate{{GapWay::crow, 1000, 0, false},
                     {GapWay::walk, 1150, 14, false},
                     {GapWay::drive, 1300, 4, false}};
  const struct {
    const char* name;
    std::optional<RoadRoute> drive;
    std::optional<RoadRoute> walk;
    GapLeg walkLeg;
    GapLeg driveLeg;
  } cases[] = {
      {"no routes", {}, {}, estimate.walk, estimate.drive},
      {"both", RoadRoute{6, 1800}, RoadRoute{25, 1400}, {GapWay::walk, 1400, 25, true},
       {GapWay::drive, 1800, 6, true}},
      {"walk of 0 m", RoadRoute{6, 1800}, RoadRoute{25, 0}, estimate.walk,
       {GapWay::drive, 1800, 6, true}},
      {"drive of 0 m", RoadRoute{6, 0}, RoadRoute{25, 1400}, {GapWay::walk, 1400, 25, true},
       estimate.drive},
      {"0 min counts as 1", RoadRoute{0, 900}, {}, estimate.walk, {GapWay::drive, 900, 1, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Gap gap = gapWithRoutes(estimate, c.drive, c.walk);
    EXPECT_EQ(gap.crow, estimate.crow);
    EXPECT_EQ(gap.walk, c.walkLeg);
    EXPECT_EQ(gap.drive, c.driveLeg);
  }
}

// With no spread, each side gets the least margin of 0.08 degrees. For a spread of 2 degrees, each
// side gets 0.9, so 103 - 0.9 = 102.1.
TEST(MapFrame, LeavesAMarginAroundBothPoints) {
  const MapFrame same = mapFrame(11.5564, 104.9282, 11.5564, 104.9282);
  EXPECT_DOUBLE_EQ(same.west, 104.9282 - 0.08);
  EXPECT_DOUBLE_EQ(same.east, 104.9282 + 0.08);
  EXPECT_DOUBLE_EQ(same.south, 11.5564 - 0.08);
  EXPECT_DOUBLE_EQ(same.north, 11.5564 + 0.08);

  // Given in either order; 45 % of the spread on each side.
  const MapFrame wide = mapFrame(13.0, 103.0, 11.0, 105.0);
  EXPECT_EQ(wide, mapFrame(11.0, 105.0, 13.0, 103.0));
  EXPECT_DOUBLE_EQ(wide.west, 102.1);
  EXPECT_DOUBLE_EQ(wide.east, 105.9);
  EXPECT_DOUBLE_EQ(wide.south, 10.1);
  EXPECT_DOUBLE_EQ(wide.north, 13.9);
  EXPECT_NEAR(wide.widthDegrees(), 3.8, 1e-9);
  EXPECT_NEAR(wide.heightDegrees(), 3.8, 1e-9);

  // A narrow spread on one axis still gets the least margin there.
  const MapFrame flat = mapFrame(12.0, 103.0, 12.0, 104.0);
  // A latitude spread of 0 gives 0.08 on each side, 0.16 in all. The 1-degree longitude spread
  // gets 0.45 a side, 1.9 in all.
  EXPECT_NEAR(flat.heightDegrees(), 0.16, 1e-9);
  EXPECT_NEAR(flat.widthDegrees(), 1.9, 1e-9);
}

// The frame is given as west, east, south, north. Degrees of longitude are wider nearer the
// equator, so the southern edge is the longer one here.
TEST(MapFrame, MeasuresItsWidthAlongTheSouthernEdge) {
  const MapFrame frame{102.0, 104.0, 10.0, 14.0};
  EXPECT_DOUBLE_EQ(frame.widthKm(), kmBetween(10.0, 102.0, 10.0, 104.0));
  EXPECT_GT(frame.widthKm(), kmBetween(14.0, 102.0, 14.0, 104.0));
}

// x grows linearly from west to east across the width, and y grows from north to south down the
// height. At 11.5, 103, x is a quarter of 720, which is 180, and y is a quarter of 320, which is
// 80.
TEST(MapProjection, StretchesDegreesOntoTheCanvas) {
  const MapFrame frame{102.0, 106.0, 10.0, 12.0};
  const struct {
    double lat, lng;
    MapPoint at;
  } cases[] = {
      {12.0, 102.0, {0, 0}},       // north-west corner
      {10.0, 106.0, {720, 320}},   // south-east corner
      {11.0, 104.0, {360, 160}},   // centre
      {11.5, 103.0, {180, 80}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lat << ", " << c.lng);
    const MapPoint p = project(frame, c.lat, c.lng, 720, 320);
    EXPECT_NEAR(p.x, c.at.x, 1e-9);
    EXPECT_NEAR(p.y, c.at.y, 1e-9);
  }
}

// The control point is the midpoint moved `bow` along the perpendicular (-dy, dx) / length. For
// (0,0)→(30,40) the perpendicular is (-0.8, 0.6), so 10 of it from (15, 20) gives (7, 26). A leg
// as short as the last one, about 0.7 long, gets the plain midpoint.
TEST(MapProjection, BowsTheLegsToEitherSideOfTheStraightLine) {
  const struct {
    const char* name;
    MapPoint a, b;
    double bow;
    MapPoint control;
  } cases[] = {
      {"straight", {0, 0}, {100, 0}, 0, {50, 0}},
      {"eastward, positive", {0, 0}, {100, 0}, 18, {50, 18}},
      {"eastward, negative", {0, 0}, {100, 0}, -18, {50, -18}},
      {"southward, positive", {10, 0}, {10, 60}, 18, {-8, 30}},
      {"diagonal", {0, 0}, {30, 40}, 10, {7, 26}},
      {"same place", {5, 5}, {5.5, 5.5}, 18, {5.25, 5.25}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const MapPoint p = bowControl(c.a, c.b, c.bow);
    EXPECT_NEAR(p.x, c.control.x, 1e-9);
    EXPECT_NEAR(p.y, c.control.y, 1e-9);
  }
}

// Siem Reap maps to Phnom Penh. Every other id, including an unknown one and the empty one, maps
// to Siem Reap.
TEST(MapCities, TheOtherPersonDefaultsToAnotherCity) {
  EXPECT_EQ(otherCityFor("siem_reap"), "phnom_penh");
  EXPECT_EQ(otherCityFor("phnom_penh"), "siem_reap");
  EXPECT_EQ(otherCityFor("kampot"), "siem_reap");
  EXPECT_EQ(otherCityFor(""), "siem_reap");
}

// The first argument chooses the labels. The lines are a title, the person with both places, the
// straight line, then walking and driving with their minutes. In the second case, 232400 m shows
// as 232 km, and the minutes are split into hours: 3780 shows as 63, and 290 as 4 and 50.
TEST(GapShare, WritesFiveLinesInTheLanguageShown) {
  EXPECT_EQ(gapShare("en", "You", "Phnom Penh", "Phnom Penh", Gap{}),
            "Vora map\nYou · Phnom Penh → Phnom Penh\nAs the crow flies: 0 m\n"
            "Walking: 0 m · 0 min\nDriving: 0 m · 0 min");
  const Gap gap{{GapWay::crow, 232400, 0, false},
                {GapWay::walk, 301000, 3780, true},
                {GapWay::drive, 314000, 290, true}};
  EXPECT_EQ(gapShare("km", "Dara", "ភ្នំពេញ", "សៀមរាប", gap),
            "Vora map\nDara · ភ្នំពេញ → សៀមរាប\nចម្ងាយត្រង់: 232 km\n"
            "ដើរ: 301 km · 63 ម៉ោង\nបើក: 314 km · 4 ម៉ោង 50 នាទី");
}

}  // namespace
}  // namespace vora
