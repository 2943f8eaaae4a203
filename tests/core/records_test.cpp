/*
 * Tests the jr JSON readers, the UTF-16 text helpers and the record types' fromJson and toJson.
 * They pin which inputs make fromJson return nothing, which defaults fill missing fields, how
 * numbers and text are normalised, and that toJson output reads back to an equal record.
 */
#include <gtest/gtest.h>

#include "app/core/json_read.h"
#include "app/core/records.h"
#include "app/core/text.h"

namespace vora {
namespace {

Json parse(const char* text) { return Json::parse(text); }

// Records with the endpoint "short" are rejected, so tests that expect acceptance use this longer
// endpoint.
const std::string kEndpoint(52, 'y');

// textForm writes any JSON kind as text, with 3.0 keeping its ".0" and both null and an absent key
// giving "null"; textOr falls back only on null, not on a number.
TEST(JsonRead, TextFormOfEveryKind) {
  Json j = parse(R"({"s":"x","i":3,"r":3.0,"f":0.1,"t":true,"n":null,"neg":-7,"big":1e21})");
  EXPECT_EQ(jr::textForm(j, "s"), "x");
  EXPECT_EQ(jr::textForm(j, "i"), "3");
  EXPECT_EQ(jr::textForm(j, "r"), "3.0");
  EXPECT_EQ(jr::textForm(j, "f"), "0.1");
  EXPECT_EQ(jr::textForm(j, "t"), "true");
  EXPECT_EQ(jr::textForm(j, "n"), "null");
  EXPECT_EQ(jr::textForm(j, "absent"), "null");
  EXPECT_EQ(jr::textForm(j, "neg"), "-7");
  EXPECT_EQ(jr::textOr(j, "n", "d"), "d");
  EXPECT_EQ(jr::textOr(j, "i", "d"), "3");
}

// whole cuts toward zero (7.9 to 7, -7.9 to -7), returns the default for the string "3" and clamps
// 1e300 to INT64_MAX; flag is true only for JSON true, not "true" or 1.
TEST(JsonRead, NumbersAndFlags) {
  Json j = parse(R"({"a":7.9,"b":-7.9,"c":"3","d":true,"e":"true","f":1,"g":1e300})");
  EXPECT_EQ(jr::whole(j, "a", 0), 7);
  EXPECT_EQ(jr::whole(j, "b", 0), -7);
  EXPECT_EQ(jr::whole(j, "c", 5), 5);
  EXPECT_EQ(jr::whole(j, "g", 0), INT64_MAX);
  EXPECT_TRUE(jr::flag(j, "d"));
  EXPECT_FALSE(jr::flag(j, "e"));
  EXPECT_FALSE(jr::flag(j, "f"));
  EXPECT_DOUBLE_EQ(jr::real(j, "a", 0), 7.9);
  EXPECT_DOUBLE_EQ(jr::real(j, "c", 2.5), 2.5);
}

// Offsets are applied and the output is always UTC with at least milliseconds, for example
// 10:20:30.5+07:00 becomes 03:20:30.500Z and 00:00:00-0130 becomes 01:30:00.000Z; microseconds are
// kept.
TEST(JsonRead, DateTimesRoundTripInUtc) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"2026-03-01T10:20:30Z", "2026-03-01T10:20:30.000Z"},
      {"2026-03-01T10:20:30.5+07:00", "2026-03-01T03:20:30.500Z"},
      {"2026-03-01T10:20:30.123456Z", "2026-03-01T10:20:30.123456Z"},
      {"2026-03-01 00:00:00-0130", "2026-03-01T01:30:00.000Z"},
      {"20260301T102030Z", "2026-03-01T10:20:30.000Z"},
  };
  for (const auto& c : cases) {
    auto t = jr::parseDateTime(c.in);
    ASSERT_TRUE(t) << c.in;
    EXPECT_EQ(jr::formatDateTime(*t), c.out) << c.in;
  }
  // Rejects empty text, month 13, February 30, hour 25 and trailing text after the zone.
  for (const char* bad : {"", "null", "2026-13-01T00:00:00Z", "2026-02-30", "yesterday",
                          "2026-03-01T10:20:30Zjunk", "2026-03-01T25:00:00Z"}) {
    EXPECT_FALSE(jr::parseDateTime(bad)) << bad;
  }
}

// Decoding requires the padding, so "AQIDBA" without "==" fails while an empty string decodes to
// no bytes.
TEST(JsonRead, Base64IsStrict) {
  EXPECT_EQ(jr::base64Encode({1, 2, 3, 4}), "AQIDBA==");
  EXPECT_EQ(*jr::base64Decode("AQIDBA=="), (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(*jr::base64Decode(""), Bytes{});
  EXPECT_FALSE(jr::base64Decode("AQIDBA"));
  EXPECT_FALSE(jr::base64Decode("@@@@"));
}

// 100000 open brackets are refused as too deep, yet brackets inside a string value do not count as
// nesting.
TEST(JsonRead, ParseRejectsGarbageAndDeepNesting) {
  EXPECT_FALSE(jr::parse("{"));
  EXPECT_FALSE(jr::parse("[1,]"));
  EXPECT_FALSE(jr::parse(std::string(100000, '[')));
  EXPECT_TRUE(jr::parse(R"({"a":"[[[["})"));
}

// The Khmer text is 7 UTF-16 units and the emoji 2; a prefix of 2 units stops before the emoji
// instead of splitting its surrogate pair, and trim also strips a no-break space.
TEST(Text, Utf16CountsAndCuts) {
  const std::string khmer = "ភ្នំពេញ";     // 7 code units
  const std::string emoji = "a\xF0\x9F\x98\x80" "b";  // a, U+1F600 (two units), b
  EXPECT_EQ(text::utf16Length(khmer), 7u);
  EXPECT_EQ(text::utf16Length(emoji), 4u);
  EXPECT_EQ(text::utf16Prefix(khmer, 3), "ភ្ន");
  EXPECT_EQ(text::utf16Prefix(emoji, 2), "a");  // never half a surrogate pair
  EXPECT_EQ(text::utf16Prefix(emoji, 3), "a\xF0\x9F\x98\x80");
  EXPECT_EQ(text::trim("\xC2\xA0 x y \t"), "x y");
}

TEST(Records, BookingGatesAndDefaults) {
  EXPECT_FALSE(Booking::fromJson(parse(R"({"kind":"food","amountUsd":2})")));
  EXPECT_FALSE(Booking::fromJson(parse(R"({"kind":"ride","amountUsd":"2"})")));
  EXPECT_FALSE(Booking::fromJson(parse("[]")));
  auto b = Booking::fromJson(parse(R"({"kind":"send","title":5,"amountUsd":2.5,"minutes":9.9})"));
  ASSERT_TRUE(b);
  EXPECT_EQ(b->kind, BookKind::send);
  EXPECT_EQ(b->title, "5");
  EXPECT_EQ(b->card, "zwhv-sq-2");
  EXPECT_EQ(b->meters, 0);
  EXPECT_EQ(b->minutes, 9);
  EXPECT_EQ(Booking::fromJson(b->toJson()), b);
}

// toJson writes keys in a fixed order, checked here for Booking and FareAsk.
TEST(Records, KeyOrderOfWriters) {
  Booking b;
  std::vector<std::string> keys;
  Json bj = b.toJson();
  for (const auto& [k, v] : bj.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"kind", "title", "amountUsd", "detail", "vehicleId",
                                            "meters", "minutes", "hours", "proof", "card"}));
  FareAsk a;
  keys.clear();
  Json aj = a.toJson();
  for (const auto& [k, v] : aj.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"key", "appUsd", "bids", "pending", "agreedUsd", "ended"}));
}

// Only a whole-number seq is read, so 3.0 gives 0; an absent id reads as "null", and an "at" that
// is not a date-time rejects the message.
TEST(Records, ChatMessageSeqOnlyFromWholeNumbers) {
  auto m3 = ChatMessage::fromJson(parse(R"({"at":"2026-01-01T00:00:00Z","seq":3})"));
  auto m30 = ChatMessage::fromJson(parse(R"({"at":"2026-01-01T00:00:00Z","seq":3.0})"));
  ASSERT_TRUE(m3 && m30);
  EXPECT_EQ(m3->seq, 3);
  EXPECT_EQ(m30->seq, 0);
  EXPECT_EQ(m3->kind, MessageKind::text);
  EXPECT_EQ(m3->id, "null");  // text form of an absent key
  EXPECT_FALSE(ChatMessage::fromJson(parse(R"({"at":"soon"})")));
  EXPECT_EQ(ChatMessage::fromJson(m3->toJson()), m3);
}

// A negative, fractional or absent seconds value rejects the call record; the name is trimmed and
// its newline becomes a space.
TEST(Records, CallRecordGates) {
  auto call = [&](const std::string& extra) {
    return CallRecord::fromJson(parse(
        (R"({"endpoint":")" + kEndpoint + R"(","way":"missed","at":"2026-01-01T00:00:00Z")" + extra + "}")
            .c_str()));
  };
  EXPECT_FALSE(call(R"(,"seconds":-1)"));
  EXPECT_FALSE(call(R"(,"seconds":1.0)"));
  EXPECT_FALSE(call(""));
  auto ok = call(R"(,"seconds":0,"name":"  a\nb  ")");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->name, "a b");
  EXPECT_EQ(ok->way, CallWay::missed);
  EXPECT_FALSE(CallRecord::fromJson(parse(R"({"endpoint":"short","way":"missed","seconds":0,"at":"2026-01-01T00:00:00Z"})")));
  EXPECT_EQ(CallRecord::fromJson(ok->toJson()), ok);
}

// An address of 4000 characters is accepted and 4001 rejected; the name is clipped to 24
// characters and each of "\r\n" becomes its own space.
TEST(Records, PhoneContactAddressLimitAndNameClip) {
  auto contact = [&](size_t addrLen, const std::string& name) {
    Json j{{"endpoint", kEndpoint}, {"addr", std::string(addrLen, 'A')}, {"name", name}};
    return PhoneContact::fromJson(j);
  };
  EXPECT_TRUE(contact(4000, "x"));
  EXPECT_FALSE(contact(4001, "x"));
  EXPECT_EQ(contact(0, std::string(30, 'n'))->name, std::string(24, 'n'));
  EXPECT_EQ(contact(0, "  ab\r\ncd  ")->name, "ab  cd");
}

// A numeric id becomes text, missing hours default to 8 and 21, 7.9 is cut to 7, and a null id
// rejects the listing.
TEST(Records, BusinessHoursAndIds) {
  auto b = BusinessListing::fromJson(parse(R"({"id":1,"name":"Shop"})"));
  ASSERT_TRUE(b);
  EXPECT_EQ(b->id, "1");
  EXPECT_EQ(b->openHour, 8);
  EXPECT_EQ(b->closeHour, 21);
  EXPECT_EQ(BusinessListing::fromJson(parse(R"({"id":"b","openHour":7.9})"))->openHour, 7);
  EXPECT_FALSE(BusinessListing::fromJson(parse(R"({"id":null})")));
  EXPECT_EQ(PlatformReport::fromJson(parse(R"({"id":7})"))->id, "7");
}

// An undecodable selfie rejects the profile, but an undecodable licence photo only leaves that
// photo empty, written back as null; copyWith sets the suspended flag and review and keeps the
// photos.
TEST(Records, DriverProfilePhotos) {
  Json ok = parse(R"({"selfie":"AQI=","idCard":"","licencePhoto":"!!"})");
  auto d = DriverProfile::fromJson(ok);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->selfie, (Bytes{1, 2}));
  EXPECT_FALSE(d->licencePhoto);
  EXPECT_EQ(d->review, "local");
  EXPECT_FALSE(DriverProfile::fromJson(parse(R"({"selfie":"not base64","idCard":""})")));
  EXPECT_TRUE(d->toJson()["licencePhoto"].is_null());
  auto s = d->copyWith(true, "suspended");
  EXPECT_TRUE(s.suspended);
  EXPECT_EQ(s.review, "suspended");
  EXPECT_EQ(s.selfie, d->selfie);
  EXPECT_EQ(DriverProfile::fromJson(s.toJson()), s);
}

// Bids that are not objects or lack a usd are skipped, and a text pending usd or agreedUsd leaves
// that field empty instead of rejecting the ask.
TEST(Records, FareAskSkipsBadBids) {
  auto a = FareAsk::fromJson(parse(R"({"key":"front","appUsd":3,"bids":["x",{"side":"d"},{"usd":2,"side":"c"}],"pending":{"usd":"1"},"agreedUsd":"2"})"));
  ASSERT_TRUE(a);
  ASSERT_EQ(a->bids.size(), 1u);
  EXPECT_EQ(a->bids[0], (FareBid{2, FareSide::customer}));
  EXPECT_FALSE(a->pending);
  EXPECT_FALSE(a->agreedUsd);
  EXPECT_EQ(FareAsk::fromJson(a->toJson()), a);
}

// The token is read from JSON but never written back by toJson.
TEST(Records, SessionNeverWritesToken) {
  auto s = Session::fromJson(parse(R"({"id":"u1","method":"email","token":"secret"})"));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->token, "secret");
  EXPECT_FALSE(s->toJson().contains("token"));
  EXPECT_FALSE(Session::fromJson(parse(R"({"id":null})")));
}

// An undecodable photo drops the whole item, while an empty photo is accepted; takeDown returns
// the item marked removed.
TEST(Records, ShopItemBadPhotoDropsRecord) {
  EXPECT_FALSE(ShopItem::fromJson(parse(R"({"usd":1,"photo":"%%%"})")));
  auto i = ShopItem::fromJson(parse(R"({"usd":1,"photo":""})"));
  ASSERT_TRUE(i);
  EXPECT_TRUE(i->takeDown().removed);
}

}  // namespace
}  // namespace vora
