/*
 * Tests the fixed market tables and the money helpers: the country and locale, 25 cities with
 * Phnom Penh first and default, payment rails and regular vehicles in their order, and the lookups
 * over them. It also covers rounding USD to cents, dollar and riel text, and the sale fee.
 */
#include <cmath>
#include <limits>
#include <regex>

#include <gtest/gtest.h>

#include "app/market/market_config.h"

namespace vora {
namespace {

TEST(MarketConfig, TablesInOrder) {
  const MarketConfig& m = marketConfig();
  EXPECT_EQ(m.countryCode, "KH");
  EXPECT_EQ(m.defaultLocale, "km");
  ASSERT_EQ(m.cities.size(), 25u);
  EXPECT_EQ(m.cities.front().id, "phnom_penh");
  EXPECT_EQ(m.cities.back().id, "tboung_khmum");
  EXPECT_DOUBLE_EQ(defaultCity().latitude, 11.5564);
  EXPECT_DOUBLE_EQ(defaultCity().longitude, 104.9282);

  std::vector<std::string_view> railIds;
  for (const PaymentRail& r : rails()) railIds.push_back(r.id);
  EXPECT_EQ(railIds, (std::vector<std::string_view>{"aba", "bakong", "acleda", "wingbank", "cash",
                                                     "visa", "mastercard", "discover", "unionpay",
                                                     "alipay"}));
  std::vector<std::string_view> vehicleIds;
  for (const VehicleOffer& v : regularVehicles()) vehicleIds.push_back(v.id);
  EXPECT_EQ(vehicleIds, (std::vector<std::string_view>{"motorcycle", "tuktuk", "bicycle",
                                                        "remorque", "car", "van6"}));
}

TEST(MarketConfig, CityLookup) {
  EXPECT_EQ(findCity("paris"), nullptr);
  EXPECT_EQ(findCity(""), nullptr);
  ASSERT_NE(findCity("kandal"), nullptr);
  // nameFor matches on the language part of a locale, so km_KH reads Khmer and en_US reads
  // English.
  EXPECT_EQ(city("kandal").nameFor("en"), "Kandal");
  EXPECT_EQ(city("kandal").nameFor("km"), "កណ្ដាល");
  EXPECT_EQ(city("kandal").nameFor("km_KH"), "កណ្ដាល");
  EXPECT_EQ(city("siem_reap").nameFor("en_US"), "Siem Reap");
  // An id outside the table never reads past it.
  EXPECT_EQ(city("paris").id, "phnom_penh");
}

TEST(MarketConfig, RailLookup) {
  // An unknown rail id gives the first rail, aba, while findRail gives null.
  EXPECT_EQ(railById("nowhere").id, "aba");
  EXPECT_EQ(railById("cash").id, "cash");
  EXPECT_EQ(railById("cash").kind, RailKind::cash);
  EXPECT_EQ(railById("cash").labelFor("km"), "សាច់ប្រាក់");
  EXPECT_EQ(railById("cash").labelFor("en"), "Cash");
  EXPECT_EQ(findRail("nowhere"), nullptr);
  EXPECT_EQ(railById("visa").kind, RailKind::stripe);
}

TEST(MarketConfig, KhqrRailsCarryBakongAccounts) {
  const std::regex bakong("^[A-Za-z0-9_.-]+@[A-Za-z0-9]+$");
  for (const PaymentRail& r : rails()) {
    // A KHQR rail needs a Bakong account that matches the pattern, is at most 32 characters long,
    // and has a bank name. Every other rail has neither.
    if (r.kind == RailKind::khqr) {
      EXPECT_TRUE(std::regex_match(r.merchantAccountId, bakong)) << r.id;
      EXPECT_LE(r.merchantAccountId.size(), 32u) << r.id;
      EXPECT_FALSE(r.bankName.empty()) << r.id;
    } else {
      EXPECT_TRUE(r.merchantAccountId.empty()) << r.id;
      EXPECT_TRUE(r.bankName.empty()) << r.id;
    }
  }
  EXPECT_EQ(railById("acleda").bankName, "ACLEDA Bank");
}

TEST(MarketConfig, ShownSalePrice) {
  struct Case {
    std::string_view id;
    double usd;
  } cases[] = {{"motorcycle", 900}, {"tuktuk", 2500}, {"bicycle", 80},
               {"remorque", 720},   {"car", 12000},   {"van6", 1200}};
  for (const auto& c : cases) {
    bool found = false;
    for (const VehicleOffer& v : regularVehicles())
      if (v.id == c.id) {
        found = true;
        EXPECT_DOUBLE_EQ(v.shownSalePriceUsd(), c.usd) << c.id;
      }
    // found makes sure an id missing from the table fails instead of passing with no check run.
    EXPECT_TRUE(found) << c.id;
  }
}

TEST(Money, ToCentsRoundsHalfAwayFromZero) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double usd;
    int64_t cents;
  } cases[] = {{0, 0},          {0.004, 0},      {0.005, 1},    {-0.005, -1},
               {0.125, 13},     {-0.125, -13},   {12.34, 1234}, {nan, 0},
               {1e300, std::numeric_limits<int64_t>::max()},
               {-1e300, std::numeric_limits<int64_t>::min()}};
  // Halves round away from zero, so 0.005 gives 1 and -0.125 gives -13. NaN gives 0, and values
  // beyond int64 stop at its ends.
  for (const auto& c : cases) EXPECT_EQ(toCents(c.usd), c.cents) << c.usd;
}

TEST(Money, Formats) {
  struct Case {
    double usd;
    const char* dollars;
    const char* riel;
  } cases[] = {
      {3.5, "$3.50", "៛14350"}, {0, "$0.00", "៛0"},         {2, "$2.00", "៛8200"},
      {1.25, "$1.25", "៛5125"}, {0.1, "$0.10", "៛410"},     {0.125, "$0.13", "៛513"},
      {-3.5, "$-3.50", "៛-14350"}, {-0.001, "$0.00", "៛-4"}, {1234567.891, "$1234567.89", "៛5061728353"},
  };
  // Riel is 4100 per dollar, rounded to a whole riel: 0.125 gives 512.5, which becomes 513, and
  // -0.001 gives -4.1, which becomes -4.
  for (const auto& c : cases) {
    EXPECT_EQ(moneyUsd(c.usd), c.dollars) << c.usd;
    EXPECT_EQ(moneyKhr(c.usd), c.riel) << c.usd;
  }
  // The ends of the range format without overflow.
  EXPECT_EQ(moneyUsd(-1e300), "$-92233720368547758.08");
}

TEST(Money, SaleFee) {
  struct Case {
    double sale;
    double fee;
  } cases[] = {{12.34, 0.62}, {0.1, 0.01}, {0.09, 0.0}, {0.3, 0.02}, {10, 0.5},
               {-3, 0},       {0, 0},      {std::numeric_limits<double>::quiet_NaN(), 0}};
  // The fee is 5 percent rounded to cents: 12.34 gives 0.617, which becomes 0.62, and 0.3 gives
  // 0.015, which becomes 0.02. Negative, zero and NaN sales pay no fee.
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(saleFeeUsd(c.sale), c.fee) << c.sale;
  // Dividing by 20 takes 5 percent of the largest cents value without overflowing.
  EXPECT_EQ(saleFeeCents(std::numeric_limits<int64_t>::max()),
            std::numeric_limits<int64_t>::max() / 20);
}

}  // namespace
}  // namespace vora
