// Number texts, parsing of typed numbers, contact search and the directory answer reader.
#include <gtest/gtest.h>

#include <array>

#include "app/phone/phone_numbers.h"

namespace vora {
namespace {

const std::string kA = "ybndrfg8ejkmcpqxot1uwisza345h769ybndrfg8ejkmcpqxot1u";  // 52 characters
const std::string kB = std::string(52, 'y');

TEST(PhoneNumbers, Z32EncodesKeysAsFiftyTwoAlphabetCharacters) {
  std::array<uint8_t, 32> zeros{};
  EXPECT_EQ(z32Encode(zeros), std::string(52, 'y'));
  std::array<uint8_t, 32> key{};
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i * 37 + 11);
  std::string text = z32Encode(key);
  EXPECT_EQ(text.size(), 52u);
  EXPECT_TRUE(isPhoneEndpoint(text));
  // The last character holds only the lowest bit of the last byte, then four zero bits.
  std::array<uint8_t, 32> low{};
  low[31] = 1;
  EXPECT_EQ(z32Encode(low).back(), p2p::kZ32Alphabet[16]);
  low[31] = 0xFE;
  EXPECT_EQ(z32Encode(low).back(), 'y');
  EXPECT_EQ(z32Encode(std::span<const uint8_t>()), "");
}

TEST(PhoneNumbers, ParseTakesTheFourWrittenForms) {
  struct Case {
    std::string text;
    std::optional<PhoneAddress> want;
  };
  const std::string addr = "AbC+/=";
  const std::vector<Case> cases = {
      {"vora1 " + kA + " " + addr, PhoneAddress{kA, addr, ""}},
      {"  " + kA + "\t" + addr + " more words", PhoneAddress{kA, addr, ""}},
      {"vora1 " + kA, PhoneAddress{kA, "", ""}},
      {kA, PhoneAddress{kA, "", ""}},
      {"vora1", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"VORA1 " + kA, std::nullopt},                      // not the prefix: taken as the endpoint
      {"vora1 " + kA.substr(0, 51), std::nullopt},        // 51 characters
      {kA + "y", std::nullopt},                           // 53 characters
      {"Y" + kA.substr(1), std::nullopt},                 // upper case
      {"vora1 " + kA + " " + std::string(4001, 'A'), std::nullopt},
      {"vora1 " + kA + " " + std::string(4000, 'A'), PhoneAddress{kA, std::string(4000, 'A'), ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(PhoneAddress::parse(c.text), c.want) << c.text.substr(0, 80);
}

TEST(PhoneNumbers, CardShortAndClockForms) {
  EXPECT_EQ(phoneCard("", ""), "");
  EXPECT_EQ(phoneCard("QUJD", ""), "");
  EXPECT_EQ(phoneCard("", kA), "vora1 " + kA);
  EXPECT_EQ(phoneCard("QUJD", kA), "vora1 " + kA + " QUJD");
  EXPECT_EQ(PhoneAddress::parse(phoneCard("QUJD", kA)), (PhoneAddress{kA, "QUJD", ""}));

  EXPECT_EQ(phoneShort("12345678901"), "12345678901");
  EXPECT_EQ(phoneShort("123456789012"), "1234\u20269012");
  EXPECT_EQ(phoneShort(kA), "ybnd\u2026ot1u");

  EXPECT_EQ(phoneClock(0), "00:00");
  EXPECT_EQ(phoneClock(-5), "00:00");
  EXPECT_EQ(phoneClock(59), "00:59");
  EXPECT_EQ(phoneClock(125), "02:05");
  EXPECT_EQ(phoneClock(6000), "100:00");
}

TEST(PhoneNumbers, HitsByEndpointWholeNameOrPartOfName) {
  PhoneContact dara{kA, "x", "Dara Sok"};
  PhoneContact d{kB, "x", "D"};
  EXPECT_TRUE(phoneHit(dara, kA));
  EXPECT_TRUE(phoneHit(dara, "  dara sok "));
  EXPECT_TRUE(phoneHit(dara, "ra"));    // two letters: part of the name
  EXPECT_FALSE(phoneHit(dara, "a"));    // one letter: only a whole name
  EXPECT_TRUE(phoneHit(d, "d"));
  EXPECT_TRUE(phoneHit(d, "D"));
  EXPECT_FALSE(phoneHit(dara, ""));
  EXPECT_FALSE(phoneHit(dara, "   "));
  EXPECT_FALSE(phoneHit(dara, "sokha"));
}

TEST(PhoneNumbers, DirectoryAnswerKeepsOnlyUsableMatchesInOrder) {
  Json answer = Json::parse(R"([
    {"endpoint": ")" + kA + R"(", "addr": "QQ==", "name": "  Sok\r\nDara and a name that is far too long  "},
    {"endpoint": ")" + kB + R"(", "addr": ""},
    {"endpoint": "short", "addr": "QQ=="},
    "not an object",
    {"endpoint": ")" + kB + R"(", "addr": "Qg==", "name": null}
  ])");
  auto found = phoneMatches(answer);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0], (PhoneAddress{kA, "QQ==", "Sok  Dara and a name tha"}));
  EXPECT_EQ(found[1], (PhoneAddress{kB, "Qg==", ""}));
  EXPECT_TRUE(phoneMatches(Json::object()).empty());
  Json tooLong = Json::array({Json{{"endpoint", kA}, {"addr", std::string(4001, 'A')}}});
  EXPECT_TRUE(phoneMatches(tooLong).empty());
}

TEST(PhoneNumbers, LookupPrefersTheFullNumberThenContactsThenTheDirectory) {
  std::vector<PhoneContact> contacts = {{kB, "", "Dara"}, {kA, "QQ==", "Dara Sok"}, {kB, "Qg==", "Bopha"}};
  // A full number with an address is dialled as it is.
  auto full = phoneLookup(contacts, "vora1 " + kA + " Zg==");
  EXPECT_EQ(full.found, (std::vector<PhoneAddress>{{kA, "Zg==", ""}}));
  EXPECT_FALSE(full.ask);
  // A bare endpoint finds the saved contact with that endpoint.
  auto bare = phoneLookup(contacts, kA);
  EXPECT_EQ(bare.found, (std::vector<PhoneAddress>{{kA, "QQ==", "Dara Sok"}}));
  // A name gives every contact with an address that hits, never one without an address.
  auto named = phoneLookup(contacts, "dara");
  EXPECT_EQ(named.found, (std::vector<PhoneAddress>{{kA, "QQ==", "Dara Sok"}}));
  // An endpoint nobody saved with an address goes to the directory under that endpoint.
  std::vector<PhoneContact> noAddr = {{kB, "", "Dara"}};
  auto unknown = phoneLookup(noAddr, "vora1 " + kB);
  EXPECT_TRUE(unknown.found.empty());
  EXPECT_EQ(unknown.ask, kB);
  // Nothing local: the trimmed text goes to the directory.
  auto other = phoneLookup(contacts, "  sokha ");
  EXPECT_EQ(other.ask, "sokha");
  // A full number whose address is too long is searched as plain text.
  std::string tooLong = "vora1 " + kA + " " + std::string(4001, 'A');
  EXPECT_EQ(phoneLookup(contacts, tooLong).ask, tooLong);
  auto blank = phoneLookup(contacts, "  ");
  EXPECT_TRUE(blank.found.empty());
  EXPECT_FALSE(blank.ask);
}

}  // namespace
}  // namespace vora
