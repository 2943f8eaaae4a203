// Every JSON request body and room frame reader of the service on arbitrary bytes: none may
// crash, and an accepted ledger line must read back to the same canonical text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "service/api/requests.h"

using namespace vora::service;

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
  auto line = parseLedgerLine(body);
  if (line) {
    std::string canonical = line.value->canonical();
    auto again = parseLedgerLine(canonical);
    if (!again || again.value->canonical() != canonical) std::abort();
  }
  return 0;
}
