/*
 * Reads the pieces of a WebAuthn ceremony and checks assertion signatures. Client data JSON
 * becomes a ClientData. An attestation object is a CBOR map whose raw authData bytes go to
 * readAuthData. readAuthData walks the fixed binary header and, when the attested flag is set,
 * hands the embedded COSE key to readCoseKey. ES256 keys are checked on the P-256 curve when read
 * and rebuilt as OpenSSL keys in verify; EdDSA keys go to libsodium.
 */
#include "service/auth/webauthn.h"

#include <cbor.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <sodium.h>

#include <memory>

#include "app/core/json_read.h"

namespace vora::service::webauthn {

namespace {

// Deleter for CborPtr: cbor_decref drops one reference and frees the item when the count reaches
// zero.
struct CborFree {
  void operator()(cbor_item_t* i) const { cbor_decref(&i); }
};
using CborPtr = std::unique_ptr<cbor_item_t, CborFree>;

// With `used` null the item must fill the whole buffer, so trailing bytes are an error. With
// `used` set, trailing bytes are allowed and the count read is reported, so callers can parse what
// follows the item.
CborPtr load(const uint8_t* data, size_t size, size_t* used = nullptr) {
  cbor_load_result result{};
  cbor_item_t* item = cbor_load(data, size, &result);
  if (!item || result.error.code != CBOR_ERR_NONE) {
    // A partial item can come back alongside an error, so it is released here rather than leaked.
    if (item) cbor_decref(&item);
    return nullptr;
  }
  if (used) *used = result.read;
  else if (result.read != size) {
    cbor_decref(&item);
    return nullptr;  // trailing bytes
  }
  return CborPtr(item);
}

// Indefinite-length strings are rejected, because their bytes live in chunks and
// cbor_string_handle does not cover them.
std::optional<std::string> textOf(cbor_item_t* i) {
  if (!cbor_isa_string(i) || !cbor_string_is_definite(i)) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(cbor_string_handle(i)), cbor_string_length(i));
}

std::optional<std::vector<uint8_t>> bytesOf(cbor_item_t* i) {
  if (!cbor_isa_bytestring(i) || !cbor_bytestring_is_definite(i)) return std::nullopt;
  const uint8_t* p = cbor_bytestring_handle(i);
  return std::vector<uint8_t>(p, p + cbor_bytestring_length(i));
}

// CBOR negative integers store n for the value -1-n. For example, a stored 6 gives -7, which is
// kAlgEs256. Magnitudes above INT64_MAX are refused so the cast cannot overflow.
std::optional<int64_t> intOf(cbor_item_t* i) {
  if (cbor_isa_uint(i)) {
    uint64_t v = cbor_get_int(i);
    if (v > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<int64_t>(v);
  }
  if (cbor_isa_negint(i)) {
    uint64_t v = cbor_get_int(i);
    if (v > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    return -1 - static_cast<int64_t>(v);
  }
  return std::nullopt;
}

// The value under an integer key of a CBOR map, or nullptr.
cbor_item_t* byInt(cbor_item_t* map, int64_t key) {
  // The caller must pass a map. Keys that are not integers are skipped, and on duplicate keys the
  // first match wins.
  struct cbor_pair* pairs = cbor_map_handle(map);
  for (size_t i = 0; i < cbor_map_size(map); ++i) {
    auto k = intOf(pairs[i].key);
    if (k && *k == key) return pairs[i].value;
  }
  return nullptr;
}

// The text-key twin of byInt: non-text keys are skipped, and the first matching key wins.
cbor_item_t* byText(cbor_item_t* map, std::string_view key) {
  struct cbor_pair* pairs = cbor_map_handle(map);
  for (size_t i = 0; i < cbor_map_size(map); ++i) {
    auto k = textOf(pairs[i].key);
    if (k && *k == key) return pairs[i].value;
  }
  return nullptr;
}

using PkeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// Builds an EC public key from an encoded P-256 point. EVP_PKEY_public_check then rejects points
// that are not on the curve. Any failure returns a null key.
PkeyPtr p256Key(const std::vector<uint8_t>& point) {
  PkeyPtr none(nullptr, EVP_PKEY_free);
  std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)> bld(OSSL_PARAM_BLD_new(),
                                                                      OSSL_PARAM_BLD_free);
  if (!bld ||
      !OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0) ||
      !OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(),
                                        point.size()))
    return none;
  std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)> params(OSSL_PARAM_BLD_to_param(bld.get()),
                                                                 OSSL_PARAM_free);
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
      EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr), EVP_PKEY_CTX_free);
  EVP_PKEY* raw = nullptr;
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
      EVP_PKEY_fromdata(ctx.get(), &raw, EVP_PKEY_PUBLIC_KEY, params.get()) != 1)
    return none;
  PkeyPtr key(raw, EVP_PKEY_free);
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> check(
      EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr), EVP_PKEY_CTX_free);
  if (!check || EVP_PKEY_public_check(check.get()) != 1) return none;
  return key;
}

}  // namespace

// Requires type, challenge and origin to be JSON strings. Any other shape, or a missing member,
// yields nullopt.
std::optional<ClientData> readClientData(std::string_view json) {
  auto j = jr::parse(json);
  if (!j || !j->is_object()) return std::nullopt;
  ClientData c;
  const Json* type = jr::at(*j, "type");
  const Json* challenge = jr::at(*j, "challenge");
  const Json* origin = jr::at(*j, "origin");
  if (!type || !type->is_string() || !challenge || !challenge->is_string() || !origin ||
      !origin->is_string())
    return std::nullopt;
  c.type = *type;
  c.challenge = *challenge;
  c.origin = *origin;
  c.crossOrigin = jr::flag(*j, "crossOrigin");
  return c;
}

std::optional<Attestation> readAttestationObject(const std::vector<uint8_t>& bytes) {
  CborPtr root = load(bytes.data(), bytes.size());
  // Indefinite maps are refused at the top level, but attStmt is only required to be a map.
  if (!root || !cbor_isa_map(root.get()) || !cbor_map_is_definite(root.get())) return std::nullopt;
  cbor_item_t* fmt = byText(root.get(), "fmt");
  cbor_item_t* stmt = byText(root.get(), "attStmt");
  cbor_item_t* auth = byText(root.get(), "authData");
  if (!fmt || !stmt || !auth || !cbor_isa_map(stmt)) return std::nullopt;
  auto f = textOf(fmt);
  auto a = bytesOf(auth);
  if (!f || !a) return std::nullopt;
  // authData is returned raw, as it is also part of the signed data; readAuthData parses it
  // separately. An attStmt with zero pairs sets emptyStatement.
  return Attestation{*f, cbor_map_size(stmt) == 0, *a};
}

std::optional<CoseKey> readCoseKey(const uint8_t* data, size_t size, size_t& used) {
  // `used` receives the key map's length, so readAuthData can continue with whatever follows it.
  CborPtr map = load(data, size, &used);
  if (!map || !cbor_isa_map(map.get()) || !cbor_map_is_definite(map.get())) return std::nullopt;
  auto num = [&](int64_t k) -> std::optional<int64_t> {
    cbor_item_t* v = byInt(map.get(), k);
    return v ? intOf(v) : std::nullopt;
  };
  auto bytes = [&](int64_t k) -> std::optional<std::vector<uint8_t>> {
    cbor_item_t* v = byInt(map.get(), k);
    return v ? bytesOf(v) : std::nullopt;
  };
  // COSE labels: 1 is kty, 3 is alg, -1 is crv and -2 is x. ES256 also needs -3, which is y.
  auto kty = num(1), alg = num(3), crv = num(-1);
  auto x = bytes(-2);
  if (!kty || !alg || !crv || !x) return std::nullopt;
  CoseKey key;
  key.algorithm = static_cast<int>(*alg);
  // ES256 needs kty EC2 (2) on curve P-256 (1). The key is stored as the 65-byte uncompressed
  // point 0x04, x, y, which is the form p256Key expects.
  if (*alg == kAlgEs256) {
    auto y = bytes(-3);
    if (*kty != 2 || *crv != 1 || x->size() != 32 || !y || y->size() != 32) return std::nullopt;
    key.publicKey.push_back(0x04);
    key.publicKey.insert(key.publicKey.end(), x->begin(), x->end());
    key.publicKey.insert(key.publicKey.end(), y->begin(), y->end());
    if (!p256Key(key.publicKey)) return std::nullopt;  // not a point on the curve
    return key;
  }
  // EdDSA needs kty OKP (1) on curve Ed25519 (6), and keeps the raw 32-byte x.
  if (*alg == kAlgEdDsa) {
    if (*kty != 1 || *crv != 6 || x->size() != 32) return std::nullopt;
    key.publicKey = *x;
    return key;
  }
  return std::nullopt;
}

// The fixed header is 37 bytes: a 32-byte rpIdHash, one flags byte, and a 4-byte big-endian
// signCount. For example, counter bytes 00 00 01 02 give 258.
std::optional<AuthData> readAuthData(const std::vector<uint8_t>& b) {
  if (b.size() < 37) return std::nullopt;
  AuthData a;
  std::copy(b.begin(), b.begin() + 32, a.rpIdHash.begin());
  a.flags = b[32];
  a.signCount = (uint32_t{b[33]} << 24) | (uint32_t{b[34]} << 16) | (uint32_t{b[35]} << 8) | b[36];
  size_t at = 37;
  if (a.flags & kFlagAttested) {
    // The 18 bytes are the 16-byte AAGUID plus the 2-byte big-endian credential id length.
    if (b.size() < at + 18) return std::nullopt;
    at += 16;  // AAGUID
    size_t idLength = (size_t{b[at]} << 8) | b[at + 1];
    at += 2;
    // A zero-length id is rejected, as is any id over 1023 bytes or one that runs past the buffer.
    if (idLength == 0 || idLength > 1023 || b.size() < at + idLength) return std::nullopt;
    a.credentialId.assign(b.begin() + static_cast<ptrdiff_t>(at),
                          b.begin() + static_cast<ptrdiff_t>(at + idLength));
    at += idLength;
    size_t used = 0;
    a.key = readCoseKey(b.data() + at, b.size() - at, used);
    if (!a.key) return std::nullopt;
    at += used;
  }
  if (a.flags & kFlagExtensions) {
    size_t used = 0;
    // The extensions map is parsed only to find where it ends; its contents are discarded.
    CborPtr ext = load(b.data() + at, b.size() - at, &used);
    if (!ext || !cbor_isa_map(ext.get())) return std::nullopt;
    at += used;
  }
  if (at != b.size()) return std::nullopt;  // trailing bytes
  return a;
}

bool verify(const CoseKey& key, const std::vector<uint8_t>& message,
            const std::vector<uint8_t>& signature) {
  // Any algorithm other than EdDSA or ES256 returns false. An EdDSA signature must be exactly
  // crypto_sign_BYTES, which is 64.
  if (key.algorithm == kAlgEdDsa) {
    if (key.publicKey.size() != 32 || signature.size() != crypto_sign_BYTES) return false;
    return crypto_sign_verify_detached(signature.data(), message.data(), message.size(),
                                       key.publicKey.data()) == 0;
  }
  if (key.algorithm != kAlgEs256) return false;
  // The key is rebuilt from the stored point on every call, and the point is checked again.
  PkeyPtr pkey = p256Key(key.publicKey);
  if (!pkey) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!md || EVP_DigestVerifyInit(md.get(), nullptr, EVP_sha256(), nullptr, pkey.get()) != 1)
    return false;
  // EVP_DigestVerify hashes the message with SHA-256 itself, so `message` is the unhashed signed
  // data.
  return EVP_DigestVerify(md.get(), signature.data(), signature.size(), message.data(),
                          message.size()) == 1;
}

}  // namespace vora::service::webauthn
