// Endpoint addresses arrive from other devices and the directory: decoding any bytes or text
// must fail cleanly or give an address that encodes back to exactly those bytes.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "p2p/endpoint_addr.h"
#include "p2p/z32.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using vora::p2p::EndpointAddr;
  const std::span<const uint8_t> bytes(data, size);
  if (auto addr = EndpointAddr::decode(bytes)) {
    const auto again = addr->encode();
    if (again.size() != size || !std::equal(again.begin(), again.end(), data)) std::abort();
    if (EndpointAddr::fromText(addr->toText()) != addr) std::abort();
  }
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto addr = EndpointAddr::fromText(text)) {
    if (EndpointAddr::decode(addr->encode()) != addr) std::abort();
  }
  if (auto key = vora::p2p::z32Decode(text)) {
    if (vora::p2p::z32Encode(*key) != text) std::abort();
  }
  return 0;
}
