// Hostile talk lines: JSON lines read, written back and checked as a chain, and raw bytes
// through the append rule's cleaning and cutting.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "app/chat/talk_chain.h"
#include "app/core/text.h"

using namespace vora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // Raw bytes (possibly not UTF-8) as name, who and text of a new line.
  TalkLine fresh = talkAppend(Instant{}, bytes.substr(0, 8), bytes, std::vector<TalkLine>{},
                              "front", bytes, bytes);
  if (!fresh.checksOut() || text::utf16Length(fresh.name) > kTalkNameMax ||
      text::utf16Length(fresh.who) > kTalkWhoMax || text::utf16Length(fresh.text) > kTalkTextMax) {
    std::abort();
  }
  if (text::validUtf8(bytes) && !text::validUtf8(fresh.text)) std::abort();

  auto json = jr::parse(bytes);
  if (!json) return 0;
  std::vector<TalkLine> lines;
  auto take = [&](const Json& v) {
    if (auto line = TalkLine::fromJson(v)) {
      // A line read from JSON writes back to the same line.
      auto again = TalkLine::fromJson(*jr::parse(line->toJson().dump()));
      if (!again || !(*again == *line)) std::abort();
      (void)line->checksOut();
      lines.push_back(std::move(*line));
    }
  };
  if (json->is_array()) {
    for (const Json& v : *json) take(v);
  } else {
    take(*json);
  }
  const bool whole = talkChecks(lines);
  TalkChecker checker;
  for (const TalkLine& line : lines) checker.add(line);
  if (checker.ok() != whole) std::abort();
  if (whole) {
    // An intact chain accepts its own next line.
    lines.push_back(talkAppend(Instant{}, "text", "x", lines, "front", "y", ""));
    if (!talkChecks(lines)) std::abort();
  }
  return 0;
}
