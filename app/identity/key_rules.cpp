/*
 * Turns Ed25519 device keys into text and uses them to prove possession. encodeKey and decodeKey
 * convert between bytes and unpadded base64url. keyProofMessage builds the text that is signed,
 * and signProof and verifyKeyProof sign it and check it with libsodium. DeviceKey stores only the
 * 32-byte seed and the public key; signProof derives the secret key again from the seed each time
 * and wipes it afterwards. The functions that draw randomness, derive keys or sign or verify first
 * call ensureSodium, so the library is initialised once.
 */
#include "app/identity/key_rules.h"

#include <sodium.h>

#include "app/core/text.h"

namespace vora {
namespace {

void ensureSodium() {
  // A function-local static, so sodium_init runs exactly once, even with several threads; the
  // result is kept only so that the call happens.
  static const bool ready = sodium_init() >= 0;
  (void)ready;
}

}  // namespace

std::string encodeKey(const unsigned char* data, size_t size) {
  // sodium_base64_ENCODED_LEN counts a terminating NUL, so the buffer is one byte longer than the
  // text: 32 key bytes give 44 here and 43 characters after the resize, and a 64-byte signature
  // gives 87 and then 86.
  std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(out.data(), out.size(), data, size, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  // Drops the NUL that sodium_bin2base64 wrote into the last byte.
  out.resize(out.size() - 1);
  return out;
}

std::optional<std::vector<unsigned char>> decodeKey(std::string_view text) {
  // The padded URL-safe variant is used below, so '=' is appended until the length is a multiple
  // of four; e.g. a 43-character key becomes 44 characters with one '='.
  std::string padded(text);
  while (padded.size() % 4 != 0) padded.push_back('=');
  // An upper bound of three bytes per four characters plus one spare block; e.g. 44 characters
  // allow 36 bytes for a 32-byte key.
  std::vector<unsigned char> out(padded.size() / 4 * 3 + 3);
  size_t len = 0;
  const char* end = nullptr;
  // Fails both on text libsodium cannot decode and on text it stopped short of, so trailing
  // characters after valid base64 also give nothing; the null ignore argument means no character
  // is skipped.
  if (sodium_base642bin(out.data(), out.size(), padded.data(), padded.size(), nullptr, &len, &end,
                        sodium_base64_VARIANT_URLSAFE) != 0 ||
      end != padded.data() + padded.size()) {
    return std::nullopt;
  }
  // Shrinks to the bytes actually written.
  out.resize(len);
  return out;
}

std::string normalizeKeyName(std::string_view name) {
  return text::utf16Prefix(text::trim(text::lineBreaksToSpaces(name)), 80);
}

std::string keyAccountId(const PublicKey& publicKey) {
  return "key:" + text::hex(publicKey.data(), publicKey.size());
}

// Skips the four characters of "key:" and keeps the next eight, which are the first four bytes of
// the public key in hex.
std::string keyHandle(const PublicKey& publicKey) { return keyAccountId(publicKey).substr(4, 8); }

std::string keyProofMessage(std::string_view first, std::string_view second,
                            std::string_view publicKeyText) {
  // Signer and verifier both build the message here, so the tag and the order (first, key text,
  // second, each ending in a newline) always agree.
  std::string m = "vora-key/1\n";
  m.append(first).append("\n").append(publicKeyText).append("\n").append(second).append("\n");
  return m;
}

bool verifyKeyProof(std::string_view publicKeyText, std::string_view signatureText,
                    std::string_view first, std::string_view second) {
  ensureSodium();
  auto pk = decodeKey(publicKeyText);
  auto sig = decodeKey(signatureText);
  // Both decoded lengths are checked before libsodium reads them; malformed text or a key or
  // signature of the wrong length simply verifies false.
  if (!pk || pk->size() != crypto_sign_PUBLICKEYBYTES || !sig || sig->size() != crypto_sign_BYTES)
    return false;
  // The message uses the public key text exactly as received, not a re-encoding of the decoded
  // bytes.
  std::string message = keyProofMessage(first, second, publicKeyText);
  return crypto_sign_verify_detached(sig->data(),
                                     reinterpret_cast<const unsigned char*>(message.data()),
                                     message.size(), pk->data()) == 0;
}

std::optional<Seed> seedFromBytes(const std::vector<unsigned char>& bytes) {
  // Only exactly 32 bytes make a seed; shorter or longer input gives nothing rather than a cut or
  // zero-filled seed.
  if (bytes.size() != 32) return std::nullopt;
  Seed s;
  std::copy(bytes.begin(), bytes.end(), s.begin());
  return s;
}

std::optional<Seed> seedFromKeyText(std::string_view text) {
  if (text.empty()) return std::nullopt;
  auto bytes = decodeKey(text);
  if (!bytes) return std::nullopt;
  return seedFromBytes(*bytes);
}

DeviceKey DeviceKey::generate() {
  ensureSodium();
  Seed seed;
  // A fresh random seed; this local copy is wiped once fromSeed has copied it into the key.
  randombytes_buf(seed.data(), seed.size());
  DeviceKey k = fromSeed(seed);
  sodium_memzero(seed.data(), seed.size());
  return k;
}

DeviceKey DeviceKey::fromSeed(const Seed& seed) {
  ensureSodium();
  DeviceKey k;
  // Only the seed and the public key are kept; the 64-byte secret key derived below is wiped
  // before returning.
  k.seed_ = seed;
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  crypto_sign_seed_keypair(k.publicKey_.data(), sk, seed.data());
  sodium_memzero(sk, sizeof sk);
  return k;
}

std::string DeviceKey::signProof(std::string_view first, std::string_view second) const {
  ensureSodium();
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  // The secret key is derived again from seed_ for this one signature and wiped once the signature
  // is made.
  crypto_sign_seed_keypair(pk, sk, seed_.data());
  // Signs over publicKeyEncoded(), the same text a verifier passes as publicKeyText.
  std::string message = keyProofMessage(first, second, publicKeyEncoded());
  unsigned char sig[crypto_sign_BYTES];
  crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size(), sk);
  sodium_memzero(sk, sizeof sk);
  return encodeKey(sig, sizeof sig);
}

}  // namespace vora
