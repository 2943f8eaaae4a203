/*
 * Builds, hashes and checks talk lines. appendBody writes a line's fields after a version tag as
 * key=value lines ending with the previous proof. proofInto hashes that body with SHA-256 into 64
 * lower-case hex digits. talkAppend fills a new line from a chain head, with seq one past the
 * count and prev set to the head's proof, and then seals it with its proof. TalkChecker replays
 * the same rule line by line, keeping only the head and one reused scratch body.
 */
#include "app/chat/talk_chain.h"

#include <cstdio>
#include <cstring>
#include <limits>

#include <sodium.h>

#include "app/core/text.h"

namespace vora {
namespace {

// Two hex digits per digest byte: 64.
constexpr size_t kProofChars = crypto_hash_sha256_BYTES * 2;

void appendBody(std::string& out, const TalkLine& line) {
  // 24 bytes hold any int64 in decimal with its sign; snprintf's return gives the length written.
  char seq[24];
  int seqLen = std::snprintf(seq, sizeof seq, "%lld", static_cast<long long>(line.seq));
  // Every proof is computed over this exact byte layout, so changing any tag, order or separator
  // makes every stored line fail its check.
  out.append("vora-talk/2\nseq=").append(seq, static_cast<size_t>(seqLen));
  out.append("\nroom=").append(line.room);
  out.append("\nkind=").append(line.kind);
  out.append("\nname=").append(line.name);
  out.append("\nwho=").append(line.who);
  out.append("\nat=").append(line.at);
  out.append("\ntext=").append(line.text);
  out.append("\nprev=").append(line.prev);
  out.push_back('\n');
}

void hexInto(const unsigned char* bytes, size_t size, char* out) {
  // High nibble first, with lower-case digits.
  static constexpr char kDigits[] = "0123456789abcdef";
  for (size_t i = 0; i < size; ++i) {
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 0x0F];
  }
}

// Writes the 64 hex digits of the line's proof to `out`, using `body` as scratch space.
void proofInto(const TalkLine& line, std::string& body, char* out) {
  // appendBody only appends, so the scratch body is emptied first.
  body.clear();
  appendBody(body, line);
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(body.data()), body.size());
  hexInto(digest, sizeof digest, out);
}

bool proofMatches(const TalkLine& line, std::string& body) {
  // A proof of the wrong length fails before any hashing. The compare is exact, so upper-case hex
  // never matches.
  if (line.proof.size() != kProofChars) return false;
  char expected[kProofChars];
  proofInto(line, body, expected);
  return std::memcmp(expected, line.proof.data(), kProofChars) == 0;
}

}  // namespace

Json TalkLine::toJson() const {
  Json j = Json::object();
  j["seq"] = seq;
  j["room"] = room;
  j["kind"] = kind;
  j["name"] = name;
  j["who"] = who;
  j["at"] = at;
  j["text"] = text;
  j["prev"] = prev;
  j["proof"] = proof;
  return j;
}

std::optional<TalkLine> TalkLine::fromJson(const Json& value) {
  const Json* seq = jr::at(value, "seq");
  // seq must be a JSON integer; 2.0 or the string "2" gives nothing.
  if (!seq || !seq->is_number_integer()) return std::nullopt;
  int64_t n = 0;
  // Unsigned values above the int64 maximum are refused rather than wrapping to negative.
  if (seq->is_number_unsigned()) {
    auto u = seq->get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    n = static_cast<int64_t>(u);
  } else {
    n = seq->get<int64_t>();
  }
  // A seq of zero or less is refused.
  if (n < 1) return std::nullopt;
  TalkLine line;
  line.seq = n;
  // These fields take _field's text form, so an absent room or kind reads as "null" rather than
  // empty.
  line.room = _field(jr::at(value, "room"));
  line.kind = _field(jr::at(value, "kind"));
  line.name = _field(jr::at(value, "name"));
  const Json* who = jr::at(value, "who");
  // Only who maps absent or null to empty, so a line without who hashes with an empty who= value.
  line.who = jr::isAbsentOrNull(who) ? std::string() : _field(who);
  line.at = _field(jr::at(value, "at"));
  line.text = _field(jr::at(value, "text"));
  line.prev = _field(jr::at(value, "prev"));
  line.proof = _field(jr::at(value, "proof"));
  return line;
}

bool TalkLine::checksOut() const {
  std::string body;
  // _kindOk runs first, so a bad kind is refused without hashing.
  return _kindOk(kind) && proofMatches(*this, body);
}

TalkHead talkHead(std::span<const TalkLine> chain) {
  TalkHead head;
  head.count = static_cast<int64_t>(chain.size());
  if (!chain.empty()) head.proof = chain.back().proof;
  return head;
}

std::string talkBody(const TalkLine& line) {
  std::string body;
  appendBody(body, line);
  return body;
}

std::string talkProof(const TalkLine& line) {
  std::string body;
  std::string proof(kProofChars, '\0');
  proofInto(line, body, proof.data());
  return proof;
}

std::string talkStamp(Instant time) {
  using namespace std::chrono;
  // Flooring to days splits the instant into a date and the time since midnight. Flooring to
  // milliseconds drops finer parts: 1.2345 s past midnight prints as 00:00:01.234.
  auto days = floor<std::chrono::days>(time);
  year_month_day ymd{days};
  hh_mm_ss<milliseconds> clock{floor<milliseconds>(time - days)};
  char buf[48];
  std::snprintf(buf, sizeof buf, "%d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()),
                static_cast<int>(clock.subseconds().count()));
  return buf;
}

std::string talkWho(std::string_view identity) {
  if (identity.empty()) return {};
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  static constexpr std::string_view kTag = "vora-who/1\n";
  crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(kTag.data()),
                            kTag.size());
  crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(identity.data()),
                            identity.size());
  const unsigned char newline = '\n';
  crypto_hash_sha256_update(&state, &newline, 1);
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&state, digest);
  // Only the first 8 of the 32 digest bytes are kept.
  return text::hex(digest, 8);
}

TalkLine talkAppend(Instant time, std::string_view kind, std::string_view name,
                    std::span<const TalkLine> chain, std::string_view room, std::string_view text,
                    std::string_view who) {
  // The head is recomputed from the span on each call.
  return talkAppend(time, kind, name, talkHead(chain), room, text, who);
}

TalkLine talkAppend(Instant time, std::string_view kind, std::string_view name,
                    const TalkHead& head, std::string_view room, std::string_view text,
                    std::string_view who) {
  TalkLine line;
  // Example: a head with count 4 and proof P gives seq 5 with prev P.
  line.seq = head.count + 1;
  line.room = std::string(room);
  line.kind = _kindOk(kind) ? std::string(kind) : std::string("text");
  line.name = _clip(name, kTalkNameMax, "Guest");
  line.who = _clip(who, kTalkWhoMax, "");
  line.at = talkStamp(time);
  // Spaces are collapsed before _clip, so a run of white space counts once toward the 280-unit
  // limit.
  line.text = _clip(text::collapseSpaces(text), kTalkTextMax, "");
  line.prev = head.proof;
  // The proof is computed last, over the cleaned fields, so the stored fields are exactly what was
  // hashed.
  line.proof = talkProof(line);
  return line;
}

bool talkChecks(std::span<const TalkLine> lines) {
  if (!lines.empty() && lines.front().seq != 1) return false;
  TalkChecker checker;
  for (const TalkLine& line : lines) {
    if (!checker.add(line)) return false;
  }
  return true;
}

// The run may start at any line (a device that joined a long room late holds only its newest
// lines); line 1 has no previous proof. Its head's count is then the seq of the last line.
bool TalkChecker::add(const TalkLine& line) {
  // After one failure every later line fails as well.
  if (!ok_) return false;
  // The first line starts the run wherever it sits in the room's chain.
  const bool follows = head_.count == 0 ? line.seq >= 1 && (line.seq > 1 || line.prev.empty())
                                        : line.seq == head_.count + 1 && line.prev == head_.proof;
  ok_ = follows && _kindOk(line.kind) && proofMatches(line, body_);
  // The head moves only on success, so head() always describes the last line that passed.
  if (ok_) head_ = TalkHead{line.seq, line.proof};
  return ok_;
}

std::string _clip(std::string_view value, size_t max, std::string_view fallback) {
  std::string clean = text::trim(text::lineBreaksToSpaces(value));
  if (clean.empty()) return std::string(fallback);
  return text::utf16Length(clean) > max ? text::utf16Prefix(clean, max) : clean;
}

std::string _field(const Json* value) { return text::lineBreaksToSpaces(jr::textForm(value)); }

// The same four kinds that SwarmMessage::chat accepts.
bool _kindOk(std::string_view kind) {
  return kind == "text" || kind == "voice" || kind == "video" || kind == "price";
}

}  // namespace vora
