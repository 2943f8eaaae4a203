/*
 * Tests RateCard: its JSON form and how strictly fromJson reads it, fare arithmetic in whole
 * cents, the road-distance estimate, leg pricing from a route and traffic, posted speed limits,
 * the driver bonus and company tip, and the process-wide registry behind activeCard, adoptCard and
 * knownCard. Nearly every expected number comes from the built-in card, whose values the first
 * test pins down in its JSON dump, so the arithmetic below can be traced from those figures.
 * Registry tests restore the built-in card in TearDown because the active card is shared by the
 * whole process.
 */
#include <limits>

#include <gtest/gtest.h>

#include "app/market/rate_card.h"

namespace vora {
namespace {

const RateCard& card() { return RateCard::builtIn(); }

Json parse(const char* text) { return Json::parse(text); }

TEST(RateCardJson, BuiltInFormAndRoundTrip) {
  Json j = card().toJson();
  std::vector<std::string> keys;
  // Collecting keys in iteration order checks that the Json keeps the order in which toJson
  // inserted them.
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "kinds", "scales", "defaultScale", "minCents",
                                            "roadFactor", "minMeters", "fallbackMinPerKm",
                                            "dayHours"}));
  EXPECT_EQ(j["id"], "zwhv-sq-2");
  EXPECT_EQ(j["kinds"].dump(),
            R"({"delivery":{"base":40,"perKm":18,"perMin":2,"perHour":0,"scaled":false},)"
            R"("ride":{"base":50,"perKm":22,"perMin":3,"perHour":0,"scaled":true},)"
            R"("rent":{"base":100,"perKm":22,"perMin":3,"perHour":100,"scaled":true},)"
            R"("rent-self":{"base":100,"perKm":22,"perMin":0,"perHour":100,"scaled":true}})");
  EXPECT_EQ(j["scales"].dump(),
            R"({"bicycle":70,"motorcycle":100,"tuktuk":130,"remorque":140,"car":180,"van6":220,)"
            R"("ambulance":220})");
  EXPECT_EQ(j["defaultScale"], 130);
  EXPECT_EQ(j["dayHours"], 8);

  // The round trip goes through text, so fromJson sees exactly what a service would send.
  auto back = RateCard::fromJson(Json::parse(j.dump()));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, card());
}

TEST(RateCardJson, RejectsCardsWithoutTheEssentials) {
  // A card is rejected unless it is an object with a non-empty string id, kinds and scales that
  // are objects, and at least one kind with integer base, perKm and perMin; each case breaks one
  // of these.
  const char* cases[] = {
      "[]",
      "null",
      R"({"kinds":{"ride":{"base":1,"perKm":1,"perMin":1}},"scales":{}})",
      R"({"id":"","kinds":{"ride":{"base":1,"perKm":1,"perMin":1}},"scales":{}})",
      R"({"id":7,"kinds":{"ride":{"base":1,"perKm":1,"perMin":1}},"scales":{}})",
      R"({"id":"c","kinds":[],"scales":{}})",
      R"({"id":"c","kinds":{"ride":{"base":1,"perKm":1,"perMin":1}}})",
      R"({"id":"c","kinds":{"ride":{"base":1,"perKm":1,"perMin":1}},"scales":[]})",
      R"({"id":"c","kinds":{},"scales":{}})",
      R"({"id":"c","kinds":{"ride":{"base":1.5,"perKm":1,"perMin":1},"x":3},"scales":{}})",
      R"({"id":"c","kinds":{"ride":{"base":1,"perKm":"1","perMin":1}},"scales":{}})",
  };
  for (const char* c : cases) EXPECT_FALSE(RateCard::fromJson(parse(c))) << c;
}

TEST(RateCardJson, TolerantFields) {
  auto c = RateCard::fromJson(parse(R"({
    "id": "next",
    "kinds": {
      "ride": {"base": 60, "perKm": 20, "perMin": 4},
      "bad": {"base": 1},
      "rent": {"base": 1, "perKm": 2, "perMin": 3, "perHour": 2.5, "scaled": "false"},
      "delivery": {"base": 1, "perKm": 2, "perMin": 3, "perHour": 9, "scaled": false}
    },
    "scales": {"car": 200, "van": 1.5, "boat": "120", "moto": -5},
    "defaultScale": 0, "minCents": 75, "roadFactor": 1200.0, "minMeters": -1,
    "fallbackMinPerKm": "4", "dayHours": 10
  })"));
  ASSERT_TRUE(c);
  EXPECT_EQ(c->id, "next");
  // Kinds keep the order they have in the document; the unusable "bad" entry, lacking perKm and
  // perMin, is dropped without failing the card.
  ASSERT_EQ(c->kinds.size(), 3u);
  EXPECT_EQ(c->kinds[0].first, "ride");
  EXPECT_TRUE(c->kinds[0].second.scaled);  // absent reads as scaled
  EXPECT_EQ(c->kinds[0].second.perHour, 0);
  // perHour 2.5 is not an integer and reads as 0.
  EXPECT_EQ(c->kinds[1].second, (RateKind{1, 2, 3, 0, true}));   // text "false" is not false
  EXPECT_EQ(c->kinds[2].second, (RateKind{1, 2, 3, 9, false}));
  // Only integer scales survive, the negative one included.
  EXPECT_EQ(c->scales, (std::vector<std::pair<std::string, int64_t>>{{"car", 200}, {"moto", -5}}));
  // defaultScale 0, roadFactor 1200.0, minMeters -1 and fallbackMinPerKm "4" are refused and take
  // the built-in 130, 1300, 500 and 3, while the valid minCents and dayHours are kept.
  EXPECT_EQ(c->defaultScale, 130);
  EXPECT_EQ(c->minCents, 75);
  EXPECT_EQ(c->roadFactor, 1300);
  EXPECT_EQ(c->minMeters, 500);
  EXPECT_EQ(c->fallbackMinPerKm, 3);
  EXPECT_EQ(c->dayHours, 10);
}

// A fare adds base, perKm per kilometre and perMin per minute; for the rent kinds the larger of
// that trip and the hourly amount is taken, scaled kinds are multiplied by the vehicle's
// percentage rounded half up, and minCents is the floor.
TEST(RateCard, FareCents) {
  struct Case {
    const char* what;
    int64_t hours;
    const char* kind;
    int64_t meters;
    int64_t minutes;
    const char* vehicle;
    int64_t cents;
  } cases[] = {
      // trip 100 + 110 + 30 = 240, hourly 200, (180 * 240 + 50) / 100
      {"car rent 2 h", 2, "rent", 5000, 10, "car", 432},
      {"empty delivery hits the minimum", 0, "delivery", 0, 0, "", 50},
      {"delivery is not scaled", 0, "delivery", 500, 2, "car", 53},
      // trip 50 + 22 + 15 = 87
      {"ride with no vehicle scales 130 %", 0, "ride", 1000, 5, "", 113},
      {"ride by car scales 180 %", 0, "ride", 1000, 5, "car", 157},
      {"unknown vehicle takes the default scale", 0, "ride", 1000, 5, "hovercraft", 113},
      // 30 h: 1 day x 8 + min(6, 8) = 14 billable hours, 1400 beats the trip of 100
      {"rent-self over a day", 30, "rent-self", 0, 0, "", 1820},
      {"rent-self for 48 h bills two days", 48, "rent-self", 0, 0, "motorcycle", 1600},
      {"negative hours bill nothing", -5, "rent", 0, 0, "motorcycle", 100},
      {"unknown kind prices as delivery", 0, "boat-trip", 500, 2, "car", 53},
      // 750 m x 18 = 13.5 cents, rounded up: 40 + 14
      {"metres round to the nearest cent", 0, "delivery", 750, 0, "", 54},
  };
  // Worked: the ride's 87 becomes 113.1 at 130 % and 156.6 at 180 %, giving 113 and 157; 48 h of
  // rent-self is two 8 h days, 1600 cents at the motorcycle's 100 %; a 500 m, 2 min delivery is 40
  // + 9 + 4 = 53 whatever the vehicle.
  for (const auto& c : cases)
    EXPECT_EQ(card().fareCents(c.hours, c.kind, c.meters, c.minutes, c.vehicle), c.cents)
        << c.what;
}

// A card without a delivery kind still prices "delivery"; unlike the built-in entry, this fallback
// is scaled.
TEST(RateCard, FallbackKindWithoutDelivery) {
  auto c = RateCard::fromJson(
      parse(R"({"id":"r","kinds":{"ride":{"base":50,"perKm":22,"perMin":3}},"scales":{}})"));
  ASSERT_TRUE(c);
  // 40 + 18 + 4 = 62, scaled by the default 130 %: 80.6 -> 81
  EXPECT_EQ(c->fareCents(0, "delivery", 1000, 2, ""), 81);
}

TEST(RateCard, AbsurdCardValuesSaturate) {
  RateCard c = card();
  c.kinds = {{"ride", {std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::max(),
                       std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::max(),
                       true}}};
  c.dayHours = std::numeric_limits<int64_t>::max();
  // With every rate at the int64 maximum the fare does not wrap: it comes out at exactly INT64_MAX
  // / 100, the road estimate stays positive for 1e300 km and the bonus is not negative.
  int64_t fare = c.fareCents(std::numeric_limits<int64_t>::max(), "ride", 2'000'000, 1440, "car");
  EXPECT_EQ(fare, std::numeric_limits<int64_t>::max() / 100);
  EXPECT_GT(c.roadMeters(1e300), 0);
  EXPECT_GE(c.driverBonusCents(1, "ride", std::numeric_limits<int64_t>::max(), "bicycle"), 0);
}

TEST(RateCard, RoadMeters) {
  // Road metres are the straight kilometres times roadFactor 1300, floored at minMeters 500: 0.3
  // km gives 390, raised to 500.
  EXPECT_EQ(card().roadMeters(0), 500);
  EXPECT_EQ(card().roadMeters(2.0), 2600);
  EXPECT_EQ(card().roadMeters(0.3), 500);
  EXPECT_EQ(card().roadMeters(10), 13000);
}

// A route is used only if it is at least half the straight line, at least minMeters and at most
// 2,000 km; otherwise metres come from roadMeters. Traffic is clamped to 1..1440 minutes; without
// traffic, minutes are the metres at fallbackMinPerKm 3 per km, rounded, so 3900 m gives 11.7,
// hence 12. The last field tells whether the route was used.
TEST(RateCard, PricedLeg) {
  struct Case {
    const char* what;
    std::optional<int64_t> route;
    std::optional<int64_t> traffic;
    double km;
    PricedLeg leg;
  } cases[] = {
      {"route below half the straight line", 1000, {}, 3, {3900, 12, false}},
      {"route at half the straight line", 1500, {}, 3, {1500, 5, true}},
      {"route below the shortest priced distance", 400, {}, 0, {500, 2, false}},
      {"route over 2000 km", 2'000'001, {}, 1500, {1'950'000, 5850, false}},
      {"route of exactly 2000 km", 2'000'000, {}, 1500, {2'000'000, 6000, true}},
      {"traffic is clamped to a day", {}, 2000, 3, {3900, 1440, false}},
      {"traffic of 0 is one minute", {}, 0, 3, {3900, 1, false}},
      {"fallback minutes from priced metres", 10'000, {}, 10, {10'000, 30, true}},
      {"traffic kept when the route is rejected", 0, 17, 2, {2600, 17, false}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(card().pricedLeg(c.route, c.traffic, c.km), c.leg) << c.what;
}

// Names are matched loosely, as these cases show: case, spaces, hyphens and underscores do not
// matter, and bike and moto are accepted; bicycles have no limit, a boat has 0, and an empty or
// unknown name gets the same 30 and 40 km/h as a tuktuk.
TEST(RateCard, PostedLimit) {
  struct Case {
    const char* vehicle;
    std::optional<int64_t> urban;
    std::optional<int64_t> rural;
  } cases[] = {
      {"bicycle", std::nullopt, std::nullopt},
      {"Bi-cycle", std::nullopt, std::nullopt},
      {"bike", std::nullopt, std::nullopt},
      {"boat", 0, 0},
      {"motorcycle", 30, 60},
      {"Motor Bike", 30, 60},
      {"moto", 30, 60},
      {"motorcycle_trailer", 30, 40},
      {"motor-trailer", 30, 40},
      {"tuktuk", 30, 40},
      {"remorque", 30, 40},
      {"car", 40, 80},
      {"Van_6", 40, 80},
      {"ambulance", 40, 80},
      {"", 30, 40},
      {"hovercraft", 30, 40},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(postedLimitKmh(c.vehicle, true), c.urban) << c.vehicle;
    EXPECT_EQ(postedLimitKmh(c.vehicle, false), c.rural) << c.vehicle;
  }
}

TEST(RateCard, DriverBonusAndCompanyTip) {
  struct Case {
    const char* what;
    int64_t minutes;
    const char* kind;
    int64_t meters;
    const char* vehicle;
    int64_t bonus;
  } cases[] = {
      // expected 36 min; 30 km/h allows 12 km in 24 min at the least
      {"faster than the town limit", 20, "ride", 12'000, "motorcycle", 0},
      {"within the town limit", 25, "ride", 12'000, "motorcycle", 33},
      {"at the expected time", 36, "ride", 12'000, "motorcycle", 0},
      {"a bicycle has no limit", 1, "ride", 12'000, "bicycle", 35 * 2},
      {"a boat never earns", 30, "ride", 12'000, "boat", 0},
      {"rent-self earns nothing", 25, "rent-self", 12'000, "motorcycle", 0},
      {"no distance", 1, "ride", 0, "car", 0},
      {"no time", 0, "ride", 12'000, "car", 0},
      // delivery is not scaled: 2 cents a minute; 30 km outside town at 80 km/h needs 23 min
      {"delivery outside town", 60, "delivery", 30'000, "car", (90 - 60) * 2},
      {"too fast outside town", 22, "delivery", 30'000, "car", 0},
  };
  // The bonus pays per minute saved below the expected time, only when the trip is not faster than
  // the posted limit allows: 36 - 25 = 11 minutes at the ride's 3 cents gives 33. It is zero at or
  // past the expected time, below the legal minimum, for rent-self or a boat, and without distance
  // or time.
  for (const auto& c : cases)
    EXPECT_EQ(card().driverBonusCents(c.minutes, c.kind, c.meters, c.vehicle), c.bonus) << c.what;

  // cap = ((432 * 5 + 50) / 100) / 5 = 4
  EXPECT_EQ(card().companyFastTipCents(25, 432, "ride", 12'000, "motorcycle"), 4);
  // The tip is the bonus capped at a fifth of 5 % of the fare: a 10,000-cent fare caps at 100, so
  // the full 33 is paid, while a fare of 0 or 50 cents leaves a cap of 0.
  EXPECT_EQ(card().companyFastTipCents(25, 10'000, "ride", 12'000, "motorcycle"), 33);
  EXPECT_EQ(card().companyFastTipCents(25, 0, "ride", 12'000, "motorcycle"), 0);
  EXPECT_EQ(card().companyFastTipCents(25, 50, "ride", 12'000, "motorcycle"), 0);  // cap 0
  EXPECT_EQ(card().companyFastTipCents(20, 432, "ride", 12'000, "motorcycle"), 0);  // no bonus
}

class CardRegistry : public ::testing::Test {
 protected:
  void TearDown() override { adoptCard(RateCard::builtIn()); }
};

TEST_F(CardRegistry, StartsWithTheBuiltInCard) {
  EXPECT_EQ(activeCard().id, "zwhv-sq-2");
  EXPECT_NE(knownCard("zwhv-sq-2"), nullptr);
  EXPECT_EQ(knownCard("nope"), nullptr);
}

TEST_F(CardRegistry, AdoptKeepsOldCardsKnownAndReferencesValid) {
  // A reference taken from activeCard before adoption must stay readable afterwards, so the
  // registry keeps earlier cards alive.
  const RateCard& before = activeCard();
  RateCard next = RateCard::builtIn();
  next.id = "next-1";
  next.minCents = 99;
  adoptCard(next);
  EXPECT_EQ(activeCard().id, "next-1");
  EXPECT_EQ(before.id, "zwhv-sq-2");  // still readable
  ASSERT_NE(knownCard("zwhv-sq-2"), nullptr);

  next.minCents = 120;  // a newer card under the same id replaces the known one
  adoptCard(next);
  EXPECT_EQ(knownCard("next-1")->minCents, 120);
  EXPECT_EQ(activeCard().minCents, 120);
}

}  // namespace
}  // namespace vora
