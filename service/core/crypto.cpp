/*
 * Wraps libsodium for SHA-256, random bytes and numbers, hex and URL-safe Base64, plus a
 * constant-time compare and the Unix clock. The functions that draw randomness call ensureSodium
 * first, which starts the library once per process.
 */
#include "service/core/crypto.h"

#include <chrono>
#include <stdexcept>

#include <sodium.h>

namespace vora::service {

namespace {
struct SodiumInit {
  SodiumInit() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium failed to start");
  }
};
// A function-local static is built only once, even with concurrent callers; if sodium_init fails,
// the throw leaves it unbuilt, so the next call tries again.
void ensureSodium() { static SodiumInit once; }
}  // namespace

std::string hexOf(const uint8_t* data, size_t size) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    // The high nibble comes first, so the byte 0xA5 gives "a5".
    out.push_back(digits[data[i] >> 4]);
    out.push_back(digits[data[i] & 15]);
  }
  return out;
}

Digest sha256(const uint8_t* data, size_t size) {
  Digest d;
  crypto_hash_sha256(d.data(), data, size);
  return d;
}

Digest sha256(std::string_view data) {
  return sha256(reinterpret_cast<const uint8_t*>(data.data()), data.size());
}

std::string sha256Hex(std::string_view data) { return hexOf(sha256(data)); }

std::vector<uint8_t> randomBytes(size_t n) {
  ensureSodium();
  std::vector<uint8_t> out(n);
  randombytes_buf(out.data(), n);
  return out;
}

std::string randomText(size_t n) { return base64UrlEncode(randomBytes(n)); }

uint32_t randomBelow(uint32_t bound) {
  ensureSodium();
  return randombytes_uniform(bound);
}

std::string base64UrlEncode(const uint8_t* data, size_t size) {
  std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(out.data(), out.size(), data, size, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  // The encoded length counts a closing NUL, so the string is cut at the first NUL; three bytes
  // end as four characters.
  out.resize(std::char_traits<char>::length(out.c_str()));
  return out;
}

std::optional<std::vector<uint8_t>> base64UrlDecode(std::string_view text) {
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  // Room for the decoded bytes with some to spare; for example, 8 characters give a 9-byte buffer.
  std::vector<uint8_t> out(text.size() * 3 / 4 + 3);
  size_t len = 0;
  const char* end = nullptr;
  // end must reach the end of the text, so a character outside the URL-safe alphabet fails the
  // whole decode instead of ending it early.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end,
                        sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(len);
  return out;
}

bool sameSecret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

int64_t unixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace vora::service
