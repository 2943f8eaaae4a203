/*
 * Turns raw request bodies and room relay frames into typed requests, each returned as a Parsed
 * that holds either the value or an error code plus the field to blame. Bodies go through
 * object(), which reads an empty body as {} and otherwise uses parseUntrusted. That function runs
 * a bounds-counting SAX pass first and builds a JSON tree only if the pass completes. Small
 * helpers do the per-field checks. Each reader tests its fields in a fixed order, so the first
 * failing field is the one reported.
 */
#include "service/api/requests.h"

#include <cctype>
#include <cmath>
#include <vector>

namespace vora::service {

namespace {

// Only space, tab, CR and LF are stripped, from both ends; an all-whitespace input gives "".
std::string trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
  return std::string(s.substr(b, e - b));
}

// A required text field.
const std::string* text(const Json& obj, std::string_view key) {
  // The pointer refers into `obj`, so it is valid only while that object lives unchanged.
  const Json* v = jr::at(obj, key);
  return v && v->is_string() ? &v->get_ref<const std::string&>() : nullptr;
}

// An optional text field: absent or null reads as "", another kind fails.
std::optional<std::string> optionalText(const Json& obj, std::string_view key) {
  const Json* v = jr::at(obj, key);
  // Absent and null both give "", so callers cannot tell them from an explicit empty string.
  if (jr::isAbsentOrNull(v)) return std::string();
  if (!v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

// Checks only sequence structure: the lead byte fixes the length and each following byte must be
// 10xxxxxx. A stray continuation byte or a sequence cut off at the end fails.
bool validUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    // For example, 0xC3 >> 5 is 6, giving 2 bytes, and 0xE2 >> 4 is 14, giving 3.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

// Counts bytes that are not continuation bytes, so on valid UTF-8 "é" (C3 A9) counts as 1.
size_t codePoints(std::string_view s) {
  size_t n = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

std::optional<Json> object(std::string_view body) {
  // An empty body reads as {}, so required fields then fail with their own codes rather than
  // "json_invalid".
  if (body.empty()) return Json::object();
  auto j = parseUntrusted(body);
  if (!j || !j->is_object()) return std::nullopt;
  return j;
}

// Integer and float JSON numbers both pass; non-finite values are refused so callers can compare
// against range limits.
std::optional<double> finiteNumber(const Json& obj, std::string_view key) {
  const Json* v = jr::at(obj, key);
  if (!v || !v->is_number()) return std::nullopt;
  double d = v->get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

// Counts what a SAX pass meets and stops it at the first bound it passes.
class BoundsCheck {
 public:
  // Only a reference is kept, so the bounds must outlive the check, as they do inside
  // parseUntrusted.
  explicit BoundsCheck(const JsonBounds& b) : b_(b) {}

  // Each scalar counts toward the whole-text total and, inside an array, toward that array's
  // items. Returning false makes sax_parse stop at once.
  bool null() { return value(); }
  bool boolean(bool) { return value(); }
  bool number_integer(Json::number_integer_t) { return value(); }
  bool number_unsigned(Json::number_unsigned_t) { return value(); }
  bool number_float(Json::number_float_t, const std::string&) { return value(); }
  bool string(std::string&) { return value(); }
  bool binary(Json::binary_t&) { return value(); }
  // A container is first a value of its parent, then a new level. With depth 32, the 33rd nested
  // container fails.
  bool start_object(size_t) { return value() && open(false); }
  // Every key counts, duplicates included, so with the default bounds the 65th key of one object
  // ends the pass.
  bool key(std::string&) { return ++open_.back().count <= b_.members; }
  bool end_object() { return close(); }
  bool start_array(size_t) { return value() && open(true); }
  bool end_array() { return close(); }
  // Syntax errors also stop the pass, which makes parseUntrusted return nullopt.
  bool parse_error(size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  // One container still open: whether it is an array, and how many items or keys it has met.
  struct Open {
    bool array;
    size_t count;
  };
  bool value() {
    if (++values_ > b_.values) return false;
    // Object members are not counted here, since key() counts them; only array elements count
    // against `items`.
    return open_.empty() || !open_.back().array || ++open_.back().count <= b_.items;
  }
  bool open(bool array) {
    if (open_.size() >= b_.depth) return false;
    open_.push_back({array, 0});
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }

  const JsonBounds& b_;
  std::vector<Open> open_;
  // Counts every value in the text, containers included.
  size_t values_ = 0;
};

}  // namespace

// The text is read twice. The SAX pass builds nothing and stops early, so a tree is built only for
// text already within bounds.
std::optional<Json> parseUntrusted(std::string_view text, const JsonBounds& bounds) {
  BoundsCheck check(bounds);
  if (!Json::sax_parse(text.begin(), text.end(), &check)) return std::nullopt;
  // With exceptions off, a failed parse yields a discarded value instead of a throw, which keeps
  // the readers exception-free.
  Json j = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) return std::nullopt;
  return j;
}

Parsed<Json> parseBody(std::string_view body) {
  auto j = object(body);
  if (!j) return Parsed<Json>::fail("json_invalid");
  return Parsed<Json>::ok(std::move(*j));
}

bool emailLooksValid(std::string_view email) {
  if (email.size() < 3 || email.size() > 254) return false;
  size_t at = email.find('@');
  if (at == std::string_view::npos || at == 0 || email.find('@', at + 1) != std::string_view::npos)
    return false;
  std::string_view domain = email.substr(at + 1);
  size_t dot = domain.find('.');
  if (domain.empty() || dot == std::string_view::npos || dot == 0 || domain.back() == '.')
    return false;
  if (domain.find("..") != std::string_view::npos) return false;
  for (char c : email) {
    auto u = static_cast<unsigned char>(c);
    // Control bytes, space, DEL and the listed punctuation are refused. Bytes from 0x80 up pass
    // this loop but must form valid UTF-8.
    if (u <= 0x20 || u == 0x7f || c == ',' || c == ';' || c == '<' || c == '>' || c == '"' ||
        c == '(' || c == ')' || c == '[' || c == ']' || c == '\\')
      return false;
  }
  return validUtf8(email);
}

Parsed<EmailRequest> parseEmailRequest(std::string_view body) {
  using P = Parsed<EmailRequest>;
  auto j = object(body);
  if (!j) return P::fail("json_invalid");
  // Presence and type of all three fields are checked before any content, and a missing password
  // reports "password_short".
  const std::string* email = text(*j, "email");
  if (!email) return P::fail("email_invalid", "email");
  const std::string* password = text(*j, "password");
  if (!password) return P::fail("password_short", "password");
  auto name = optionalText(*j, "name");
  if (!name) return P::fail("field_invalid", "name");
  EmailRequest r;
  r.email = trim(*email);
  // Lower-cases ASCII only; other bytes are unchanged.
  for (char& c : r.email)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (!emailLooksValid(r.email)) return P::fail("email_invalid", "email");
  // The minimum counts code points and the maximum counts bytes: eight "é" pass the minimum though
  // they are 16 bytes. The password is not trimmed.
  if (!validUtf8(*password) || codePoints(*password) < kPasswordMin)
    return P::fail("password_short", "password");
  if (password->size() > kPasswordMax) return P::fail("password_long", "password");
  r.password = *password;
  r.name = trim(*name);
  // The 200-byte limit applies after trimming.
  if (!validUtf8(r.name) || r.name.size() > 200) return P::fail("field_invalid", "name");
  return P::ok(std::move(r));
}

namespace {
// Any non-digit is dropped without error: "+1 234 567 890" gives phone "1234567890" and handle
// "+1234567890".
Parsed<PhoneRequest> phone(const Json& j) {
  using P = Parsed<PhoneRequest>;
  const std::string* raw = text(j, "phone");
  if (!raw) return P::fail("phone_invalid", "phone");
  std::string t = trim(*raw);
  PhoneRequest r;
  for (char c : t)
    if (c >= '0' && c <= '9') r.phone.push_back(c);
  // Between 8 and 15 digits are needed, and the trimmed text may be at most 40 bytes, so extra
  // characters cannot pad it without limit.
  if (r.phone.size() < 8 || r.phone.size() > 15 || t.size() > 40) return P::fail("phone_invalid", "phone");
  r.handle = (!t.empty() && t[0] == '+' ? "+" : "") + r.phone;
  return P::ok(std::move(r));
}
}  // namespace

Parsed<PhoneRequest> parsePhoneStart(std::string_view body) {
  auto j = object(body);
  if (!j) return Parsed<PhoneRequest>::fail("json_invalid");
  return phone(*j);
}

Parsed<PhoneRequest> parsePhoneVerify(std::string_view body) {
  using P = Parsed<PhoneRequest>;
  auto j = object(body);
  if (!j) return P::fail("json_invalid");
  auto r = phone(*j);
  // A phone failure is passed back unchanged, keeping its own code and field.
  if (!r) return r;
  const std::string* code = text(*j, "code");
  if (!code) return P::fail("code_invalid", "code");
  r.value->code = trim(*code);
  // The code is kept as text after trimming; only its length, 4 to 12 bytes, is checked.
  if (r.value->code.size() < 4 || r.value->code.size() > 12) return P::fail("code_invalid", "code");
  return r;
}

Parsed<KeyChallengeRequest> parseKeyChallenge(std::string_view body) {
  using P = Parsed<KeyChallengeRequest>;
  auto j = object(body);
  if (!j) return P::fail("json_invalid");
  const std::string* key = text(*j, "publicKey");
  // Only the length, 1 to 64 bytes, is checked; the key's format is not examined here.
  if (!key || key->empty() || key->size() > 64) return P::fail("key_invalid", "publicKey");
  return P::ok({*key});
}

Parsed<KeyFinishRequest> parseKeyFinish(std::string_view body) {
  using P = Parsed<KeyFinishRequest>;
  auto j = object(body);
  if (!j) return P::fail("json_invalid");
  KeyFinishRequest r;
  const std::string* key = text(*j, "publicKey");
  if (!key || key->empty() || key->size() > 64) return P::fail("key_invalid", "publicKey");
  const std::string* challenge = text(*j, "challenge");
  if (!challenge || challenge->empty() || challenge->size() > 128)
    return P::fail("challenge_invalid", "challenge");
  const std::string* signature = text(*j, "signature");
  if (!signature || signature->empty() || signature->size() > 128)
    return P::fail("signature_invalid", "signature");
  auto name = optionalText(*j, "name");
  // Unlike the email request, this name is neither trimmed nor limited to 200 bytes.
  if (!name || name->size() > 1024 || !validUtf8(*name)) return P::fail("field_invalid", "name");
  r.publicKey = *key;
  r.challenge = *challenge;
  r.signature = *signature;
  r.name = *name;
  return P::ok(std::move(r));
}

namespace {
// A required non-empty text of at most `max` bytes.
bool need(const Json& j, std::string_view key, size_t max, std::string& out) {
  const std::string* v = text(j, key);
  if (!v || v->empty() || v->size() > max) return false;
  out = *v;
  return true;
}
}  // namespace

Parsed<PasskeyRegisterStart> parsePasskeyRegisterStart(std::string_view body) {
  using P = Parsed<PasskeyRegisterStart>;
  auto j = object(body);
  if (!j) return P::fail("json_invalid");
  auto name = optionalText(*j, "name");
  if (!name || name->size() > 1024 || !validUtf8(*name)) return P::fail("field_invalid", "name");
  return P::ok({*name});
}

Parsed<PasskeyRegisterFinish> parsePasskeyRegisterFinish(std::string_view body) {
  using P = Parsed<PasskeyRegisterFinish>;
  auto j = object(body);
  if (!j) return P::fail("json_invalid");
  PasskeyRegisterFinish r;
  // Limits are in bytes, and each failure names its own field.
  if (!need(*j, "challenge", 128, r.challenge)) return P::fail("challenge_invalid", "challenge");
  if (!need(*j, "clientDataJSON", 16384, r.clientDataJSON))
    return P::fail("field_invalid", "clientDataJSON");
  if (!need(*j, "attestationObject", 65536, r.attestationObject))
    return P::fail("field_invalid", "attestationObject");
  return P::ok(std::move(r));
}

Parsed<PasskeyLoginFinish> parsePasskeyLoginFinish(std::string_view body) {
  using P = Parsed<PasskeyLoginFinish>;
  auto j = object(body);
  if (!j) return P::fail("json_invalid");
  PasskeyLoginFinish r;
  if (!need(*j, "id", 1400, r.id)) return P::fail("field_invalid", "id");
  if (!need(*j, "challenge", 128, r.challenge)) return P::fail("challenge_invalid", "challenge");
  if (!need(*j, "clientDataJSON", 16384, r.clientDataJSON))
    return P::fail("field_invalid", "clientDataJSON");
  if (!need(*j, "authenticatorData", 16384, r.authenticatorData))
    return P::fail("field_invalid", "authenticatorData");
  if (!need(*j, "signature", 1024, r.signature)) return P::fail("field_invalid", "signature");
  return P::ok(std::move(r));
}

Parsed<ProviderStart> parseProviderStart(std::string_view body) {
  using P = Parsed<ProviderStart>;
  auto j = object(body);
  if (!j) return P::fail("json_invalid");
  ProviderStart r;
  if (!need(*j, "provider", 64, r.provider)) return P::fail("provider_unconfigured", "provider");
  return P::ok(std::move(r));
}

std::string LedgerLine::canonical() const {
  // Built from the fields alone, so two lines with equal fields give the same text whatever the
  // body's spacing or key order was.
  Json j = Json::object();
  j["id"] = id;
  j["kind"] = kind;
  j["from"] = from;
  j["to"] = to;
  j["cents"] = cents;
  j["feeCents"] = feeCents;
  j["tipCents"] = tipCents;
  j["memo"] = memo;
  return j.dump();
}

Parsed<LedgerLine> parseLedgerLine(std::string_view body) {
  using P = Parsed<LedgerLine>;
  // Length is checked before any parsing.
  if (body.size() > kLedgerBodyMax) return P::fail("json_invalid");
  auto j = object(body);
  if (!j) return P::fail("json_invalid");
  static const char* const keys[] = {"id", "kind", "from", "to", "cents", "feeCents", "tipCents",
                                     "memo"};
  // Unknown keys are refused by name; missing keys are caught by the field reads below.
  for (auto it = j->begin(); it != j->end(); ++it) {
    bool known = false;
    for (const char* k : keys) known = known || it.key() == k;
    if (!known) return P::fail("ledger_invalid", it.key());
  }
  LedgerLine l;
  // The minimum and maximum are in bytes: "to" may be empty while "id" and "from" need at least 1.
  auto textField = [&](const char* key, size_t min, size_t max, std::string& out) {
    const std::string* v = text(*j, key);
    if (!v || v->size() < min || v->size() > max || !validUtf8(*v)) return false;
    out = *v;
    return true;
  };
  auto cents = [&](const char* key, int64_t& out) {
    const Json* v = jr::at(*j, key);
    // Only JSON integers count, so 1.0 fails. Both branches keep amounts between 0 and 10^12
    // inclusive.
    if (!v || !v->is_number_integer()) return false;
    // Unsigned is tried first because a value above the int64 range would not fit get<int64_t>().
    if (v->is_number_unsigned()) {
      auto u = v->get<uint64_t>();
      if (u > 1'000'000'000'000ULL) return false;
      out = static_cast<int64_t>(u);
      return true;
    }
    auto s = v->get<int64_t>();
    if (s < 0 || s > 1'000'000'000'000LL) return false;
    out = s;
    return true;
  };
  if (!textField("id", 1, 128, l.id)) return P::fail("ledger_invalid", "id");
  // Only these five kinds are accepted, compared exactly.
  if (!textField("kind", 1, 16, l.kind) ||
      (l.kind != "ride" && l.kind != "rent" && l.kind != "send" && l.kind != "goods" &&
       l.kind != "cart"))
    return P::fail("ledger_invalid", "kind");
  if (!textField("from", 1, 128, l.from)) return P::fail("ledger_invalid", "from");
  if (!textField("to", 0, 512, l.to)) return P::fail("ledger_invalid", "to");
  if (!cents("cents", l.cents)) return P::fail("ledger_invalid", "cents");
  if (!cents("feeCents", l.feeCents)) return P::fail("ledger_invalid", "feeCents");
  if (!cents("tipCents", l.tipCents)) return P::fail("ledger_invalid", "tipCents");
  if (!textField("memo", 0, 4096, l.memo)) return P::fail("ledger_invalid", "memo");
  return P::ok(std::move(l));
}

Parsed<ReportRequest> parseReport(std::string_view body) {
  using P = Parsed<ReportRequest>;
  auto j = object(body);
  if (!j) return P::fail("json_invalid");
  ReportRequest r;
  const std::string* c = text(*j, "category");
  // Only these three categories are accepted, compared exactly.
  if (!c || (*c != "intoxication" && *c != "violence" && *c != "harassment"))
    return P::fail("category_invalid", "category");
  r.category = *c;
  const std::string* s = text(*j, "subjectId");
  if (!s) return P::fail("subject_invalid", "subjectId");
  // The trimmed id is both checked and stored.
  r.subjectId = trim(*s);
  if (!isSubjectId(r.subjectId)) return P::fail("subject_invalid", "subjectId");
  return P::ok(std::move(r));
}

// An empty id or one over 64 bytes fails before any character is looked at.
bool isSubjectId(std::string_view t) {
  if (t.empty() || t.size() > 64) return false;
  for (char c : t)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.' && c != ':')
      return false;
  return true;
}

// Only length and characters are checked; z32Decode also requires zero fill bits.
bool isEndpointText(std::string_view t) {
  static constexpr std::string_view alphabet = "ybndrfg8ejkmcpqxot1uwisza345h769";
  if (t.size() != 52) return false;
  for (char c : t)
    if (alphabet.find(c) == std::string_view::npos) return false;
  return true;
}

Parsed<PhoneHereRequest> parsePhoneHere(std::string_view body) {
  using P = Parsed<PhoneHereRequest>;
  auto j = object(body);
  if (!j) return P::fail("json_invalid");
  PhoneHereRequest r;
  const std::string* e = text(*j, "endpoint");
  if (!e || !isEndpointText(*e)) return P::fail("endpoint_invalid", "endpoint");
  r.endpoint = *e;
  const std::string* a = text(*j, "addr");
  // Here the address must be non-empty, unlike in the room "addr" frame.
  if (!a || a->empty() || a->size() > kAddrMax || !validUtf8(*a))
    return P::fail("addr_invalid", "addr");
  r.addr = *a;
  auto sig = optionalText(*j, "signature");
  // The signature may be absent; only its length, at most 200 bytes, is checked.
  if (!sig || sig->size() > 200) return P::fail("signature_invalid", "signature");
  r.signature = *sig;
  return P::ok(std::move(r));
}

Parsed<RouteRequest> parseRoute(std::string_view body) {
  using P = Parsed<RouteRequest>;
  auto j = object(body);
  if (!j) return P::fail("json_invalid");
  RouteRequest r;
  // One table, so each coordinate gets the same check and the failing key is named.
  struct Field {
    const char* key;
    double* out;
    double limit;
  } fields[] = {{"originLat", &r.originLat, 90},
                {"originLng", &r.originLng, 180},
                {"destLat", &r.destLat, 90},
                {"destLng", &r.destLng, 180}};
  for (auto& f : fields) {
    auto v = finiteNumber(*j, f.key);
    // Limits are inclusive: a latitude of 90.0 passes and 90.1 fails.
    if (!v || std::fabs(*v) > f.limit) return P::fail("coordinates_invalid", f.key);
    *f.out = *v;
  }
  const Json* mode = jr::at(*j, "mode");
  // An absent or null mode leaves `walk` false. Only "WALK" and "DRIVE" are accepted,
  // case-sensitive.
  if (!jr::isAbsentOrNull(mode)) {
    if (!mode->is_string()) return P::fail("mode_invalid", "mode");
    const auto& m = mode->get_ref<const std::string&>();
    if (m == "WALK") r.walk = true;
    else if (m != "DRIVE") return P::fail("mode_invalid", "mode");
  }
  return P::ok(r);
}

namespace {

bool guestIdOk(std::string_view g) {
  // Accepts 8 to 40 ASCII letters, digits, "_" or "-".
  if (g.size() < kGuestIdMin || g.size() > kGuestIdMax) return false;
  for (char c : g)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
          c == '-'))
      return false;
  return true;
}

// Latitude and longitude are written before radius and face are checked, so on failure the outputs
// may be partly set. The frame then fails as a whole.
bool readPlace(const Json& j, double& lat, double& lng, double& radius, std::string& face) {
  auto la = finiteNumber(j, "lat"), ln = finiteNumber(j, "lng");
  if (!la || !ln || std::fabs(*la) > 90 || std::fabs(*ln) > 180) return false;
  lat = *la;
  lng = *ln;
  // For example, 0.5 becomes 1 and 500 becomes 101. An absent or null radius leaves the caller's
  // value, 10 by default.
  if (auto r = finiteNumber(j, "radius")) radius = std::clamp(*r, 1.0, 101.0);
  else if (!jr::isAbsentOrNull(jr::at(j, "radius"))) return false;
  const Json* f = jr::at(j, "face");
  if (jr::isAbsentOrNull(f)) face = "anon";
  else if (f->is_string() && (*f == "anon" || *f == "name" || *f == "hide")) face = f->get<std::string>();
  else return false;
  return true;
}

}  // namespace

Parsed<RoomFrame> parseRoomFrame(std::string_view frameText) {
  using P = Parsed<RoomFrame>;
  // Frames use parseUntrusted directly, so empty text is invalid here rather than read as {}.
  auto j = parseUntrusted(frameText);
  if (!j || !j->is_object()) return P::fail("frame_invalid");
  const std::string* type = text(*j, "type");
  if (!type) return P::fail("frame_invalid", "type");
  RoomFrame f;
  f.type = *type;
  if (f.type == "join") {
    RoomJoin& r = f.join;
    const std::string* room = text(*j, "room");
    if (!room || room->empty() || room->size() > kRoomIdMax || !validUtf8(*room))
      return P::fail("frame_invalid", "room");
    r.room = *room;
    auto name = optionalText(*j, "name");
    if (!name || !validUtf8(*name) || name->size() > 1024) return P::fail("frame_invalid", "name");
    r.name = *name;
    auto token = optionalText(*j, "token");
    if (!token || token->size() > 256) return P::fail("frame_invalid", "token");
    r.token = *token;
    // Without a token the frame must carry a valid guest id; with a token, "guest" is not read.
    if (r.token.empty()) {
      const std::string* guest = text(*j, "guest");
      if (!guest || !guestIdOk(*guest)) return P::fail("frame_invalid", "guest");
      r.guest = *guest;
    }
    if (!readPlace(*j, r.lat, r.lng, r.radiusKm, r.face)) return P::fail("frame_invalid", "place");
    // `since` stays 0 unless present, and then it must be a strict whole number of at least 0.
    if (!jr::isAbsentOrNull(jr::at(*j, "since"))) {
      auto since = jr::strictWhole(*j, "since");
      if (!since || *since < 0) return P::fail("frame_invalid", "since");
      r.since = *since;
    }
  } else if (f.type == "say") {
    auto kind = optionalText(*j, "kind");
    const std::string* t = text(*j, "text");
    auto id = optionalText(*j, "id");
    if (!kind || kind->size() > 32) return P::fail("frame_invalid", "kind");
    if (!t || !validUtf8(*t) || t->size() > 8192) return P::fail("frame_invalid", "text");
    if (!id || id->size() > 128 || !validUtf8(*id)) return P::fail("frame_invalid", "id");
    auto as = optionalText(*j, "as");
    // "as" must be absent, null, "" or "business".
    if (!as || (!as->empty() && *as != "business")) return P::fail("frame_invalid", "as");
    f.asBusiness = *as == "business";
    // An empty kind becomes "text"; otherwise only its length, at most 32 bytes, is checked.
    f.kind = kind->empty() ? "text" : *kind;
    f.text = *t;
    f.id = *id;
  } else if (f.type == "swarm") {
    const std::string* frame = text(*j, "frame");
    // The swarm payload is kept as opaque text; it only has to be non-empty.
    if (!frame || frame->empty()) return P::fail("frame_invalid", "frame");
    f.frame = *frame;
  } else if (f.type == "addr") {
    const std::string* e = text(*j, "endpoint");
    const std::string* a = text(*j, "addr");
    if (!e || !isEndpointText(*e)) return P::fail("frame_invalid", "endpoint");
    // This address may be empty, but it must stay within kAddrMax bytes and be UTF-8.
    if (!a || a->size() > kAddrMax || !validUtf8(*a)) return P::fail("frame_invalid", "addr");
    f.endpoint = *e;
    f.addr = *a;
  } else if (f.type == "place") {
    if (!readPlace(*j, f.place.lat, f.place.lng, f.place.radiusKm, f.place.face))
      return P::fail("frame_invalid", "place");
  } else if (f.type == "history") {
    // Exactly one of the two, a whole number of at least 0.
    const bool before = jr::at(*j, "before") != nullptr;
    // Both keys present, or neither, fails.
    if (before == (jr::at(*j, "after") != nullptr)) return P::fail("frame_invalid", "history");
    auto at = jr::strictWhole(*j, before ? "before" : "after");
    if (!at || *at < 0) return P::fail("frame_invalid", before ? "before" : "after");
    f.history = {before, *at};
  } else {
    // Any other type string is refused.
    return P::fail("frame_invalid", "type");
  }
  return P::ok(std::move(f));
}

}  // namespace vora::service
