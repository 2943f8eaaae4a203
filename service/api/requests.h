// Reading of every JSON request body and room frame the service accepts. Pure and Qt-free; the
// readers never throw and name the first thing that is wrong.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/json_read.h"

namespace vora::service {

// A read value, or the error code (and the offending field, if any) to answer with.
template <class T>
struct Parsed {
  std::optional<T> value;
  std::string error;
  std::string field;

  static Parsed fail(std::string code, std::string field = {}) {
    Parsed p;
    p.error = std::move(code);
    p.field = std::move(field);
    return p;
  }
  static Parsed ok(T v) {
    Parsed p;
    p.value = std::move(v);
    return p;
  }
  explicit operator bool() const { return value.has_value(); }
};

// How much structure untrusted JSON text may have. An object's insert is a linear search over
// its keys, so members per object are kept small; the other bounds cap the tree's size and depth.
struct JsonBounds {
  size_t members = 64;    // per object
  size_t items = 1024;    // per array
  size_t values = 4096;   // in the whole text
  size_t depth = 32;
};

// Every untrusted JSON text the service reads goes through here: one streaming pass checks the
// bounds without building anything, and only text within them becomes a tree. nullopt for text
// that is not JSON or is beyond the bounds.
std::optional<Json> parseUntrusted(std::string_view text, const JsonBounds& bounds = {});

// The body as a JSON object ("json_invalid" otherwise). An empty body reads as {}.
Parsed<Json> parseBody(std::string_view body);

struct EmailRequest {
  std::string email;  // trimmed and lower-cased
  std::string password;
  std::string name;
};
// "email_invalid", "password_short" or "field_invalid".
Parsed<EmailRequest> parseEmailRequest(std::string_view body);
bool emailLooksValid(std::string_view email);
constexpr size_t kPasswordMin = 8;      // characters
constexpr size_t kPasswordMax = 1024;   // bytes

struct PhoneRequest {
  std::string phone;   // digits only
  std::string handle;  // as shown: "+" and the digits when the number had a "+"
  std::string code;    // trimmed; verify only
};
Parsed<PhoneRequest> parsePhoneStart(std::string_view body);
Parsed<PhoneRequest> parsePhoneVerify(std::string_view body);

struct KeyChallengeRequest {
  std::string publicKey;
};
struct KeyFinishRequest {
  std::string publicKey;
  std::string challenge;
  std::string signature;
  std::string name;
};
Parsed<KeyChallengeRequest> parseKeyChallenge(std::string_view body);
Parsed<KeyFinishRequest> parseKeyFinish(std::string_view body);

struct PasskeyRegisterStart {
  std::string name;
};
struct PasskeyRegisterFinish {
  std::string challenge;
  std::string clientDataJSON;
  std::string attestationObject;
};
struct PasskeyLoginFinish {
  std::string id;
  std::string challenge;
  std::string clientDataJSON;
  std::string authenticatorData;
  std::string signature;
};
Parsed<PasskeyRegisterStart> parsePasskeyRegisterStart(std::string_view body);
Parsed<PasskeyRegisterFinish> parsePasskeyRegisterFinish(std::string_view body);
Parsed<PasskeyLoginFinish> parsePasskeyLoginFinish(std::string_view body);

struct ProviderStart {
  std::string provider;
};
Parsed<ProviderStart> parseProviderStart(std::string_view body);

// One ledger line, exactly the eight keys, amounts as non-negative JSON integers.
struct LedgerLine {
  std::string id;
  std::string kind;
  std::string from;
  std::string to;
  int64_t cents = 0;
  int64_t feeCents = 0;
  int64_t tipCents = 0;
  std::string memo;

  // The canonical text that is stored and hashed: compact JSON in the key order above.
  std::string canonical() const;
};
// "ledger_invalid" with the offending field; "json_invalid" for a body that is not an object or
// is longer than any ledger line can be (refused before parsing, so the caller's thread never
// parses much).
Parsed<LedgerLine> parseLedgerLine(std::string_view body);
constexpr size_t kLedgerBodyMax = 16 * 1024;

struct ReportRequest {
  std::string category;
  std::string subjectId;
};
Parsed<ReportRequest> parseReport(std::string_view body);

struct PhoneHereRequest {
  std::string endpoint;
  std::string addr;
  std::string signature;  // optional: the endpoint key's proof that lets an account take it over
};
Parsed<PhoneHereRequest> parsePhoneHere(std::string_view body);
// A partner id as reports name it ("VORA-KH-2041", "p_moto"): 1 to 64 ASCII letters, digits
// and "-_.:".
bool isSubjectId(std::string_view text);
// 52 characters of the z-base-32 alphabet, lower case.
bool isEndpointText(std::string_view text);

struct RouteRequest {
  double originLat = 0, originLng = 0, destLat = 0, destLng = 0;
  bool walk = false;
};
// "coordinates_invalid" or "mode_invalid".
Parsed<RouteRequest> parseRoute(std::string_view body);

// Room relay frames from a member.
struct RoomJoin {
  std::string room;
  std::string name;
  std::string token;  // empty when joining as a guest
  std::string guest;
  double lat = 0, lng = 0;
  double radiusKm = 10;  // clamped to 1..101; 101 means everywhere
  std::string face;  // "anon", "name" or "hide"
  int64_t since = 0;  // the last line of the room's chain the member holds; 0 for none
};
struct RoomPlace {
  double lat = 0, lng = 0;
  double radiusKm = 10;  // clamped to 1..101; 101 means everywhere
  std::string face;
};
// A page of a room's chain: the lines before position `at` ("before"), or after it ("after").
struct RoomHistory {
  bool before = false;
  int64_t at = 0;
};
struct RoomFrame {
  std::string type;  // "join", "say", "swarm", "addr", "place", "history"
  RoomJoin join;
  RoomPlace place;
  RoomHistory history;
  std::string kind, text, id;  // say
  bool asBusiness = false;     // say with "as":"business": the line is the shop's
  std::string frame;           // swarm
  std::string endpoint, addr;  // addr
};
// "frame_invalid" for anything that is not one of the frames above in its shape.
Parsed<RoomFrame> parseRoomFrame(std::string_view text);
constexpr size_t kRoomIdMax = 128;
constexpr size_t kGuestIdMin = 8, kGuestIdMax = 40;
constexpr size_t kAddrMax = 4000;

}  // namespace vora::service
