/*
 * A software PasskeyClient that keeps its credentials in memory. `create` makes a fresh P-256 key,
 * builds registration authenticator data that carries the COSE public key, and returns it inside a
 * none attestation. `sign` takes the newest credential held for the relying party, raises its
 * counter, and signs the authenticator data followed by the client-data hash using ECDSA with
 * SHA-256. Credentials are filed by rpId in `byRp_`, owned through unique_ptr, and freed with the
 * authenticator. `mode` chooses the failure paths, and `creates` and `signs` count every call,
 * including calls that throw.
 */
#include "tests/identity/soft_authenticator.h"

#include <stdexcept>

#include <cbor.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "app/identity/key_rules.h"
#include "app/platform/linux/webauthn_client.h"

namespace vora::testing {
namespace {

// Every OpenSSL or libcbor failure in this file becomes a runtime_error with a common prefix, so a
// broken step shows up as a failed test rather than as bad bytes.
void require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("soft authenticator: ") + what);
}

// SHA-256 always yields 32 bytes, so the buffer is sized up front and the length written back in
// `size` is not needed.
Bytes sha256(const Bytes& data) {
  Bytes out(32);
  unsigned int size = 0;
  require(EVP_Digest(data.data(), data.size(), out.data(), &size, EVP_sha256(), nullptr) == 1,
          "digest");
  return out;
}

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

// Writes the low `width` bytes of `value`, most significant first; value 1 with width 4 gives 00
// 00 00 01.
void appendBigEndian(Bytes& out, uint64_t value, int width) {
  for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// COSE_Key of an EC2 P-256 public key for ES256: {1: 2, 3: -7, -1: 1, -2: x, -3: y}.
Bytes coseKey(EVP_PKEY* key) {
  // The uncompressed public point is 0x04 followed by X (32 bytes) and Y (32 bytes), 65 bytes in
  // all. The check rejects any other form before X and Y are sliced out.
  unsigned char point[65];
  size_t size = 0;
  require(EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, point, sizeof point,
                                          &size) == 1 &&
              size == 65 && point[0] == 0x04,
          "public key");
  cbor_item_t* map = cbor_new_definite_map(5);
  auto add = [map](cbor_item_t* k, cbor_item_t* v) {
    // `cbor_move` hands each new item's reference to the map, so the single `cbor_decref` of the
    // map below frees them all.
    require(cbor_map_add(map, cbor_pair{cbor_move(k), cbor_move(v)}), "cbor");
  };
  add(cbor_build_uint8(1), cbor_build_uint8(2));
  // libcbor's negint builders encode -1 minus their argument, so 6 becomes -7, and 0, 1 and 2
  // become -1, -2 and -3.
  add(cbor_build_uint8(3), cbor_build_negint8(6));
  add(cbor_build_negint8(0), cbor_build_uint8(1));
  add(cbor_build_negint8(1), cbor_build_bytestring(point + 1, 32));
  add(cbor_build_negint8(2), cbor_build_bytestring(point + 33, 32));
  unsigned char* buffer = nullptr;
  size_t capacity = 0;
  // libcbor allocates the output buffer, so its bytes are copied into `out` and the buffer is
  // released with `free`.
  size_t length = cbor_serialize_alloc(map, &buffer, &capacity);
  cbor_decref(&map);
  Bytes out(buffer, buffer + length);
  free(buffer);
  return out;
}

}  // namespace

// Owns its EVP_PKEY and frees it on destruction. `signCount` is 0 at registration and is raised
// before each assertion, so the first signature carries 1.
struct SoftAuthenticator::Credential {
  Bytes id;
  std::string userId;
  EVP_PKEY* key = nullptr;
  uint32_t signCount = 0;
  ~Credential() { EVP_PKEY_free(key); }
};

// Defined here, where Credential is complete, because the unique_ptr inside `byRp_` needs the
// complete type in order to destroy it.
SoftAuthenticator::SoftAuthenticator() = default;
SoftAuthenticator::~SoftAuthenticator() = default;

QCoro::Task<PasskeyCreated> SoftAuthenticator::create(std::string challenge, std::string name,
                                                      std::string rpId, std::string userId) {
  // Counted before the mode checks, so refused and cancelled calls are counted too.
  ++creates;
  if (mode == Mode::unavailable) throw PasskeyUnavailable();
  if (mode == Mode::cancels || mode == Mode::cancelsCreate) throw PasskeyCancelled();
  lastUserName = name.empty() ? "Vora" : name;

  auto credential = std::make_unique<Credential>();
  credential->key = EVP_EC_gen("P-256");
  require(credential->key != nullptr, "key generation");
  credential->id.resize(16);
  require(RAND_bytes(credential->id.data(), 16) == 1, "random");
  credential->userId = userId;

  const std::string clientData =
      webauthnClientData("webauthn.create", challenge, webauthnOrigin(rpId));
  // Registration data is laid out as the rpId hash (32 bytes), flags (1), counter (4), AAGUID
  // (16), id length (2), the id itself, and then the COSE key.
  Bytes authData = sha256(bytesOf(rpId));
  authData.push_back(0x45);  // user present, user verified, attested credential data
  appendBigEndian(authData, credential->signCount, 4);
  authData.insert(authData.end(), 16, 0x5a);  // this model's AAGUID
  appendBigEndian(authData, credential->id.size(), 2);
  append(authData, credential->id);
  append(authData, coseKey(credential->key));

  // New credentials go to the back of the list, which is the one `sign` uses.
  byRp_[rpId].push_back(std::move(credential));
  co_return PasskeyCreated{encodeKey(bytesOf(clientData)),
                           encodeKey(noneAttestationObject(std::move(authData)))};
}

QCoro::Task<PasskeySigned> SoftAuthenticator::sign(std::string challenge, std::string rpId) {
  ++signs;
  if (mode == Mode::unavailable) throw PasskeyUnavailable();
  // `cancelsCreate` does not fail here. It reaches the lookup below, and with nothing held it ends
  // in `PasskeyNone`.
  if (mode == Mode::cancels) throw PasskeyCancelled();
  auto held = byRp_.find(rpId);
  // Having no credential for this rpId is its own exception. The sign-in tests show it being
  // followed by a `create`.
  if (held == byRp_.end() || held->second.empty()) throw PasskeyNone();
  Credential& credential = *held->second.back();

  const std::string clientData =
      webauthnClientData("webauthn.get", challenge, webauthnOrigin(rpId));
  Bytes authData = sha256(bytesOf(rpId));
  authData.push_back(0x05);  // user present, user verified
  appendBigEndian(authData, ++credential.signCount, 4);

  // The signature covers the authenticator data followed by the SHA-256 of the client data JSON.
  Bytes signedData = authData;
  append(signedData, sha256(bytesOf(clientData)));
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  size_t size = 0;
  Bytes signature;
  // The first EVP_DigestSign call, with no output buffer, reports the largest signature size. The
  // second call writes the DER signature and shrinks `size` to its real length, so the buffer is
  // resized again.
  bool ok = ctx && EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, credential.key) == 1 &&
            EVP_DigestSign(ctx, nullptr, &size, signedData.data(), signedData.size()) == 1;
  if (ok) {
    signature.resize(size);
    ok = EVP_DigestSign(ctx, signature.data(), &size, signedData.data(), signedData.size()) == 1;
    signature.resize(size);
  }
  EVP_MD_CTX_free(ctx);
  require(ok, "signature");

  // The credential id, the client data, the authenticator data and the signature are each passed
  // through `encodeKey`.
  co_return PasskeySigned{encodeKey(credential.id), encodeKey(bytesOf(clientData)),
                          encodeKey(authData), encodeKey(signature)};
}

}  // namespace vora::testing
