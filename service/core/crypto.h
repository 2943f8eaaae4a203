// Small crypto and encoding helpers over libsodium.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/store/store.h"

namespace vora::service {

std::string hexOf(const uint8_t* data, size_t size);
inline std::string hexOf(const Digest& d) { return hexOf(d.data(), d.size()); }
inline std::string hexOf(const std::vector<uint8_t>& v) { return hexOf(v.data(), v.size()); }

Digest sha256(std::string_view data);
Digest sha256(const uint8_t* data, size_t size);
std::string sha256Hex(std::string_view data);

std::vector<uint8_t> randomBytes(size_t n);
// `n` random bytes as base64url without padding.
std::string randomText(size_t n);
// A uniformly random number below `bound`.
uint32_t randomBelow(uint32_t bound);

std::string base64UrlEncode(const uint8_t* data, size_t size);
inline std::string base64UrlEncode(const std::vector<uint8_t>& v) {
  return base64UrlEncode(v.data(), v.size());
}
// base64url with or without "=" padding; nullopt on anything else.
std::optional<std::vector<uint8_t>> base64UrlDecode(std::string_view text);

// Constant-time comparison of two equally long texts; false for different lengths.
bool sameSecret(std::string_view a, std::string_view b);

int64_t unixNow();

}  // namespace vora::service
