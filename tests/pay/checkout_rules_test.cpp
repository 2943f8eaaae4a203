// Order ids, the ledger line and tip rules.
#include <chrono>
#include <cmath>
#include <limits>
#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "app/market/cart.h"
#include "app/pay/ledger_line.h"
#include "app/pay/order_id.h"
#include "app/pay/tips.h"

namespace vora {
namespace {

using namespace std::chrono;

// Builds a UTC time point at microsecond precision from calendar fields; sys_days keeps the leap
// day and dates before 1970 exact.
sys_time<microseconds> at(int y, unsigned mo, unsigned d, int h, int mi, int s, int us = 0) {
  return sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s} +
         microseconds{us};
}

// orderIdAt writes "VORA", then the UTC month, day, hour, minute and second as two digits each.
// Then come eight uppercase hex digits of the random value, zero-padded, so 0xabc becomes
// 00000ABC. The year is not written.
TEST(OrderId, WritesUtcTimeAndEightHexDigits) {
  struct Case {
    sys_time<microseconds> time;
    uint32_t random;
    const char* id;
  };
  // The 1969 case is -1.5 s from the epoch; cutting toward zero would give 23:59:59, so seconds
  // must be floored to give 58.
  const Case cases[] = {
      {at(2024, 3, 14, 9, 15, 30), 0xA1B2C3D4u, "VORA0314091530A1B2C3D4"},
      {at(1970, 1, 1, 0, 0, 0), 0, "VORA010100000000000000"},
      // seconds are cut, never rounded up
      {at(2025, 12, 31, 23, 59, 59, 999999), 0xFFFFFFFFu, "VORA1231235959FFFFFFFF"},
      {at(2028, 2, 29, 7, 5, 3), 0xabcu, "VORA022907050300000ABC"},
      {at(1969, 12, 31, 23, 59, 58, 500000), 0x10u, "VORA123123595800000010"},  // before 1970
  };
  for (const Case& c : cases) {
    // orderIdAt takes a system_clock time point, so the microsecond fixture is cast to that
    // clock's duration.
    EXPECT_EQ(orderIdAt(time_point_cast<system_clock::duration>(c.time), c.random), c.id);
  }
}

TEST(OrderId, NewIdsCarryTheTimeAndFreshRandomDigits) {
  // "VORA", ten time digits and eight hex digits make 22 characters.
  const std::regex shape("VORA[0-9]{10}[0-9A-F]{8}");
  std::set<std::string> randomParts;
  std::set<char> digitsSeen[8];
  for (int i = 0; i < 200; ++i) {
    // The ids built just before and after bracket newOrderId, so its time part must equal one of
    // them even if a second boundary passes during the call.
    const std::string before = orderIdAt(system_clock::now(), 0);
    const std::string id = newOrderId();
    const std::string after = orderIdAt(system_clock::now(), 0);
    ASSERT_EQ(id.size(), kOrderIdLength);
    ASSERT_TRUE(std::regex_match(id, shape)) << id;
    const std::string time = id.substr(0, 14);
    EXPECT_TRUE(time == before.substr(0, 14) || time == after.substr(0, 14)) << id;
    const std::string random = id.substr(14);
    randomParts.insert(random);
    for (int d = 0; d < 8; ++d) digitsSeen[d].insert(random[d]);
  }
  // 200 draws of 32 bits repeat with a chance of about 5 in a million.
  EXPECT_EQ(randomParts.size(), 200u);
  // Across 200 draws, each of the eight hex positions must show more than four distinct digits.
  for (const auto& seen : digitsSeen) EXPECT_GT(seen.size(), 4u);  // no stuck digit
}

// With a booking, the label argument is ignored. Amounts become integer cents: a sale of 10
// becomes 1000, a fee of 0.5 becomes 50 and a tip of 2 becomes 200. The eight keys must appear in
// exactly this order.
TEST(LedgerLine, HasExactlyTheEightKeysInOrderWithWholeAmounts) {
  Booking ride;
  ride.kind = BookKind::ride;
  ride.title = "Ride to Kep";
  ride.detail = "Tuktuk, 2 seats";
  PaidOrder order{&ride, "acct_1", "ignored", 10, 0.5, 2};
  const Json j = ledgerLine("VORA0314091530A1B2C3D4", order).toJson();
  EXPECT_EQ(j.dump(),
            R"({"id":"VORA0314091530A1B2C3D4","kind":"ride","from":"acct_1","to":"Ride to Kep",)"
            R"("cents":1000,"feeCents":50,"tipCents":200,"memo":"Tuktuk, 2 seats"})");
  // The amounts must be JSON integers, not floating numbers.
  for (const char* key : {"cents", "feeCents", "tipCents"}) EXPECT_TRUE(j[key].is_number_integer());
}

// Without a booking, the kind is cart and the payee is the trimmed label, or "vora" when it is
// empty. With a booking, the kind comes from BookKind and the payee is the trimmed title, "vora"
// if blank. The memo is the detail.
TEST(LedgerLine, PayeeKindAndMemo) {
  Booking rental;
  rental.kind = BookKind::rent;
  rental.title = "  Scooter rental \n";
  rental.detail = "self-drive, 2 days";
  Booking untitled;
  untitled.kind = BookKind::goods;
  untitled.title = " \t ";
  struct Case {
    const Booking* booking;
    std::string_view label;
    const char* kind;
    const char* to;
    const char* memo;
  };
  const Case cases[] = {
      {nullptr, "Morning Nom Banh Chok", "cart", "Morning Nom Banh Chok", ""},
      {nullptr, "  Vora ", "cart", "Vora", ""},
      {nullptr, "", "cart", "vora", ""},
      {&rental, "Morning Nom Banh Chok", "rent", "Scooter rental", "self-drive, 2 days"},
      {&untitled, "Morning Nom Banh Chok", "goods", "vora", ""},  // the title, not the label
  };
  for (const Case& c : cases) {
    LedgerLine line = ledgerLine("VORA1", PaidOrder{c.booking, "g1", c.label, 1, 0.05, 0});
    EXPECT_EQ(line.kind, c.kind) << c.label;
    EXPECT_EQ(line.to, c.to) << c.label;
    EXPECT_EQ(line.memo, c.memo) << c.label;
    EXPECT_EQ(line.from, "g1");
    EXPECT_EQ(line.id, "VORA1");
  }
}

TEST(LedgerLine, AmountsRoundHalfAwayAndAddUpToTheCheckoutTotal) {
  struct Case {
    double sale, fee, tip;
    int64_t cents, feeCents, tipCents;
  };
  const Case cases[] = {
      {4.0, 0.2, 1.0, 400, 20, 100},
      {0.125, 0.01, 0.5, 13, 1, 50},   // 12.5 cents rounds up
      {1.005, 0.05, 0, 100, 5, 0},     // 1.005 x 100 is just below 100.5
      {7.3, 0.37, 0.015, 730, 37, 2},  // 0.015 x 100 is exactly 1.5
      {4.35, 0.285, 5, 435, 28, 500},  // 434.99999999999994 and 28.499999999999996
  };
  for (const Case& c : cases) {
    LedgerLine line = ledgerLine("VORA1", PaidOrder{nullptr, "g1", "Vora", c.sale, c.fee, c.tip});
    EXPECT_EQ(line.cents, c.cents) << c.sale;
    EXPECT_EQ(line.feeCents, c.feeCents) << c.fee;
    EXPECT_EQ(line.tipCents, c.tipCents) << c.tip;
    EXPECT_EQ(line.cents + line.feeCents + line.tipCents, totalCents(c.sale, c.fee, c.tip));
  }
}

// tipFromText accepts only digits with at most one dot and at least one digit. Signs, exponents,
// spaces, commas, inf and nan all give 0.
TEST(Tips, OtherAmountText) {
  struct Case {
    const char* text;
    double usd;
  };
  const Case cases[] = {
      {"2.5", 2.5}, {"12", 12},  {".5", 0.5}, {"3.", 3},     {"00.50", 0.5}, {"0.015", 0.015},
      {"", 0},      {".", 0},    {"1.2.3", 0}, {"abc", 0},   {"-2", 0},      {"1e3", 0},
      {" 2", 0},    {"2,5", 0},  {"inf", 0},  {"nan", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(tipFromText(c.text), c.usd) << '"' << c.text << '"';
  // A 401-digit number overflows a double and must give 0, not infinity.
  EXPECT_EQ(tipFromText("1" + std::string(400, '0')), 0);  // beyond a double: not a number
}

// kTipChoicesUsd has five chips, the first 0, the second 0.5 and the last 5. A tip 0.0009 away
// from 0.5 still picks that chip, but 0.001 away picks none.
TEST(Tips, ChosenChip) {
  auto chosen = [](double tip) {
    std::string out;
    for (double choice : kTipChoicesUsd) out += isChosenTip(tip, choice) ? '1' : '0';
    return out;
  };
  EXPECT_EQ(chosen(0), "10000");
  EXPECT_EQ(chosen(0.5), "01000");
  EXPECT_EQ(chosen(0.5009), "01000");
  EXPECT_EQ(chosen(0.501), "00000");
  EXPECT_EQ(chosen(2.5), "00000");
  EXPECT_EQ(chosen(5), "00001");
}

}  // namespace
}  // namespace vora
