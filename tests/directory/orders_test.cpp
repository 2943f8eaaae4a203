#include "app/directory/orders.h"

#include <string>

#include <gtest/gtest.h>

#include "app/core/records.h"
#include "app/market/market_config.h"

namespace vora {
namespace {

const Passage& passage(std::string_view id) {
  static const std::vector<Passage> all = passages();
  for (const Passage& p : all)
    if (p.id == id) return p;
  throw std::out_of_range(std::string(id));
}

const ShelfGood& good(std::string_view id) {
  for (const ShelfGood& g : shelfGoods())
    if (g.id == id) return g;
  throw std::out_of_range(std::string(id));
}

TEST(DirectoryOrders, SeatsAreGoodsNamedByWayPassageAndCount) {
  const Booking ibis = seatsBooking("en", passage("ibis_pp_sr"), 3);
  EXPECT_EQ(ibis.kind, BookKind::goods);
  EXPECT_EQ(ibis.title, "Giant Ibis × 3");
  EXPECT_EQ(moneyUsd(ibis.amountUsd), "$48.00");
  EXPECT_EQ(ibis.detail, "bus:ibis_pp_sr x3");
  EXPECT_EQ(ibis.vehicleId, "");
  EXPECT_EQ(ibis.meters + ibis.minutes + ibis.hours, 0);
  EXPECT_EQ(ibis.proof, "");
  EXPECT_EQ(ibis.card, "zwhv-sq-2");

  const Booking air = seatsBooking("km", passage("k6_pp_sr"), 3);
  EXPECT_EQ(air.detail, "air:k6_pp_sr x3");
  EXPECT_EQ(air.title, passage("k6_pp_sr").operatorKm + " × 3");
}

TEST(DirectoryOrders, AmbulancesComeFromTheChosenOrTheNearestSite) {
  EXPECT_EQ(careSiteFor("", kDefaultLatitude, kDefaultLongitude).id, "calmette");
  EXPECT_EQ(careSiteFor("no_such_site", kDefaultLatitude, kDefaultLongitude).id, "calmette");

  const CareSite kampot = careSiteFor("ref_kampot", kDefaultLatitude, kDefaultLongitude);
  ASSERT_EQ(kampot.id, "ref_kampot");
  EXPECT_EQ(kampot.cityId, "kampot");
  const TripQuote quote = ambulanceQuote(kDefaultLatitude, kDefaultLongitude, kampot.lat, kampot.lng);
  ASSERT_GT(quote.cents, 0);

  const Booking three = ambulanceBooking("en", kampot, quote, 3);
  EXPECT_EQ(three.kind, BookKind::ride);
  EXPECT_EQ(three.title, "3 ambulances · " + kampot.name);
  EXPECT_EQ(three.detail, "ambulance:ref_kampot x3");
  EXPECT_EQ(three.vehicleId, "ambulance");
  EXPECT_EQ(three.amountUsd, bulkUsd(3, quote.cents / 100.0));
  EXPECT_EQ(three.meters, quote.meters);
  EXPECT_EQ(three.minutes, quote.minutes);
  EXPECT_EQ(three.proof, quote.proof);
  EXPECT_EQ(three.card, quote.card);

  EXPECT_EQ(ambulanceTitle("en", kampot, 1), "Ambulance · " + kampot.name);
  EXPECT_EQ(ambulanceTitle("km", kampot, 1), "រថយន្តសង្គ្រោះ · " + kampot.nameKm);
  EXPECT_EQ(ambulanceTitle("km", kampot, 2), "2 រថយន្តសង្គ្រោះ · " + kampot.nameKm);
}

TEST(DirectoryOrders, GoodsShipInRunsOfTwenty) {
  const ShelfGood& pepper = good("kpt_pepper");
  ASSERT_EQ(pepper.cityId, "kampot");
  ASSERT_EQ(pepper.usd, 7);
  const std::optional<TripQuote> quote = shipBetween(pepper.cityId, "phnom_penh");
  ASSERT_TRUE(quote);
  const Booking b = shelfBooking(pepper.title, "shelf:kpt_pepper", 45, pepper.usd, *quote);
  EXPECT_EQ(b.kind, BookKind::goods);
  EXPECT_EQ(b.title, pepper.title + " × 45");
  EXPECT_EQ(toCents(b.amountUsd), 31500 + 3 * quote->cents);
  EXPECT_EQ(b.detail, "shelf:kpt_pepper x45 ship:" + quote->proof.substr(0, 12));
  EXPECT_EQ(b.meters, quote->meters);
  EXPECT_EQ(b.minutes, quote->minutes);
  EXPECT_EQ(b.proof, quote->proof);

  const struct {
    const char* lang;
    int64_t quantity;
    const char* line;
  } runs[] = {{"en", 20, "1 run · $4.50 each"},
              {"en", 21, "2 runs · $4.50 each"},
              {"km", 45, "ដឹក 3 ជើង · $4.50 ក្នុងមួយជើង"}};
  for (const auto& r : runs) {
    SCOPED_TRACE(r.quantity);
    EXPECT_EQ(runsLine(r.lang, haulCount(r.quantity), 4.5), r.line);
  }
}

TEST(DirectoryOrders, GoodsSearchLooksInBothLanguagesIgnoringCase) {
  const ShelfGood& pepper = good("kpt_pepper");
  const struct {
    std::string search;
    bool matches;
  } cases[] = {{"", true},
               {"   ", true},
               {"  PEPPER ", true},
               {pepper.sellerKm.substr(0, 6), true},
               {"durian-shaped anvil", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.search);
    EXPECT_EQ(goodMatches(pepper, c.search), c.matches);
  }
}

}  // namespace
}  // namespace vora
