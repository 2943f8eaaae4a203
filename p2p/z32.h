// z-base-32: the text form of endpoint ids (52 characters for a 32-byte key).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vora::p2p {

inline constexpr std::string_view kZ32Alphabet = "ybndrfg8ejkmcpqxot1uwisza345h769";

// Reads the bytes as one bit string, most significant bit first, one character per 5 bits; a
// final group of fewer than 5 bits is filled with zero bits on the right. No padding.
std::string z32Encode(std::span<const uint8_t> bytes);

// The inverse of z32Encode for canonical text only: lower-case alphabet characters, a length
// that z32Encode produces, and zero fill bits. Anything else gives nothing.
std::optional<std::vector<uint8_t>> z32Decode(std::string_view text);

}  // namespace vora::p2p
