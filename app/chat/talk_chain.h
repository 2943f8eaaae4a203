// Hash-chained talk lines: the canonical form of a chat room's history, shared by the app and the
// service. Each line's proof is the SHA-256 of its body, and the body holds the previous proof.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/core/json_read.h"

namespace vora {

inline constexpr size_t kTalkNameMax = 24;   // UTF-16 code units
inline constexpr size_t kTalkWhoMax = 16;    // UTF-16 code units
inline constexpr size_t kTalkTextMax = 280;  // UTF-16 code units

struct TalkLine {
  int64_t seq = 0;    // 1 for the first line of a room
  std::string room;   // room id
  std::string kind;   // "text", "voice", "video" or "price"
  std::string name;   // shown sender name
  std::string who;    // pseudonymous sender tag, empty for lines written as a business
  std::string at;     // talkStamp text
  std::string text;   // message text, white space collapsed
  std::string prev;   // proof of the line before, empty for line 1
  std::string proof;  // 64 lower-case hex digits: SHA-256 of talkBody

  // {"seq", "room", "kind", "name", "who", "at", "text", "prev", "proof"} in that order.
  Json toJson() const;
  // A line, or nothing when `value` is not an object with a whole "seq" of 1 or more.
  // No proof check here: trust a line only after checksOut and the append rule.
  static std::optional<TalkLine> fromJson(const Json& value);
  // The stored proof matches the line's body and the kind is allowed.
  bool checksOut() const;

  bool operator==(const TalkLine&) const = default;
};

// Where a room's chain ends: its number of lines and the proof of the last one ("" when empty).
// Enough to append the next line without holding the chain.
struct TalkHead {
  int64_t count = 0;
  std::string proof;

  // The head after appending `line`.
  void advance(const TalkLine& line) {
    ++count;
    proof = line.proof;
  }
};

TalkHead talkHead(std::span<const TalkLine> chain);

// "vora-talk/2\nseq=…\nroom=…\nkind=…\nname=…\nwho=…\nat=…\ntext=…\nprev=…\n"
std::string talkBody(const TalkLine& line);
// SHA-256 of the UTF-8 body as 64 lower-case hex digits, whatever the line's stored proof says.
std::string talkProof(const TalkLine& line);
// UTC as "Y-MM-DDTHH:MM:SS.mmmZ" (year unpadded, microseconds dropped).
std::string talkStamp(Instant time);
// First 16 hex digits of SHA-256("vora-who/1\n" + identity + "\n"); "" for an empty identity.
std::string talkWho(std::string_view identity);

// The next line after `chain` (oldest first) for a new message. An unknown kind becomes "text";
// name, who and text are cleaned and cut to their limits.
TalkLine talkAppend(Instant time, std::string_view kind, std::string_view name,
                    std::span<const TalkLine> chain, std::string_view room, std::string_view text,
                    std::string_view who);
// The same from the chain's head alone.
TalkLine talkAppend(Instant time, std::string_view kind, std::string_view name,
                    const TalkHead& head, std::string_view room, std::string_view text,
                    std::string_view who);

// True when the lines, oldest first, form an intact chain from line 1 (also for no lines).
bool talkChecks(std::span<const TalkLine> lines);

// talkChecks one line at a time, for chains that grow: feed lines oldest first.
class TalkChecker {
 public:
  // Checks the next line; false from the first line that fails on.
  bool add(const TalkLine& line);
  bool ok() const { return ok_; }
  const TalkHead& head() const { return head_; }

 private:
  TalkHead head_;
  bool ok_ = true;
  std::string body_;  // scratch space for the line bodies
};

// Line breaks become spaces, both ends are trimmed; empty gives `fallback`; longer than `max`
// UTF-16 code units keeps the first `max` units. A cut that would split a surrogate pair ends
// before the pair, so the result may be one unit shorter and is always valid UTF-8.
std::string _clip(std::string_view value, size_t max, std::string_view fallback);
// The text form of a JSON value (absent or null as "null") with line breaks turned into spaces.
std::string _field(const Json* value);
// Exactly "text", "voice", "video" or "price".
bool _kindOk(std::string_view kind);

}  // namespace vora
