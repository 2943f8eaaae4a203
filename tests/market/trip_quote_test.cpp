/*
 * Tests the geometry and proof behind trip quotes: great-circle kilometres, moving north, the
 * haversine conversions, the JSON sent to and read from the road-route service, the text body a
 * fare proof is hashed from, and TripQuote pricing and checking. priceTrip prices with the card
 * active at the time and records its id, and checksOut fails as soon as a priced field, the proof
 * or the card id no longer fit, so a quote stays checkable after another card is adopted while its
 * own card is still known.
 */
#include <numbers>

#include <gtest/gtest.h>

#include "app/market/market_config.h"
#include "app/market/rate_card.h"
#include "app/market/trip_quote.h"

namespace vora {
namespace {

TEST(Geography, KmBetween) {
  EXPECT_EQ(kmBetween(11.5564, 104.9282, 11.5564, 104.9282), 0);
  const City& pp = city("phnom_penh");
  const City& sr = city("siem_reap");
  EXPECT_NEAR(kmBetween(pp.latitude, pp.longitude, sr.latitude, sr.longitude), 232.18, 0.01);
  // Antipodal points give half the circumference, not NaN.
  EXPECT_NEAR(kmBetween(0, 0, 0, 180), 12742 * std::numbers::pi / 2, 1e-6);
  // northOf moves 111 km per degree, so 55.5 km is exactly 0.5°, while a sphere of 12742 km
  // diameter measures 111.19 km for that 1° shift.
  EXPECT_NEAR(kmBetween(TripFix{10, 100}, northOf(TripFix{10, 100}, 111)), 111.19, 0.01);
  EXPECT_EQ(northOf(TripFix{10, 100}, 55.5), (TripFix{10.5, 100}));
}

// Distances through points on the sphere agree with kmBetween, and a radius's haversine keeps
// exactly the places within it.
TEST(Geography, SpherePointsGiveTheSameDistances) {
  const struct {
    double lat1, lng1, lat2, lng2;
  } pairs[] = {{11.5564, 104.9282, 11.5564, 104.9282}, {11.5564, 104.9282, 11.5834, 104.9282},
               {11.5564, 104.9282, 13.3671, 103.8448}, {-33.9, 18.4, 64.1, -21.9}, {0, 0, 0, 180}};
  // Each pair's haversine converts back to kmBetween's kilometres and lies between the haversines
  // of radii 0.1 % shorter and longer.
  for (const auto& p : pairs) {
    const double h = haversineBetween(SpherePoint::at(p.lat1, p.lng1), SpherePoint::at(p.lat2, p.lng2));
    const double km = kmBetween(p.lat1, p.lng1, p.lat2, p.lng2);
    EXPECT_NEAR(kmOfHaversine(h), km, 1e-6 * std::max(1.0, km)) << p.lat2 << "," << p.lng2;
    // The identical pair is skipped, since a relative margin around zero is empty.
    if (km > 0.01) {
      EXPECT_LE(h, haversineOfKm(km * 1.001));
      EXPECT_GT(h, haversineOfKm(km * 0.999));
    }
  }
  EXPECT_EQ(haversineOfKm(0), 0);
}

TEST(RoadRouteFormat, RequestBody) {
  Json body = roadRouteRequestBody(TripFix{11.5, 104.9}, TripFix{13.3, 103.8}, "WALK");
  EXPECT_EQ(body.dump(),
            R"({"originLat":11.5,"originLng":104.9,"destLat":13.3,"destLng":103.8,"mode":"WALK"})");
  // Only the exact string "WALK" is passed through; any other mode, even lowercase walk, is sent
  // as DRIVE.
  EXPECT_EQ(roadRouteRequestBody({}, {}, "DRIVE")["mode"], "DRIVE");
  EXPECT_EQ(roadRouteRequestBody({}, {}, "walk")["mode"], "DRIVE");
}

TEST(RoadRouteFormat, Reply) {
  struct Case {
    const char* reply;
    std::optional<RoadRoute> route;
  } cases[] = {
      {R"({"minutes":14,"distanceMeters":5300})", RoadRoute{14, 5300}},
      {R"({"minutes":14})", RoadRoute{14, 0}},
      {R"({"minutes":14,"distanceMeters":0.5})", RoadRoute{14, 0}},
      {R"({"minutes":14,"distanceMeters":-20})", RoadRoute{14, 0}},
      {R"({"minutes":14,"distanceMeters":"5300"})", RoadRoute{14, 0}},
      {R"({"minutes":0,"distanceMeters":5300})", std::nullopt},
      {R"({"minutes":12.5,"distanceMeters":5300})", std::nullopt},
      {R"({"minutes":-3})", std::nullopt},
      {R"({"minutes":"14"})", std::nullopt},
      {R"({"distanceMeters":5300})", std::nullopt},
      {R"([14])", std::nullopt},
  };
  // Minutes must be a positive integer or the reply is rejected; a distance that is missing,
  // fractional, negative or text is read as 0 instead.
  for (const auto& c : cases) EXPECT_EQ(readRoadRoute(Json::parse(c.reply)), c.route) << c.reply;
}

TEST(FareProof, BodyAndDigest) {
  // Arguments run card, fare, hours, kind, metres, minutes, vehicle, while the body lists them in
  // its own fixed order.
  std::string body = fareBody("zwhv-sq-2", 53, 0, "delivery", 500, 2, "");
  EXPECT_EQ(body,
            "vora-fare/2\ncard=zwhv-sq-2\nkind=delivery\nvehicle=\nmeters=500\nminutes=2\n"
            "hours=0\nfare=53\n");
  // SHA-256 of the body above, computed independently.
  EXPECT_EQ(fareProof(body), "24c15b2c83255aec5d2087df8f2b1b19a88b46d4bf99b67d64384c5bc8aca986");
  // Every field is covered: a single blank for the empty vehicle changes the proof.
  EXPECT_NE(fareProof(fareBody("zwhv-sq-2", 53, 0, "delivery", 500, 2, " ")), fareProof(body));
  EXPECT_NE(fareProof(fareBody("zwhv-sq-2", 53, 1, "delivery", 500, 2, "")), fareProof(body));
}

TEST(TripQuote, DeliveryBetweenIdenticalPoints) {
  // Identical points have no straight-line length, so the leg is priced at minMeters 500 with 2
  // fallback minutes and the fare is 40 + 9 + 4 = 53; the proof matches the FareProof digest
  // because the body is the same.
  TripQuote q = priceTrip("delivery", 11.5564, 104.9282, 11.5564, 104.9282);
  EXPECT_EQ(q.card, "zwhv-sq-2");
  EXPECT_EQ(q.kind, "delivery");
  EXPECT_EQ(q.vehicle, "");
  EXPECT_EQ(q.meters, 500);
  EXPECT_EQ(q.minutes, 2);
  EXPECT_EQ(q.hours, 0);
  EXPECT_EQ(q.cents, 53);
  EXPECT_FALSE(q.routed);
  EXPECT_EQ(q.proof, "24c15b2c83255aec5d2087df8f2b1b19a88b46d4bf99b67d64384c5bc8aca986");
  EXPECT_TRUE(q.checksOut());

  const Json j = q.toJson();
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"card", "kind", "vehicle", "meters", "minutes", "hours",
                                            "cents", "proof", "routed"}));
}

TEST(TripQuote, RoutedRideUsesTheRouteAndTraffic) {
  const City& pp = city("phnom_penh");
  const City& sr = city("siem_reap");
  // The 314 km route is more than half the 232 km straight line, so its metres and the 320 traffic
  // minutes are used.
  TripQuote q = priceTrip("ride", pp.latitude, pp.longitude, sr.latitude, sr.longitude, 0,
                          314'000, 320, "car");
  EXPECT_TRUE(q.routed);
  EXPECT_EQ(q.meters, 314'000);
  EXPECT_EQ(q.minutes, 320);
  // (50 + 6908 + 960) x 180 %
  EXPECT_EQ(q.cents, 14252);
  EXPECT_TRUE(q.checksOut());
}

TEST(TripQuote, ChecksOutOnlyWhenUnchanged) {
  // A 3-hour tuktuk rent without route or traffic, so metres and minutes come from the estimates.
  const TripQuote q = priceTrip("rent", 11.5564, 104.9282, 11.6, 104.95, 3, {}, {}, "tuktuk");
  ASSERT_TRUE(q.checksOut());
  struct Case {
    const char* what;
    void (*change)(TripQuote&);
  } cases[] = {
      {"cents + 1", [](TripQuote& t) { t.cents += 1; }},
      {"unknown card", [](TripQuote& t) { t.card = "not-a-card"; }},
      {"other vehicle", [](TripQuote& t) { t.vehicle = "car"; }},
      {"more metres", [](TripQuote& t) { t.meters += 1000; }},
      {"more hours", [](TripQuote& t) { t.hours += 1; }},
      {"altered proof", [](TripQuote& t) { t.proof[0] = t.proof[0] == 'a' ? 'b' : 'a'; }},
  };
  // Each case copies the valid quote and changes one thing; the proof case always swaps its first
  // character for a different one.
  for (const auto& c : cases) {
    TripQuote t = q;
    c.change(t);
    EXPECT_FALSE(t.checksOut()) << c.what;
  }
}

TEST(TripQuote, ProofChecksAgainstTheCardThatPricedIt) {
  RateCard next = RateCard::builtIn();
  next.id = "quote-test-card";
  next.minCents = 1000;
  adoptCard(next);
  TripQuote q = priceTrip("delivery", 11.5564, 104.9282, 11.5564, 104.9282);
  // The built-in card is restored before any expectation, so a failing check cannot leave the test
  // card active for later tests.
  adoptCard(RateCard::builtIn());
  EXPECT_EQ(q.card, "quote-test-card");
  EXPECT_EQ(q.cents, 1000);
  // The card is no longer active but still known to this process.
  EXPECT_TRUE(q.checksOut());
}

}  // namespace
}  // namespace vora
