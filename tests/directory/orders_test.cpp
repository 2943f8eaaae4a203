/*
 * Checks how directory rows become Booking records, and how the search and network-reading helpers
 * behave. Lookups by id go through small helpers that throw out_of_range for an unknown id, so a
 * renamed row fails loudly. Seat, plan-line, hotspot and fiber bookings are goods with no vehicle,
 * distance, time or proof. Ambulance and shelf bookings copy those fields from a TripQuote.
 * NetReading is driven as a sequence: follow picks a network, each recheck moves the tick, and a
 * new city reads again.
 */
#include "app/directory/orders.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/records.h"
#include "app/market/market_config.h"

namespace vora {
namespace {

// The static copy lasts for the whole run, so the returned reference stays valid after the call;
// an unknown id throws.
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

// Three seats come to $48.00, so the fare is multiplied by the count. The detail joins the way,
// the passage id and the count, and seats carry no vehicle, distance, time or proof.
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

  // In Khmer the title uses the operator's Khmer name, and an air passage writes air in the
  // detail.
  const Booking air = seatsBooking("km", passage("k6_pp_sr"), 3);
  EXPECT_EQ(air.detail, "air:k6_pp_sr x3");
  EXPECT_EQ(air.title, passage("k6_pp_sr").operatorKm + " × 3");
}

TEST(DirectoryOrders, AmbulancesComeFromTheChosenOrTheNearestSite) {
  // An empty or unknown site id falls back to the site nearest the given point.
  EXPECT_EQ(careSiteFor("", kDefaultLatitude, kDefaultLongitude).id, "calmette");
  EXPECT_EQ(careSiteFor("no_such_site", kDefaultLatitude, kDefaultLongitude).id, "calmette");

  const CareSite kampot = careSiteFor("ref_kampot", kDefaultLatitude, kDefaultLongitude);
  ASSERT_EQ(kampot.id, "ref_kampot");
  EXPECT_EQ(kampot.cityId, "kampot");
  const TripQuote quote = ambulanceQuote(kDefaultLatitude, kDefaultLongitude, kampot.lat, kampot.lng);
  ASSERT_GT(quote.cents, 0);

  // Three ambulances cost bulkUsd of the count and the quote's cents in dollars. Distance, time,
  // proof and card are copied from the quote.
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

  // A single ambulance drops the count from the title; Khmer titles use the site's Khmer name.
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
  // 45 items at $7 are 31,500 cents. haulCount(45) is 3 runs, so three times the quote's cents is
  // added, and the detail ends with the first 12 characters of the proof.
  const Booking b = shelfBooking(pepper.title, "shelf:kpt_pepper", 45, pepper.usd, *quote);
  EXPECT_EQ(b.kind, BookKind::goods);
  EXPECT_EQ(b.title, pepper.title + " × 45");
  EXPECT_EQ(toCents(b.amountUsd), 31500 + 3 * quote->cents);
  EXPECT_EQ(b.detail, "shelf:kpt_pepper x45 ship:" + quote->proof.substr(0, 12));
  EXPECT_EQ(b.meters, quote->meters);
  EXPECT_EQ(b.minutes, quote->minutes);
  EXPECT_EQ(b.proof, quote->proof);

  // runsLine uses the singular for one run and the plural for more, and prints each run's price;
  // the Khmer line has its own wording.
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

// A blank search matches every good. Other searches are trimmed and ignore case, and they also
// look in the Khmer seller name.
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


TEST(DirectoryOrders, DataFollowsTheCityAndMovesWithEachReading) {
  // read returns one speed per host; following a city for the first time picks the fastest host at
  // the starting tick.
  NetReading r;
  EXPECT_EQ(r.read("phnom_penh").paces.size(), hostNets().size());
  r.follow("phnom_penh");
  EXPECT_EQ(r.data, "metfone");
  const struct {
    const char* data;
    double mbps;
  } readings[] = {{"smart", 123}, {"metfone", 146}, {"seatel", 119}};
  // Each recheck moves to the next tick and switches to that tick's fastest host: 123, then 146,
  // then 119 Mbps.
  for (const auto& want : readings) {
    SCOPED_TRACE(want.data);
    r.recheck("phnom_penh");
    ASSERT_EQ(r.data, want.data);
    const MultiNet net = r.read("phnom_penh");
    EXPECT_EQ(net.fastest, want.data);
    const auto pace = std::find_if(net.paces.begin(), net.paces.end(),
                                   [&](const IspPace& p) { return p.hostId == want.data; });
    ASSERT_NE(pace, net.paces.end());
    EXPECT_EQ(pace->mbps, want.mbps);
  }
  // The same city again keeps the network; a new one reads again at the same tick.
  r.follow("phnom_penh");
  EXPECT_EQ(r.data, "seatel");
  r.follow("siem_reap");
  EXPECT_EQ(r.cityId, "siem_reap");
  // The reading is compared with multiNet at the reading's own tick, so the test does not depend
  // on how many rechecks ran.
  EXPECT_EQ(r.data, multiNet("siem_reap", "seatel", r.tick).fastest);
  // hostNet gives nullptr for an unknown id; the cases below dereference it only for known hosts.
  EXPECT_EQ(hostNet("nope"), nullptr);
}

TEST(DirectoryOrders, MobileAndInternetBookingsNameWhatWasBought) {
  const auto plan = [](std::string_view id) {
    for (const MobilePlan& p : mobilePlans())
      if (p.id == id) return p;
    throw std::out_of_range(std::string(id));
  };
  const auto hotspot = [](std::string_view id) {
    for (const HomeHotspot& h : homeHotspots())
      if (h.id == id) return h;
    throw std::out_of_range(std::string(id));
  };
  const auto fiber = [](std::string_view id) {
    for (const FiberPlan& f : fiberPlans())
      if (f.id == id) return f;
    throw std::out_of_range(std::string(id));
  };
  // A count of 0 lines is issued as one line ($16). Two hotspots at $119 give $238, and ten fiber
  // plans give $350.
  const struct {
    Booking booking;
    const char* title;
    const char* detail;
    const char* usd;
  } cases[] = {
      {linesBooking("en", plan("m30"), *hostNet("metfone"), 1), "30 GB · Metfone",
       "mvno:m30:multi:metfone VORA-M30-000001..VORA-M30-000001 x1", "$6.00"},
      {linesBooking("en", plan("m100"), *hostNet("smart"), 3), "100 GB · Smart",
       "mvno:m100:multi:smart VORA-M100-000001..VORA-M100-000003 x3", "$30.00"},
      {linesBooking("km", plan("munl"), *hostNet("seatel"), 0), "មិនកំណត់ · ស៊ីថែល",
       "mvno:munl:multi:seatel VORA-MUNL-000001..VORA-MUNL-000001 x1", "$16.00"},
      {hotspotBooking("en", hotspot("cpe_out"), 2), "Home 5G+ outdoor × 2", "hotspot:cpe_out x2", "$238.00"},
      {fiberBooking("km", fiber("angkor_cable"), 10), "អង្គរខេបល × 10", "fiber:angkor_cable x10", "$350.00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.detail);
    EXPECT_EQ(c.booking.kind, BookKind::goods);
    EXPECT_EQ(c.booking.title, c.title);
    EXPECT_EQ(c.booking.detail, c.detail);
    EXPECT_EQ(moneyUsd(c.booking.amountUsd), c.usd);
    EXPECT_EQ(c.booking.vehicleId + c.booking.proof, "");
    EXPECT_EQ(c.booking.meters + c.booking.minutes + c.booking.hours, 0);
    EXPECT_EQ(c.booking.card, "zwhv-sq-2");
  }
  // issuedRange prints the first and last line numbers with the count.
  EXPECT_EQ(issuedRange(issueLines(3, "m100", 10)), "VORA-M100-000001 → VORA-M100-000003 · 3");
}

TEST(DirectoryOrders, OperatorSearchLooksAtNamesOnly) {
  using Ids = std::vector<std::string>;
  // fiberMatches looks at the names in both languages, trimmed and ignoring case; a blank search
  // matches every plan, which std::nullopt marks here.
  const struct {
    std::string search;
    std::optional<Ids> ids;  // nothing: every plan
  } cases[] = {
      {"  ", std::nullopt},
      {"cable", Ids{"angkor_cable"}},
      {" CABLE ", Ids{"angkor_cable"}},
      {"ម៉ិតហ្វូន", Ids{"metfone", "metfone_net"}},
      {"telecom", Ids{"china_telecom", "telecom_cambodia"}},
      {"fiber", Ids{"fiber_nanotech"}},
      {"durian", Ids{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.search);
    std::vector<std::string> found;
    for (const FiberPlan& p : fiberPlans())
      if (fiberMatches(p, c.search)) found.push_back(p.id);
    if (c.ids) {
      EXPECT_EQ(found, *c.ids);
    } else {
      EXPECT_EQ(found.size(), fiberPlans().size());
    }
  }
}

}  // namespace
}  // namespace vora
