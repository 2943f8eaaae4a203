// Endpoint identity: an Ed25519 key pair made from a 32-byte seed.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "p2p/endpoint_addr.h"

namespace vora::p2p {

class SecretKey {
 public:
  using Seed = std::array<uint8_t, 32>;
  using Signature = std::array<uint8_t, 64>;

  static SecretKey fromSeed(const Seed& seed);
  // Nothing unless `bytes` is exactly 32 bytes long.
  static std::optional<SecretKey> fromBytes(std::span<const uint8_t> bytes);
  // A fresh random identity.
  static SecretKey generate();

  const Seed& seed() const { return seed_; }
  const PublicKey& publicKey() const { return publicKey_; }
  Signature sign(std::span<const uint8_t> message) const;

 private:
  SecretKey() = default;
  Seed seed_{};
  PublicKey publicKey_{};
};

bool verifySignature(const PublicKey& key, std::span<const uint8_t> message,
                     std::span<const uint8_t> signature);

}  // namespace vora::p2p
