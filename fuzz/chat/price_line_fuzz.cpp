// Hostile price lines: whatever parses is a sane line whose text form parses to the same words.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/chat/fare_rules.h"

using namespace vora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto line = PriceLine::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!line) return 0;
  if (!std::isfinite(line->usd) || line->usd < 0) std::abort();
  if (line->op != "ask" && line->op != "allow" && line->op != "end") std::abort();
  // The side word is the one the text named.
  const std::string_view sideWord = nameOf(line->side);
  if (std::string_view(reinterpret_cast<const char*>(data), size).find(sideWord) == std::string_view::npos) std::abort();
  if (line->op != "end" && !(line->usd > 0)) std::abort();
  const std::string text = line->encode();
  auto again = PriceLine::parse(text);
  // Amounts under half a cent write as 0.00, which only "end" accepts.
  if (again ? (again->op != line->op || again->side != line->side || again->encode() != text)
            : (line->op == "end" || line->usd >= 0.005)) {
    std::abort();
  }
  return 0;
}
