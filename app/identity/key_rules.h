// Device key: Ed25519 key pair per installation, its text forms and its proof signature.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vora {

// Base64url without padding.
std::string encodeKey(const unsigned char* data, size_t size);
template <size_t N>
std::string encodeKey(const std::array<unsigned char, N>& bytes) {
  return encodeKey(bytes.data(), N);
}
inline std::string encodeKey(const std::vector<unsigned char>& bytes) {
  return encodeKey(bytes.data(), bytes.size());
}
// Pads with "=" to a multiple of four and decodes base64url; nothing on invalid text.
std::optional<std::vector<unsigned char>> decodeKey(std::string_view text);

// Line breaks become spaces, trimmed, at most 80 UTF-16 code units.
std::string normalizeKeyName(std::string_view name);

using PublicKey = std::array<unsigned char, 32>;
using Seed = std::array<unsigned char, 32>;

// "key:" + lower-case hex of the public key (68 characters).
std::string keyAccountId(const PublicKey& publicKey);
// The first 8 hex digits of the public key.
std::string keyHandle(const PublicKey& publicKey);

// "vora-key/1\n" + first + "\n" + publicKeyText + "\n" + second + "\n"
std::string keyProofMessage(std::string_view first, std::string_view second,
                            std::string_view publicKeyText);

// Verifies a key-text signature over the proof message for a key-text public key.
bool verifyKeyProof(std::string_view publicKeyText, std::string_view signatureText,
                    std::string_view first, std::string_view second);

// A seed as decoded from key text, taken only when it is exactly 32 bytes.
std::optional<Seed> seedFromKeyText(std::string_view text);
std::optional<Seed> seedFromBytes(const std::vector<unsigned char>& bytes);

class DeviceKey {
 public:
  static DeviceKey generate();
  static DeviceKey fromSeed(const Seed& seed);

  const Seed& seed() const { return seed_; }
  const PublicKey& publicKey() const { return publicKey_; }
  std::string publicKeyEncoded() const { return encodeKey(publicKey_); }
  std::string handle() const { return keyHandle(publicKey_); }
  std::string accountId() const { return keyAccountId(publicKey_); }

  // Ed25519 signature (pure, RFC 8032) of the proof message, as key text (86 characters).
  std::string signProof(std::string_view first, std::string_view second) const;

  bool operator==(const DeviceKey&) const = default;

 private:
  DeviceKey() = default;
  Seed seed_{};
  PublicKey publicKey_{};
};

}  // namespace vora
