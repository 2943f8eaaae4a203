/*
 * Tests the KHQR payment payload builder and the QrFactory that picks a payload for each rail. A
 * KHQR payload is a run of TLV objects: a two-digit id, a two-digit length, then the value. It
 * ends in object 63, a CRC-16 over everything before its four hex digits. The helpers objects and
 * objectMap split a payload back into objects, so each test can check one field. Times are fixed
 * at kCreated so payloads compare exactly, except where the test checks that generate reads the
 * clock.
 */
#include "app/pay/khqr.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vora {
namespace {

// A fixed creation time in Unix milliseconds, passed by generate so that payloads are repeatable.
constexpr int64_t kCreated = 1700000000000;
const KhqrMerchant kShop{"SHOPKH01", "Example Bank"};

// Top-level data objects of an ASCII payload, in order; fails the test on a malformed one.
std::vector<std::pair<std::string, std::string>> objects(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t i = 0;
  // Each object is a two-character id, a two-digit decimal length and that many bytes. The loop
  // stops rather than read past the end when fewer than four characters remain.
  while (i < text.size()) {
    EXPECT_LE(i + 4, text.size()) << text;
    if (i + 4 > text.size()) break;
    const size_t len = std::stoul(text.substr(i + 2, 2));
    EXPECT_LE(i + 4 + len, text.size()) << text;
    out.emplace_back(text.substr(i, 2), text.substr(i + 4, len));
    i += 4 + len;
  }
  return out;
}

// A later duplicate id overwrites an earlier one, and order is lost, so order checks use objects
// instead.
std::map<std::string, std::string> objectMap(const std::string& text) {
  std::map<std::string, std::string> out;
  for (auto& [id, value] : objects(text)) out[id] = value;
  return out;
}

// Defaults to the test merchant and a fixed bill, and always uses kCreated as the creation time.
std::string generate(std::string_view city, std::string_view purpose, std::string_view label,
                     double amount, const KhqrMerchant& merchant = kShop,
                     std::string_view bill = "VORA0101120000A1B2C3D4") {
  return Khqr::generate(merchant, bill, city, purpose, label, amount, kCreated);
}

// Read as TLV: 5404 3.50 is the amount and 6010 Phnom Penh is the city. Object 62 holds bill,
// label and note, and 99 holds the two times. "6304" is followed by the CRC.
TEST(Khqr, WorkedExampleComesOutExactly) {
  EXPECT_EQ(generate("Phnom Penh", "Table 4", "Morning Nom Banh Chok", 3.5),
            "00020101021229280008SHOPKH010212Example Bank52045812530384054043.505802KH5904VORA"
            "6010Phnom Penh62620122VORA0101120000A1B2C3D40321Morning Nom Banh Chok0807Table 4"
            "9934001317000000000000113170000090000063042753");
}

// CRC-16/CCITT-FALSE uses polynomial 0x1021 and starts at 0xFFFF with no reflection. "123456789"
// gives the standard check value 29B1, the empty string leaves FFFF, and results are uppercase
// hex.
TEST(Khqr, Crc16IsCcittFalse) {
  EXPECT_EQ(Khqr::crc16("123456789"), "29B1");
  EXPECT_EQ(Khqr::crc16(""), "FFFF");
  // Left-padded to four digits.
  EXPECT_EQ(Khqr::crc16(std::string("\x00\x00", 2)).size(), 4u);
  EXPECT_EQ(Khqr::crc16("A"), "B915");
}

// The CRC covers the payload up to and including "6304", its own id and length, and fills the last
// four characters.
TEST(Khqr, CrcCoversEverythingBeforeIt) {
  for (double amount : {0.01, 3.5, 1234.56}) {
    const std::string text = generate("Kampot", "note", "label", amount);
    ASSERT_GT(text.size(), 8u);
    EXPECT_EQ(text.substr(text.size() - 8, 4), "6304");
    EXPECT_EQ(Khqr::crc16(text.substr(0, text.size() - 4)), text.substr(text.size() - 4));
  }
}

// tlv writes the value's length in characters as two digits and cuts the value at 99 characters.
// ភ្នំ is four code points, hence 04. Each ក is three UTF-8 bytes, so 120 of them are cut to 99
// characters, or 297 bytes.
TEST(Khqr, TlvWritesLengthAndCapsAt99) {
  EXPECT_EQ(Khqr::tlv("59", "VORA"), "5904VORA");
  EXPECT_EQ(Khqr::tlv("62", ""), "6200");
  EXPECT_EQ(Khqr::tlv("00", std::string(99, 'a')), "0099" + std::string(99, 'a'));
  EXPECT_EQ(Khqr::tlv("00", std::string(150, 'b')), "0099" + std::string(99, 'b'));
  // Lengths count characters, and a cut never splits one.
  EXPECT_EQ(Khqr::tlv("60", "ភ្នំ"), "6004ភ្នំ");
  std::string khmer;
  for (int i = 0; i < 120; ++i) khmer += "ក";
  const std::string capped = Khqr::tlv("60", khmer);
  EXPECT_EQ(capped.substr(0, 4), "6099");
  EXPECT_EQ(capped.size(), 4u + 99 * 3);
}

// Object 54 is the amount times 100, rounded half away from zero, written with two decimals. For
// 0.125 that is 12.5 cents, so 0.13; for 0.015 it is exactly 1.5, so 0.02. 0.004 is still written,
// as 0.00.
TEST(Khqr, AmountRoundsHalfAwayToTwoDecimals) {
  const std::vector<std::pair<double, std::string>> cases = {
      {3.5, "3.50"}, {12, "12.00"}, {0.005, "0.01"}, {0.125, "0.13"}, {0.015, "0.02"},
      {1234567.891, "1234567.89"}, {0.004, "0.00"}};
  for (const auto& [amount, text] : cases) {
    EXPECT_EQ(objectMap(generate("Kep", "", "", amount))["54"], text) << amount;
  }
}

// Object 62 holds sub-object 01 for the bill, 03 for the label and 08 for the purpose, in that
// order. Purpose and label keep only printable ASCII, the purpose is then trimmed, and each value
// is cut to 25 characters. Empty sub-objects are left out, and an empty 62 is not written.
TEST(Khqr, AdditionalDataFiltersAndCaps) {
  struct Case {
    std::string purpose, label, bill;
    std::string expected62;  // "-" when object 62 must be absent
  };
  const std::vector<Case> cases = {
      // Khmer-only note: no purpose sub-object.
      {"តុលេខ ៤", "Shop", "B1", "0102B10304Shop"},
      // Spaces around ASCII words are trimmed; Khmer inside is dropped before trimming.
      {"  Table 4  ", "", "B1", "0102B10807Table 4"},
      {"តុ Table 4 ", "", "", "0807Table 4"},
      // Forty ASCII characters are cut to 25.
      {std::string(40, 'n'), "", "", "0825" + std::string(25, 'n')},
      {"", std::string(30, 'L'), std::string(30, '9'),
       "0125" + std::string(25, '9') + "0325" + std::string(25, 'L')},
      // Khmer-only label: no label sub-object; nothing at all: no object 62.
      {"", "ហាងបាយ", "B1", "0102B1"},
      {"ចំណាំ", "ហាងបាយ", "", "-"},
      // Control characters are not printable ASCII.
      {"\tA\nB\x7f", "", "", "0802AB"},
  };
  for (const auto& c : cases) {
    const auto obj = objectMap(generate("Kep", c.purpose, c.label, 1, kShop, c.bill));
    if (c.expected62 == "-") {
      EXPECT_EQ(obj.count("62"), 0u) << c.purpose << "/" << c.label;
    } else {
      EXPECT_EQ(obj.at("62"), c.expected62) << c.purpose << "/" << c.label;
    }
  }
}

// Objects must come in this fixed order, with the CRC object 63 last. With an empty bank name,
// object 29 holds only the account sub-object.
TEST(Khqr, ObjectOrderAndMerchantAccount) {
  const std::string text = generate("Banteay Meanchey", "", "", 2, {"SHOP@ABAA", ""});
  std::vector<std::string> ids;
  for (auto& [id, value] : objects(text)) ids.push_back(id);
  EXPECT_THAT(ids, ::testing::ElementsAre("00", "01", "29", "52", "53", "54", "58", "59", "60",
                                          "62", "99", "63"));
  const auto obj = objectMap(text);
  EXPECT_EQ(obj.at("29"), "0009SHOP@ABAA");  // no bank name: sub-object 00 only
  EXPECT_EQ(obj.at("60"), "Banteay Meanche");
  // The city is cut to 15 characters, so "Banteay Meanchey" loses its last letter. In the Khmer
  // case, seven Khmer code points, a space and "Phnom P" make the 15.
  EXPECT_EQ(obj.at("53"), "840");
  // The city is not filtered, only cut (its length counts characters, not bytes).
  EXPECT_THAT(generate("ភ្នំពេញ Phnom Penh", "", "", 2),
              ::testing::HasSubstr("6015ភ្នំពេញ Phnom P62"));
}

// Object 99 holds sub-object 00, the creation time in milliseconds, and 01, an expiry 900000 ms
// (fifteen minutes) later.
TEST(Khqr, ValidityWindowIsFifteenMinutes) {
  const auto a = objectMap(generate("Kep", "n", "l", 1));
  EXPECT_EQ(a.at("99"), "00131700000000000" "01131700000900000");
  const auto t = objects(a.at("99"));
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(std::stoll(t[1].second) - std::stoll(t[0].second), 900000);
}

// Only object 99 and the CRC depend on the time: everything before "9934" matches, and 7 ms later
// the CRC differs too.
TEST(Khqr, LaterPayloadDiffersOnlyInTimesAndCrc) {
  const std::string a = Khqr::generate(kShop, "B1", "Kep", "n", "l", 4.25, kCreated);
  const std::string b = Khqr::generate(kShop, "B1", "Kep", "n", "l", 4.25, kCreated + 7);
  const size_t times = a.find("9934");
  ASSERT_NE(times, std::string::npos);
  EXPECT_EQ(a.substr(0, times), b.substr(0, times));
  EXPECT_NE(a, b);
  EXPECT_NE(a.substr(a.size() - 4), b.substr(b.size() - 4));
}

// Without a time argument, generate reads the system clock, so the created stamp must lie between
// readings taken just before and after.
TEST(Khqr, CreationTimeIsNow) {
  using namespace std::chrono;
  const auto ms = [] {
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  };
  const int64_t before = ms();
  const std::string text = Khqr::generate(kShop, "B1", "Kep", "", "", 1);
  const int64_t after = ms();
  const auto times = objects(objectMap(text).at("99"));
  ASSERT_EQ(times.size(), 2u);
  const int64_t created = std::stoll(times[0].second);
  EXPECT_GE(created, before);
  EXPECT_LE(created, after);
}

// Builds a KHQR rail from an account id and a bank name.
QrRail khqrRail(std::string account, std::string bank = "ABA Bank") {
  return {RailKind::khqr, {std::move(account), std::move(bank)}};
}

// Returns the code of the QrException that build throws, or "no error" when it returns normally.
std::string buildError(double amount, const QrRail& rail) {
  try {
    QrFactory::build("Phnom Penh", "n", "VORA1", rail, "Label", amount);
  } catch (const QrException& e) {
    return e.code();
  }
  return "no error";
}

// Zero, negative, non-finite amounts and amounts as large as 1e307 fail as invalid_amount before
// the rail is looked at. A stripe rail without settings and a KHQR rail without an account fail
// with their own codes.
TEST(QrFactory, RefusesWhatCannotBePaid) {
  const QrRail good = khqrRail("vora@abaa");
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (double amount : {0.0, -1.0, -0.001, nan, inf, -inf, 1e307}) {
    EXPECT_EQ(buildError(amount, good), "invalid_amount") << amount;
  }
  EXPECT_EQ(buildError(5, {RailKind::stripe, {}}), "stripe_unconfigured");
  EXPECT_EQ(buildError(5, khqrRail("")), "failed");
  // The amount is checked first.
  EXPECT_EQ(buildError(0, {RailKind::stripe, {}}), "invalid_amount");
}

// For a KHQR rail, build yields exactly Khqr::generate's payload, with city, note, bill and label
// passed through.
TEST(QrFactory, BankRailBuildsKhqr) {
  const auto payload = QrFactory::build("Phnom Penh", "Table 4", "VORA0101120000A1B2C3D4",
                                        {RailKind::khqr, kShop}, "Morning Nom Banh Chok", 3.5,
                                        kCreated);
  EXPECT_EQ(payload.text, generate("Phnom Penh", "Table 4", "Morning Nom Banh Chok", 3.5));
  // A tiny positive amount is accepted and rounds up to a cent.
  const auto tiny = QrFactory::build("Kep", "", "VORA1", khqrRail("vora@abaa"), "", 0.005);
  EXPECT_EQ(objectMap(tiny.text).at("54"), "0.01");
}

// Generic and cash rails give pipe-separated text: a scheme name, KH, the bill, then USD with two
// decimals. Only the generic rail adds the note; the label is never written.
TEST(QrFactory, PlainPayloads) {
  const QrRail generic{RailKind::generic, {}};
  const QrRail cash{RailKind::cash, {}};
  EXPECT_EQ(QrFactory::build("Kep", "Table 4", "VORA1", generic, "L", 3.5).text,
            "VORA|KH|VORA1|USD3.50|Table 4");
  EXPECT_EQ(QrFactory::build("Kep", "Table 4", "VORA1", cash, "L", 12).text, "CASH|KH|VORA1|USD12.00");
  // The note goes in unchanged, Khmer and spaces included.
  EXPECT_EQ(QrFactory::build("Kep", " តុ ៤ ", "VORA1", generic, "L", 1).text,
            "VORA|KH|VORA1|USD1.00| តុ ៤ ");
  // Two decimals of the amount as it stands: 0.015 is slightly below a half cent in binary, so
  // it writes 0.01 here while the KHQR amount (100 times it, rounded) is 0.02.
  EXPECT_EQ(QrFactory::build("Kep", "", "O", cash, "", 0.015).text, "CASH|KH|O|USD0.01");
  // An exact half cent goes away from zero.
  EXPECT_EQ(QrFactory::build("Kep", "", "O", cash, "", 3.125).text, "CASH|KH|O|USD3.13");
}

}  // namespace
}  // namespace vora
