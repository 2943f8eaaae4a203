/*
 * Converts bytes to and from z-base-32 text by moving bits through a small accumulator. Encoding
 * takes 8 bits in and emits 5 at a time. Decoding takes 5 in, emits 8 at a time, and refuses any
 * text that encoding could not have produced.
 */
#include "p2p/z32.h"

#include <array>

namespace vora::p2p {

std::string z32Encode(std::span<const uint8_t> bytes) {
  std::string out;
  // The output has ceil(8n/5) characters, so 32 bytes give (256 + 4) / 5 = 52.
  out.reserve((bytes.size() * 8 + 4) / 5);
  uint32_t acc = 0;
  int bits = 0;
  for (uint8_t b : bytes) {
    acc = (acc << 8) | b;
    bits += 8;
    while (bits >= 5) {
      bits -= 5;
      out.push_back(kZ32Alphabet[(acc >> bits) & 0x1f]);
    }
  }
  // Leftover bits move to the top of a last 5-bit group. With 32 bytes, 256 mod 5 leaves 1 bit,
  // which is shifted left by 4.
  if (bits > 0) out.push_back(kZ32Alphabet[(acc << (5 - bits)) & 0x1f]);
  return out;
}

std::optional<std::vector<uint8_t>> z32Decode(std::string_view text) {
  static const std::array<int8_t, 256> values = [] {
    std::array<int8_t, 256> v{};
    v.fill(-1);
    for (size_t i = 0; i < kZ32Alphabet.size(); ++i) {
      v[static_cast<uint8_t>(kZ32Alphabet[i])] = static_cast<int8_t>(i);
    }
    return v;
  }();
  // floor(5n/8) bytes. 54 characters give 33 bytes, whose canonical length is 53, so such text is
  // refused below.
  const size_t byteCount = text.size() * 5 / 8;
  // A canonical text has exactly as many characters as its bytes need.
  if ((byteCount * 8 + 4) / 5 != text.size()) return std::nullopt;
  std::vector<uint8_t> out;
  out.reserve(byteCount);
  uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    const int8_t v = values[static_cast<uint8_t>(c)];
    if (v < 0) return std::nullopt;
    acc = (acc << 5) | static_cast<uint32_t>(v);
    bits += 5;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<uint8_t>(acc >> bits));
    }
    // Only the bits not yet emitted are kept, so at the end `acc` holds exactly the fill bits.
    acc &= (1u << bits) - 1;
  }
  if (acc != 0) return std::nullopt;  // fill bits must be zero
  return out;
}

}  // namespace vora::p2p
