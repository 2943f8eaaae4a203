/*
 * Tests the readers that turn request bodies and WebSocket frames into typed values. Each reader
 * returns a result that tests true on success, holds the parsed value, and on failure gives an
 * error code and, for some readers, the offending field. Ledger lines must re-serialize to one
 * canonical text whatever their key order. Sign-in readers normalize emails, names and phone
 * numbers, and room frames clamp or refuse out-of-range values. The last test checks that size and
 * depth bounds stop oversized JSON before any reader sees its fields.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "service/api/requests.h"

namespace vora::service {
namespace {

// Keys appear in canonical order here, so canonical() of the parsed line must reproduce this exact
// text.
const char* kLine =
    R"({"id":"VORA1","kind":"cart","from":"u_1","to":"Kitchen","cents":400,"feeCents":20,"tipCents":100,"memo":""})";

TEST(LedgerLineReader, TakesTheLineAndWritesItCanonically) {
  auto p = parseLedgerLine(kLine);
  ASSERT_TRUE(p) << p.error << " " << p.field;
  EXPECT_EQ(p.value->cents, 400);
  EXPECT_EQ(p.value->canonical(), kLine);
  // Key order in the request does not matter; the canonical text is always the same.
  auto shuffled = parseLedgerLine(
      R"({"memo":"","tipCents":100,"feeCents":20,"cents":400,"to":"Kitchen","from":"u_1","kind":"cart","id":"VORA1"})");
  ASSERT_TRUE(shuffled);
  EXPECT_EQ(shuffled.value->canonical(), kLine);
}

// Each body breaks one rule and names the field expected in the error: a missing, empty or
// non-string id, an unknown kind, negative, fractional, 400.0 or quoted amounts, null or missing
// amounts, a value beyond 64 bits, a missing memo, and an extra key.
TEST(LedgerLineReader, RefusesEveryMalformedLine) {
  struct Case {
    const char* body;
    const char* field;
  } cases[] = {
      {R"({"kind":"cart","from":"u","to":"x","cents":1,"feeCents":0,"tipCents":0,"memo":""})", "id"},
      {R"({"id":"","kind":"cart","from":"u","to":"x","cents":1,"feeCents":0,"tipCents":0,"memo":""})", "id"},
      {R"({"id":7,"kind":"cart","from":"u","to":"x","cents":1,"feeCents":0,"tipCents":0,"memo":""})", "id"},
      {R"({"id":"a","kind":"boat","from":"u","to":"x","cents":1,"feeCents":0,"tipCents":0,"memo":""})", "kind"},
      {R"({"id":"a","kind":"cart","from":"u","to":"x","cents":-1,"feeCents":0,"tipCents":0,"memo":""})", "cents"},
      {R"({"id":"a","kind":"cart","from":"u","to":"x","cents":1.5,"feeCents":0,"tipCents":0,"memo":""})", "cents"},
      {R"({"id":"a","kind":"cart","from":"u","to":"x","cents":400.0,"feeCents":0,"tipCents":0,"memo":""})", "cents"},
      {R"({"id":"a","kind":"cart","from":"u","to":"x","cents":"400","feeCents":0,"tipCents":0,"memo":""})", "cents"},
      {R"({"id":"a","kind":"cart","from":"u","to":"x","cents":1,"feeCents":null,"tipCents":0,"memo":""})", "feeCents"},
      {R"({"id":"a","kind":"cart","from":"u","to":"x","cents":1,"feeCents":0,"memo":""})", "tipCents"},
      {R"({"id":"a","kind":"cart","from":"u","to":"x","cents":1,"feeCents":0,"tipCents":18446744073709551615,"memo":""})", "tipCents"},
      {R"({"id":"a","kind":"cart","from":"u","to":"x","cents":1,"feeCents":0,"tipCents":0})", "memo"},
      {R"({"id":"a","kind":"cart","from":"u","to":"x","cents":1,"feeCents":0,"tipCents":0,"memo":"","extra":1})", "extra"},
  };
  for (const auto& c : cases) {
    auto p = parseLedgerLine(c.body);
    EXPECT_FALSE(p) << c.body;
    EXPECT_EQ(p.error, "ledger_invalid") << c.body;
    EXPECT_EQ(p.field, c.field) << c.body;
  }
  // Text that is not a JSON object gets json_invalid rather than ledger_invalid.
  EXPECT_EQ(parseLedgerLine("[1,2]").error, "json_invalid");
  EXPECT_EQ(parseLedgerLine("{\"id\":").error, "json_invalid");
}

TEST(SignInReaders, EmailAndPhoneRules) {
  // The email is trimmed and lowercased, and the name is trimmed.
  auto ok = parseEmailRequest(R"({"email":"  Ann@Example.COM ","password":"12345678","name":" Ann "})");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok.value->email, "ann@example.com");
  EXPECT_EQ(ok.value->name, "Ann");
  EXPECT_EQ(parseEmailRequest(R"({"email":"ann","password":"12345678"})").error, "email_invalid");
  // Without a dot after the '@' the address is refused, and a non-string email gets the same code.
  EXPECT_EQ(parseEmailRequest(R"({"email":"a@b","password":"12345678"})").error, "email_invalid");
  EXPECT_EQ(parseEmailRequest(R"({"email":5,"password":"12345678"})").error, "email_invalid");
  // Seven ASCII characters fall short of the eight required.
  EXPECT_EQ(parseEmailRequest(R"({"email":"a@b.co","password":"1234567"})").error, "password_short");
  // Eight characters that take more than eight bytes are long enough.
  EXPECT_TRUE(parseEmailRequest(R"({"email":"a@b.co","password":"ពាក្យសម្ងាត"})"));
  EXPECT_EQ(parseEmailRequest(R"({"email":"a@b.co","password":"12345678","name":3})").error,
            "field_invalid");

  // Spaces are dropped and the '+' is kept only in handle; the code is trimmed.
  auto phone = parsePhoneVerify(R"({"phone":"+855 12 345 678","code":" 123456 "})");
  ASSERT_TRUE(phone);
  EXPECT_EQ(phone.value->phone, "85512345678");
  EXPECT_EQ(phone.value->handle, "+85512345678");
  EXPECT_EQ(phone.value->code, "123456");
  EXPECT_EQ(parsePhoneStart(R"({"phone":"1234567"})").error, "phone_invalid");
  // A two-digit code is refused.
  EXPECT_EQ(parsePhoneVerify(R"({"phone":"012345678","code":"12"})").error, "code_invalid");
}

TEST(RouteReader, CoordinatesAndMode) {
  auto ok = parseRoute(
      R"({"originLat":11.5564,"originLng":104.9282,"destLat":13.3633,"destLng":103.8564,"mode":"WALK"})");
  ASSERT_TRUE(ok);
  // Mode is read in upper case: WALK sets walk.
  EXPECT_TRUE(ok.value->walk);
  // Latitude above 90, longitude below -180, a quoted number and a missing coordinate all give
  // coordinates_invalid.
  const char* bad[] = {
      R"({"originLat":91,"originLng":104,"destLat":13,"destLng":103})",
      R"({"originLat":11,"originLng":-181,"destLat":13,"destLng":103})",
      R"({"originLat":"11","originLng":104,"destLat":13,"destLng":103})",
      R"({"originLat":11,"originLng":104,"destLat":13})",
  };
  for (const char* b : bad) EXPECT_EQ(parseRoute(b).error, "coordinates_invalid") << b;
  // A number beyond the double range does not even read as JSON.
  EXPECT_EQ(parseRoute(R"({"originLat":1e999,"originLng":104,"destLat":13,"destLng":103})").error,
            "json_invalid");
  EXPECT_EQ(parseRoute(R"({"originLat":11,"originLng":104,"destLat":13,"destLng":103,"mode":"FLY"})").error,
            "mode_invalid");
}

TEST(RoomFrameReader, FramesAndTheirFaults) {
  auto join = parseRoomFrame(
      R"({"type":"join","room":"front","name":"Ann","guest":"g0123abcd","lat":11.5,"lng":104.9,"radius":500,"face":"name"})");
  ASSERT_TRUE(join) << join.field;
  EXPECT_EQ(join.value->join.guest, "g0123abcd");
  // A radius of 500 is read back as 101.
  EXPECT_EQ(join.value->join.radiusKm, 101);  // clamped
  EXPECT_EQ(parseRoomFrame(R"({"type":"join","room":"front","guest":"abc","lat":1,"lng":1})").field, "guest");
  EXPECT_EQ(parseRoomFrame(R"({"type":"join","room":"","guest":"g0123abcd","lat":1,"lng":1})").field, "room");
  // A face value outside the accepted set is reported under the field "place".
  EXPECT_EQ(parseRoomFrame(R"({"type":"join","room":"r","guest":"g0123abcd","lat":1,"lng":1,"face":"shout"})").field, "place");
  EXPECT_EQ(parseRoomFrame(R"({"type":"say","text":5})").field, "text");
  EXPECT_EQ(parseRoomFrame(R"({"type":"addr","endpoint":"short","addr":"x"})").field, "endpoint");
  EXPECT_EQ(parseRoomFrame(R"({"type":"dance"})").field, "type");
  // Text that is not JSON gives an error code, not a field.
  EXPECT_EQ(parseRoomFrame("not json").error, "frame_invalid");
  EXPECT_TRUE(parseRoomFrame(R"({"type":"say","kind":"text","text":"hi","id":"s1"})"));
}

TEST(RoomFrameReader, SinceAndHistoryPositions) {
  const std::string join = R"({"type":"join","room":"r","guest":"g0123abcd","lat":1,"lng":1)";
  struct Case {
    std::string text;
    std::string field;  // empty when the frame reads
    bool before = false;
    // For history frames, before is true when the "before" key was given, and at is the position
    // from either key.
    int64_t at = 0;     // the join's since, or the page's position
  } cases[] = {
      {join + "}", "", false, 0},
      {join + R"(,"since":null})", "", false, 0},
      {join + R"(,"since":42})", "", false, 42},
      {join + R"(,"since":-1})", "since"},
      {join + R"(,"since":4.5})", "since"},
      {join + R"(,"since":"42"})", "since"},
      {R"({"type":"history","before":17})", "", true, 17},
      {R"({"type":"history","after":0})", "", false, 0},
      {R"({"type":"history"})", "history"},
      {R"({"type":"history","before":1,"after":2})", "history"},
      {R"({"type":"history","after":-3})", "after"},
      {R"({"type":"history","before":2.0})", "before"},
      {R"({"type":"history","before":"2"})", "before"},
  };
  for (const auto& c : cases) {
    auto f = parseRoomFrame(c.text);
    EXPECT_EQ(f.field, c.field) << c.text;
    // Value checks run only for frames expected to read and that did read.
    if (!c.field.empty() || !f) continue;
    if (f.value->type == "join") {
      EXPECT_EQ(f.value->join.since, c.at) << c.text;
    } else {
      EXPECT_EQ(f.value->history.before, c.before) << c.text;
      EXPECT_EQ(f.value->history.at, c.at) << c.text;
    }
  }
}

// An object of `n` distinct keys, "k0":0 ... (about 1 MB for 100,000 keys).
std::string manyKeys(size_t n, std::string_view head = "") {
  std::string text = "{" + std::string(head);
  for (size_t i = 0; i < n; ++i) {
    // A comma separates each key from the previous one and from a non-empty head. manyKeys(2) is
    // {"k0":0,"k1":0}.
    if (i > 0 || !head.empty()) text += ',';
    text += "\"k" + std::to_string(i) + "\":0";
  }
  return text + "}";
}

TEST(UntrustedJson, RefusesTextBeyondItsBoundsBeforeBuildingIt) {
  // The cases show 64 keys and 32 levels of nesting read, while 65 keys, 33 levels and 1025 array
  // items do not.
  const std::string deep = std::string(33, '[') + std::string(33, ']');
  std::string items1025 = "[0";
  for (int i = 1; i < 1025; ++i) items1025 += ",0";
  items1025 += "]";
  // The total also counts nested arrays: 64 × 64 numbers plus 64 arrays make 4160 values, refused
  // even though each array alone reads.
  std::string values = "[";  // 64 arrays of 64 numbers: every array within bounds, 4160 values
  for (int a = 0; a < 64; ++a) {
    values += a ? ",[0" : "[0";
    for (int i = 1; i < 64; ++i) values += ",0";
    values += "]";
  }
  values += "]";
  struct Case {
    std::string text;
    bool reads;
  } cases[] = {
      {manyKeys(64), true},
      {manyKeys(65), false},
      {manyKeys(100'000), false},
      {std::string(32, '[') + std::string(32, ']'), true},
      {deep, false},
      {items1025, false},
      {values, false},
      {"{\"a\":[" + manyKeys(65) + "]}", false},  // the bound holds at every level
      {"{\"a\":1} trailing", false},
      {"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(parseUntrusted(c.text).has_value(), c.reads) << c.text.substr(0, 80);

  // Every reader of bodies and frames goes through the bounds.
  const std::string huge = manyKeys(100'000, R"("type":"say","kind":"text","text":"hi","id":"s1")");
  EXPECT_EQ(parseRoomFrame(huge).error, "frame_invalid");
  EXPECT_EQ(parseBody(huge).error, "json_invalid");
  EXPECT_EQ(parseEmailRequest(manyKeys(100'000, R"("email":"a@b.co","password":"correct horse")")).error,
            "json_invalid");
  // kLine without its braces becomes the head, so a valid ledger line is followed by 100,000 extra
  // keys.
  EXPECT_EQ(parseLedgerLine(manyKeys(100'000, std::string(kLine).substr(1, std::strlen(kLine) - 2))).error,
            "json_invalid");
  // A ledger body longer than any line can be is refused unread, whatever it holds.
  EXPECT_EQ(parseLedgerLine(std::string(kLedgerBodyMax + 1, ' ') + kLine).error, "json_invalid");
  EXPECT_TRUE(parseLedgerLine(std::string(100, ' ') + kLine));
}

}  // namespace
}  // namespace vora::service
