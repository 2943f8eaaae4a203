/*
 * Checks the directory's fixed tables and the pure helpers built on them: language choice and time
 * formatting, simulated network speeds, line issuing and bulk pricing, passages, trade quotes,
 * care sites and bulk-list parsing. Most checks pin row counts, totals and fixed indexes. A
 * reordered, dropped or duplicated row therefore fails here, even when each single row still looks
 * right. The table helpers at the top reduce rows to ids or speeds, so gmock matchers can compare
 * whole tables in order.
 */
#include "app/directory/directory.h"

#include <cmath>
#include <limits>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/market/market_config.h"

namespace vora {
namespace {

using ::testing::ElementsAre;

// Keeps only the speeds, in the given order, so ElementsAre can compare a whole reading as plain
// numbers.
std::vector<double> mbps(const std::vector<IspPace>& paces) {
  std::vector<double> out;
  for (const auto& p : paces) out.push_back(p.mbps);
  return out;
}

// Works for any row type with an id field and keeps table order, so a test can check both which
// rows exist and in what sequence.
template <typename Row>
std::vector<std::string> ids(const std::vector<Row>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.id);
  return out;
}

// A set drops repeats, so its size equals the vector's size only when no id occurs twice.
template <typename Row>
void expectUniqueIds(const std::vector<Row>& rows) {
  const auto all = ids(rows);
  EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), all.size());
}

// pick takes the Khmer text for any locale starting with the Khmer code, even with a region
// suffix, and English for anything else, empty included. clock writes minutes alone below an hour,
// whole hours alone, and both parts otherwise; for example, 125 gives 2 h and 5 m.
TEST(Directory, PickAndClockFollowTheLanguage) {
  EXPECT_EQ(pick("km", "ខ្មែរ", "English"), "ខ្មែរ");
  EXPECT_EQ(pick("km_KH", "ខ្មែរ", "English"), "ខ្មែរ");
  EXPECT_EQ(pick("en", "ខ្មែរ", "English"), "English");
  EXPECT_EQ(pick("", "ខ្មែរ", "English"), "English");
  const std::vector<std::tuple<int64_t, std::string, std::string>> cases = {
      {45, "45 min", "45 នាទី"},       {0, "0 min", "0 នាទី"},
      {60, "1 h", "1 ម៉ោង"},           {125, "2 h 5 m", "2 ម៉ោង 5 នាទី"},
      {360, "6 h", "6 ម៉ោង"},          {59, "59 min", "59 នាទី"},
      {1439, "23 h 59 m", "23 ម៉ោង 59 នាទី"},
  };
  for (const auto& [minutes, en, km] : cases) {
    EXPECT_EQ(clock("en", minutes), en);
    EXPECT_EQ(clock("km", minutes), km);
  }
  // The per-row language accessors make the same choice; the fixed indexes tie these checks to the
  // tables' order.
  EXPECT_EQ(hostNets()[2].nameFor("km"), "ម៉ិតហ្វូន");
  EXPECT_EQ(outboundPassages()[5].operatorFor("km"), "វីរៈ ប៊ុនថាំ");
  EXPECT_EQ(shelfGoods()[0].titleFor("en"), "Phone case");
  EXPECT_EQ(shelfGoods()[0].sellerFor("km"), "នីតា ហ្វូន ទួលទំពូង");
}

TEST(Directory, TablesHoldEveryRow) {
  EXPECT_THAT(ids(hostNets()), ElementsAre("cellcard", "smart", "metfone", "seatel"));
  EXPECT_THAT(ids(mobilePlans()), ElementsAre("m30", "m100", "munl"));
  EXPECT_EQ(mobilePlans()[2].gb, 0);
  EXPECT_EQ(mobilePlans()[1].usd, 10);
  EXPECT_THAT(ids(homeHotspots()), ElementsAre("cpe_in", "cpe_out", "cpe_desk"));
  EXPECT_EQ(homeHotspots()[1].usd, 119);

  const auto& fiber = fiberPlans();
  // ASSERT stops the test when the size is wrong, because the fixed indexes below would otherwise
  // read past the end.
  ASSERT_EQ(fiber.size(), 48u);
  expectUniqueIds(fiber);
  EXPECT_EQ(fiber.front().id, "cfocn");
  EXPECT_EQ(fiber.back().id, "metfone_net");
  EXPECT_EQ(fiber.back().medium, Medium::cable);
  EXPECT_EQ(fiber[30].nameKm, "ទូរគមនាគមន៍កម្ពុជា");
  // Totals over the whole table catch a changed, missing or repeated row that spot checks would
  // miss; every fiber plan is also expected at 10 Gbps.
  double fiberUsd = 0;
  int cables = 0;
  for (const auto& f : fiber) {
    fiberUsd += f.usd;
    // The comparison adds as 0 or 1, so this counts the cable rows.
    cables += f.medium == Medium::cable;
    EXPECT_EQ(f.gbps, 10);
  }
  EXPECT_EQ(fiberUsd, 2028);
  EXPECT_EQ(cables, 6);

  const auto& out = outboundPassages();
  ASSERT_EQ(out.size(), 21u);
  expectUniqueIds(out);
  double fares = 0;
  int64_t minutes = 0;
  int air = 0;
  for (const auto& p : out) {
    fares += p.usd;
    minutes += p.minutes;
    air += p.way == Way::air;
    // Both ends of every passage must be cities that findCity knows; the id in the message names
    // the failing row.
    EXPECT_TRUE(findCity(p.fromCity) && findCity(p.toCity)) << p.id;
  }
  EXPECT_EQ(fares, 504);
  EXPECT_EQ(minutes, 5610);
  EXPECT_EQ(air, 5);
  EXPECT_EQ(out.back().id, "kr_sr_shv");

  // One good per city, in the cities' order.
  const auto& goods = shelfGoods();
  // Goods are matched to cities by position, so both tables must keep the same length and order.
  ASSERT_EQ(goods.size(), cities().size());
  double goodsUsd = 0;
  for (size_t i = 0; i < goods.size(); ++i) {
    EXPECT_EQ(goods[i].cityId, cities()[i].id);
    goodsUsd += goods[i].usd;
  }
  EXPECT_EQ(goodsUsd, 162);
  EXPECT_EQ(goods[15].usd, 40);

  ASSERT_EQ(namedCareSites().size(), 8u);
  EXPECT_EQ(namedCareSites()[3].nameKm, "មន្ទីរកុមារកន្ធបុប្ផា");
  // clearances keeps this fixed order, and with these rows charterCleared reports true.
  EXPECT_THAT(ids(clearances()), ElementsAre("telecom", "transport", "trade", "payments", "care"));
  EXPECT_EQ(clearances()[3].note, "Pay by ABA, Bakong, ACLEDA, Wing, cash, or card.");
  EXPECT_TRUE(charterCleared());
}

// simPaces gives one speed per host network for a city and a tick, in the hosts' table order, and
// fastestIsp names the host with the highest speed.
TEST(Directory, SimulatedPacesAndFastestNetwork) {
  EXPECT_THAT(mbps(simPaces("phnom_penh", 0)), ElementsAre(100, 83, 106, 79));
  EXPECT_EQ(fastestIsp(std::nullopt, simPaces("phnom_penh", 0)), "metfone");
  EXPECT_THAT(mbps(simPaces("phnom_penh", 1)), ElementsAre(60, 123, 106, 79));
  EXPECT_EQ(fastestIsp(std::nullopt, simPaces("phnom_penh", 1)), "smart");
  // A tick of 3, a negative tick and a tick near the lowest int64 all yield the same speeds, so
  // negative and extreme ticks still produce a normal reading.
  for (int64_t tick : std::vector<int64_t>{3, -1, std::numeric_limits<int64_t>::min() + 3}) {
    EXPECT_THAT(mbps(simPaces("phnom_penh", tick)), ElementsAre(60, 83, 106, 119)) << tick;
    EXPECT_EQ(fastestIsp(std::nullopt, simPaces("phnom_penh", tick)), "seatel");
  }
  EXPECT_THAT(mbps(simPaces("siem_reap", 0)), ElementsAre(71, 134, 67, 90));
  // An unknown city reads like phnom_penh, and the largest int64 tick matches tick 3.
  EXPECT_EQ(simPaces("atlantis", 0), simPaces("phnom_penh", 0));
  EXPECT_EQ(simPaces("phnom_penh", std::numeric_limits<int64_t>::max()),
            simPaces("phnom_penh", 3));
  const auto paces = simPaces("tboung_khmum", 2);
  EXPECT_THAT(ids(hostNets()), ElementsAre(paces[0].hostId, paces[1].hostId, paces[2].hostId,
                                           paces[3].hostId));

  // With no speeds, the preferred host is kept when one is given, and the first host otherwise. In
  // a tie, the preferred host wins only if it is among the fastest, and otherwise the earlier tied
  // row wins: preferring the 90 Mbps row still yields the first 120 Mbps row.
  EXPECT_EQ(fastestIsp(std::nullopt, {}), "cellcard");
  EXPECT_EQ(fastestIsp("smart", {}), "smart");
  const std::vector<IspPace> tie = {{"cellcard", 90}, {"smart", 120}, {"metfone", 120}};
  EXPECT_EQ(fastestIsp(std::nullopt, tie), "smart");
  EXPECT_EQ(fastestIsp("metfone", tie), "metfone");
  EXPECT_EQ(fastestIsp("cellcard", tie), "smart");

  // multiNet bundles the same reading with its fastest host; the preferred seatel, at 90, loses to
  // the 134 Mbps host.
  const MultiNet net = multiNet("siem_reap", "seatel", 0);
  EXPECT_EQ(net.paces, simPaces("siem_reap", 0));
  EXPECT_EQ(net.fastest, "smart");
}

TEST(Directory, LinesBulkAndHauls) {
  // issueLines clamps the count to between 1 and 1,000,000, so 5,000,000 gives 1,000,000 and -7
  // gives 1. Line numbers are padded to six digits and grow past six, and usd is count times unit
  // price (1,000,000 × 16 = 16,000,000).
  const IssuedLines one = issueLines(0, "m30", 6);
  EXPECT_EQ(one.count, 1);
  EXPECT_EQ(one.firstLine, "VORA-M30-000001");
  EXPECT_EQ(one.lastLine, "VORA-M30-000001");
  EXPECT_EQ(one.usd, 6);
  const IssuedLines three = issueLines(3, "m30", 6);
  EXPECT_EQ(three.lastLine, "VORA-M30-000003");
  EXPECT_EQ(three.usd, 18);
  const IssuedLines most = issueLines(5000000, "munl", 16);
  EXPECT_EQ(most.count, 1000000);
  EXPECT_EQ(most.firstLine, "VORA-MUNL-000001");
  EXPECT_EQ(most.lastLine, "VORA-MUNL-1000000");
  EXPECT_EQ(most.usd, 16000000);
  EXPECT_EQ(issueLines(-7, "m100", 10).count, 1);

  // A zero quantity is priced as one unit, and 2,000,000 units at 6 give 6,000,000.
  EXPECT_EQ(bulkUsd(0, 6), 6);
  EXPECT_EQ(bulkUsd(2000000, 6), 6000000);
  // The unit price is rounded to cents before it is multiplied.
  EXPECT_DOUBLE_EQ(bulkUsd(3, 0.015), 0.06);
  // 1.234 rounds to 1.23, and 1.23 × 1000 gives 1230; even an enormous unit price still gives a
  // finite total.
  EXPECT_DOUBLE_EQ(bulkUsd(1000, 1.234), 1230);
  EXPECT_TRUE(std::isfinite(bulkUsd(1000000, 1e300)));

  // haulCount splits a quantity into runs of 20, rounding up, with at least 1 and at most 50,000
  // runs: 21 needs 2, 999,999 needs 50,000, and anything larger stays at 50,000.
  for (auto [q, runs] : std::vector<std::pair<int64_t, int64_t>>{
           {-5, 1}, {0, 1}, {1, 1}, {20, 1}, {21, 2}, {999999, 50000}, {1000000, 50000},
           {1000001, 50000}, {std::numeric_limits<int64_t>::max(), 50000}}) {
    EXPECT_EQ(haulCount(q), runs) << q;
  }
  // Goods plus freight: 45 × 3 = 135, plus 3 runs × 2.5 = 7.5, gives 142.5. A zero quantity counts
  // as one item and one run: 3 + 2.5 = 5.5.
  EXPECT_EQ(landedUsd(45, 2.5, 3), 142.5);
  EXPECT_EQ(landedUsd(0, 2.5, 3), 5.5);
}

TEST(Directory, TownsAndPassages) {
  // There are 25 towns from phnom_penh to tboung_khmum. populatedSaturated holds for this table,
  // while a 10 Gbps link on 4G is not saturated, so speed alone does not decide saturation.
  const auto towns = populatedTowns();
  ASSERT_EQ(towns.size(), 25u);
  EXPECT_EQ(towns.front().cityId, "phnom_penh");
  EXPECT_EQ(towns.back().cityId, "tboung_khmum");
  EXPECT_EQ(towns[3].network, "5G+");
  EXPECT_EQ(towns[3].gbps, 10);
  EXPECT_TRUE(populatedSaturated());
  EXPECT_FALSE((TownLink{"kep", 10, "4G"}).saturated());

  // passages() has 42 rows, twice the 21 outbound ones; the first rows show an outbound passage
  // directly followed by its _back return.
  const auto all = passages();
  ASSERT_EQ(all.size(), 42u);
  const auto allIds = ids(all);
  EXPECT_THAT(std::vector<std::string>(allIds.begin(), allIds.begin() + 3),
              ElementsAre("ibis_pp_sr", "ibis_pp_sr_back", "ibis_pp_shv"));
  const Passage& back = all[41];
  EXPECT_EQ(back.id, "kr_sr_shv_back");
  EXPECT_EQ(back.fromCity, "preah_sihanouk");
  EXPECT_EQ(back.toCity, "siem_reap");
  EXPECT_EQ(back.way, Way::air);
  EXPECT_EQ(back.usd, 72);
  EXPECT_EQ(back.minutes, 60);

  // passagesBetween is directional and keeps table order, so only the returns match this pair, and
  // a pair with no service gives an empty list.
  EXPECT_THAT(ids(passagesBetween("siem_reap", "phnom_penh")),
              ElementsAre("ibis_pp_sr_back", "mekong_pp_sr_back", "larryta_pp_sr_back",
                          "vet_pp_sr_back", "kimseng_pp_sr_back", "k6_pp_sr_back",
                          "kr_pp_sr_back"));
  EXPECT_THAT(ids(passagesBetween("phnom_penh", "kampong_cham")), ElementsAre("olong_pp_kc"));
  EXPECT_TRUE(passagesBetween("kampot", "kep").empty());
}

TEST(Directory, TradeAndQuotes) {
  // tradeBlock reports unknown_place when either end is unknown and nullopt when trade is allowed;
  // shipBetween gives no quote for an unknown city.
  EXPECT_EQ(tradeBlock("kampot", "nowhere"), "unknown_place");
  EXPECT_EQ(tradeBlock("nowhere", "kampot"), "unknown_place");
  EXPECT_EQ(tradeBlock("ratanakiri", "koh_kong"), std::nullopt);
  EXPECT_FALSE(shipBetween("kampot", "nowhere"));

  // A shipment is priced with priceTrip on the two cities' coordinates, so a same-city shipment
  // still gets a full, self-consistent quote; delivery quotes name no vehicle.
  const auto same = shipBetween("phnom_penh", "phnom_penh");
  ASSERT_TRUE(same);
  const City& pp = city("phnom_penh");
  EXPECT_EQ(*same, priceTrip("delivery", pp.latitude, pp.longitude, pp.latitude, pp.longitude));
  EXPECT_EQ(same->kind, "delivery");
  EXPECT_EQ(same->vehicle, "");
  EXPECT_TRUE(same->checksOut());

  const City& kampot = city("kampot");
  const City& kep = city("kep");
  const auto trade = shipBetween("kampot", "kep");
  ASSERT_TRUE(trade);
  EXPECT_EQ(*trade, priceTrip("delivery", kampot.latitude, kampot.longitude, kep.latitude,
                              kep.longitude));
  EXPECT_GT(trade->meters, same->meters);

  // An ambulance is quoted as a ride with the ambulance vehicle, and its quote must also pass
  // checksOut.
  const TripQuote ambulance = ambulanceQuote(11.5564, 104.9282, 11.5634, 104.9305);
  EXPECT_EQ(ambulance.kind, "ride");
  EXPECT_EQ(ambulance.vehicle, "ambulance");
  EXPECT_TRUE(ambulance.checksOut());

  const std::string proof = "0123456789abcdef0123456789abcdef01234567";
  // proofTag keeps the first 12 characters and returns shorter proofs whole, the empty one
  // included.
  EXPECT_EQ(proofTag(proof), "0123456789ab");
  EXPECT_EQ(proofTag("abcdefgh"), "abcdefgh");
  EXPECT_EQ(proofTag(""), "");
}

TEST(Directory, CareSitesAndTheNearest) {
  const auto sites = careSites();
  // Index 8 is the first referral row. No referral row exists for siem_reap, so the provincial
  // site covers that city.
  ASSERT_EQ(sites.size(), 31u);
  expectUniqueIds(sites);
  EXPECT_EQ(sites[7].id, "sr_provincial");
  EXPECT_EQ(sites[8].id, "ref_banteay_meanchey");
  EXPECT_EQ(sites.back().id, "ref_tboung_khmum");
  for (const auto& s : sites) EXPECT_NE(s.id, "ref_siem_reap");
  const CareSite& ref = sites[8];
  EXPECT_EQ(ref.name, "Banteay Meanchey Referral Hospital");
  EXPECT_EQ(ref.nameKm, "មន្ទីរពេទ្យបង្អែកបន្ទាយមានជ័យ");
  EXPECT_EQ(ref.cityId, "banteay_meanchey");
  EXPECT_EQ(ref.lat, 13.753);
  EXPECT_EQ(ref.lng, 102.9896);

  // The default city point lies about 0.82 km from the first site by kmBetween, and nearby points
  // pick their city's own site.
  const CareSite pp = nearestCare(11.5564, 104.9282);
  EXPECT_EQ(pp.id, "calmette");
  EXPECT_NEAR(kmBetween(11.5564, 104.9282, pp.lat, pp.lng), 0.82, 0.01);
  EXPECT_EQ(nearestCare(13.3633, 103.8564).id, "sr_provincial");
  const CareSite kampot = nearestCare(10.6104, 104.1815);
  EXPECT_EQ(kampot.id, "ref_kampot");
  EXPECT_EQ(kampot.name, "Kampot Referral Hospital");
  // A point that measures nothing keeps the first site.
  EXPECT_EQ(nearestCare(std::nan(""), 104).id, "calmette");
}

TEST(Directory, BulkListsAreTakenWholeOrNotAtAll) {
  // readBulk reads one item per line, trims spaces and CR, skips blank lines, and accepts either |
  // or a comma as the separator.
  const BulkSheet good = readBulk("ស្រោមទូរស័ព្ទ | 18\n\nនំ, 7.5");
  EXPECT_EQ(good.error, std::nullopt);
  EXPECT_THAT(good.rows, ElementsAre(BulkRow{"ស្រោមទូរស័ព្ទ", 18}, BulkRow{"នំ", 7.5}));

  const BulkSheet crlf = readBulk("  នំ|1\r\nកាហ្វេ , 2.25\r\n\r\n");
  EXPECT_THAT(crlf.rows, ElementsAre(BulkRow{"នំ", 1}, BulkRow{"កាហ្វេ", 2.25}));
  // Only the last separator counts.
  EXPECT_THAT(readBulk("នំ 1,5").rows, ElementsAre(BulkRow{"នំ 1", 5}));
  EXPECT_THAT(readBulk("នំ, ធំ | 3").rows, ElementsAre(BulkRow{"នំ, ធំ", 3}));

  // Each bad sheet yields an error code and no rows. item_khmer is for an item in Latin letters.
  // item_invalid is for a missing separator, an empty item or amount, or an amount that is not a
  // positive finite number. A sheet with no rows at all is also item_invalid.
  const std::vector<std::pair<std::string, std::string>> bad = {
      {"Phone case | 3", "item_khmer"},
      {"នំ | 2\nCake | 3", "item_khmer"},
      {"នំ 3", "item_invalid"},
      {"|នំ 3", "item_invalid"},
      {"នំ 3|", "item_invalid"},
      {"នំ | 0", "item_invalid"},
      {"នំ | -2", "item_invalid"},
      {"នំ | three", "item_invalid"},
      {"នំ | 3 4", "item_invalid"},
      {"នំ | inf", "item_invalid"},
      {"នំ | 1e999", "item_invalid"},
      {"នំ | nan", "item_invalid"},
      {" | 3", "item_invalid"},
      {"\n  \r\n\t\n", "item_invalid"},
      {"", "item_invalid"},
      // The first bad line decides, even when a later one is bad another way.
      {"នំ | x\nCake | 3", "item_invalid"},
      {"នំ | 2\nCake | 3\nនំ | x", "item_khmer"},
  };
  for (const auto& [text, code] : bad) {
    const BulkSheet sheet = readBulk(text);
    EXPECT_EQ(sheet.error, code) << text;
    EXPECT_TRUE(sheet.rows.empty()) << text;
  }

  // oneBulk reads one line without the Khmer check and accepts exponents and a leading plus; a
  // missing or non-numeric amount gives nullopt.
  EXPECT_EQ(oneBulk("Cake | 1e2"), (BulkRow{"Cake", 100}));
  EXPECT_EQ(oneBulk("Cake,+.5"), (BulkRow{"Cake", 0.5}));
  EXPECT_EQ(oneBulk("a,b"), std::nullopt);
  EXPECT_EQ(oneBulk(","), std::nullopt);
}

}  // namespace
}  // namespace vora
