/*
 * Builds Ed25519 identities from 32-byte seeds with libsodium and verifies detached signatures. A
 * SecretKey stores only the seed and the public key. sign() rebuilds the 64-byte expanded secret
 * key each time and wipes it afterwards.
 */
#include "p2p/identity.h"

#include <algorithm>

#include <sodium.h>

namespace vora::p2p {

SecretKey SecretKey::fromSeed(const Seed& seed) {
  SecretKey k;
  k.seed_ = seed;
  std::array<uint8_t, crypto_sign_SECRETKEYBYTES> sk{};
  crypto_sign_seed_keypair(k.publicKey_.data(), sk.data(), seed.data());
  // Only the seed and public key are kept, so the expanded secret is wiped at once.
  sodium_memzero(sk.data(), sk.size());
  return k;
}

std::optional<SecretKey> SecretKey::fromBytes(std::span<const uint8_t> bytes) {
  if (bytes.size() != 32) return std::nullopt;
  Seed seed;
  std::copy(bytes.begin(), bytes.end(), seed.begin());
  return fromSeed(seed);
}

SecretKey SecretKey::generate() {
  Seed seed;
  randombytes_buf(seed.data(), seed.size());
  return fromSeed(seed);
}

SecretKey::Signature SecretKey::sign(std::span<const uint8_t> message) const {
  std::array<uint8_t, crypto_sign_SECRETKEYBYTES> sk{};
  std::array<uint8_t, crypto_sign_PUBLICKEYBYTES> pk{};
  // The public key output is not used here, since the stored publicKey_ already holds it. This
  // step only recovers the expanded secret key.
  crypto_sign_seed_keypair(pk.data(), sk.data(), seed_.data());
  Signature sig{};
  crypto_sign_detached(sig.data(), nullptr, message.data(), message.size(), sk.data());
  sodium_memzero(sk.data(), sk.size());
  return sig;
}

bool verifySignature(const PublicKey& key, std::span<const uint8_t> message,
                     std::span<const uint8_t> signature) {
  // A wrong-length signature is refused before the library reads its fixed 64 bytes.
  if (signature.size() != crypto_sign_BYTES) return false;
  return crypto_sign_verify_detached(signature.data(), message.data(), message.size(),
                                     key.data()) == 0;
}

}  // namespace vora::p2p
