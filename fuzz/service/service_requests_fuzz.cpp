// Every JSON request body and room frame reader of the service on arbitrary bytes: none may
// crash, an accepted ledger line must read back to the same canonical text, and the bounded
// parse must take exactly the JSON texts whose trees lie within its bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <string_view>

#include "service/api/requests.h"

using namespace vora::service;

namespace {

struct Shape {
  size_t members = 0, items = 0, values = 0, depth = 0;
};

void measure(const vora::Json& j, size_t level, Shape& s) {
  ++s.values;
  if (j.is_object() || j.is_array()) {
    s.depth = std::max(s.depth, level + 1);
    (j.is_object() ? s.members : s.items) = std::max(j.is_object() ? s.members : s.items, j.size());
    for (const auto& v : j) measure(v, level + 1, s);
  }
}

// Small bounds, so that the fuzzer reaches every one of them.
void checkBounds(std::string_view text) {
  const JsonBounds bounds{3, 4, 12, 3};
  auto bounded = parseUntrusted(text, bounds);
  // The unbounded parse is what the bounds guard against; it only checks short texts.
  if (text.size() > 16 * 1024) return;
  vora::Json full = vora::Json::parse(text.begin(), text.end(), nullptr, false);
  if (full.is_discarded()) {
    if (bounded) std::abort();
    return;
  }
  Shape s;
  measure(full, 0, s);
  // Duplicate keys collapse in the tree but count in the text, so a refusal is only checked
  // against trees that could not have lost keys.
  const bool within = s.members <= bounds.members && s.items <= bounds.items &&
                      s.values <= bounds.values && s.depth <= bounds.depth;
  if (bounded && (!within || *bounded != full)) std::abort();
  if (!bounded && within && text.find("\":") == std::string_view::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  parseBody(body);
  parseEmailRequest(body);
  parsePhoneStart(body);
  parsePhoneVerify(body);
  parseKeyChallenge(body);
  parseKeyFinish(body);
  parsePasskeyRegisterStart(body);
  parsePasskeyRegisterFinish(body);
  parsePasskeyLoginFinish(body);
  parseProviderStart(body);
  parseReport(body);
  parsePhoneHere(body);
  parseRoute(body);
  parseRoomFrame(body);
  checkBounds(body);
  auto line = parseLedgerLine(body);
  if (line) {
    std::string canonical = line.value->canonical();
    auto again = parseLedgerLine(canonical);
    if (!again || again.value->canonical() != canonical) std::abort();
  }
  return 0;
}
