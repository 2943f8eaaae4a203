// Passkey registration and sign-in against the real service with software authenticators
// (ES256 through OpenSSL, EdDSA through libsodium).
#include <cbor.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <sodium.h>

#include <functional>

#include "service/core/crypto.h"
#include "tests/service/service_fixture.h"

namespace vora::test {
namespace {

using Bytes = std::vector<uint8_t>;
using service::base64UrlEncode;
using service::sha256;

// Serializes a libcbor item and drops the caller's reference with cbor_decref, so the item must
// not be used afterwards. The buffer from cbor_serialize_alloc is freed once copied, and only the
// n bytes actually written are kept.
Bytes serialize(cbor_item_t* item) {
  unsigned char* buf = nullptr;
  size_t size = 0;
  size_t n = cbor_serialize_alloc(item, &buf, &size);
  Bytes out(buf, buf + n);
  free(buf);
  cbor_decref(&item);
  return out;
}

// cbor_move hands the key and value references to the map, so items built inline by intItem or
// cbor_build_* are owned by the map alone and freed with it.
void put(cbor_item_t* map, cbor_item_t* key, cbor_item_t* value) {
  cbor_map_add(map, cbor_pair{cbor_move(key), cbor_move(value)});
}

// Non-negative values go into a uint8, so only 0 to 255 fit, which covers the labels used here. A
// negative v is stored as -1 - v because a CBOR negative integer n stands for -1 - n: -7 is stored
// as 6 and -257 as 256.
cbor_item_t* intItem(int v) {
  return v >= 0 ? cbor_build_uint8(static_cast<uint8_t>(v)) : cbor_build_negint16(static_cast<uint16_t>(-1 - v));
}

// A platform authenticator in software.
class SoftAuthenticator {
 public:
  // Only -7 selects a P-256 key through OpenSSL; any other value gets an Ed25519 pair through
  // libsodium. The credential id is 16 random bytes, so every instance is a distinct credential.
  explicit SoftAuthenticator(int alg) : alg_(alg), credentialId_(service::randomBytes(16)) {
    if (alg == -7) {
      ec_ = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    } else {
      crypto_sign_keypair(edPublic_, edSecret_);
    }
  }
  ~SoftAuthenticator() { EVP_PKEY_free(ec_); }

  std::string rpId = "localhost";
  std::string origin = "https://localhost";
  uint8_t flags = 0x01 | 0x04;  // user present, user verified
  // Signature counter written big-endian into authenticator data; it starts at 0 and only get()
  // changes it.
  uint32_t counter = 0;
  // When false, get() leaves the counter alone, so consecutive assertions repeat the same count.
  bool countUp = true;
  int coseAlg() const { return alg_; }
  const Bytes& credentialId() const { return credentialId_; }

  // Builds the COSE_Key with labels 1 (kty), 3 (alg), -1 (crv), -2 (x) and -3 (y). The alg
  // argument fills only label 3, while the key material always follows the constructor's
  // algorithm, so a test can label a P-256 key with another algorithm.
  Bytes coseKey(int alg) const {
    cbor_item_t* m = cbor_new_definite_map(5);
    if (alg_ == -7) {
      unsigned char point[65];
      size_t len = 0;
      // The public key comes back as the 65-byte uncompressed point 0x04 || X || Y, so X starts at
      // offset 1 and Y at offset 33, 32 bytes each.
      EVP_PKEY_get_octet_string_param(ec_, OSSL_PKEY_PARAM_PUB_KEY, point, sizeof point, &len);
      // kty 2 (EC2) with crv 1 (P-256) fills all five entries the map was allocated for.
      put(m, intItem(1), intItem(2));
      put(m, intItem(3), intItem(alg));
      put(m, intItem(-1), intItem(1));
      put(m, intItem(-2), cbor_build_bytestring(point + 1, 32));
      put(m, intItem(-3), cbor_build_bytestring(point + 33, 32));
    } else {
      // kty 1 (OKP) with crv 6 (Ed25519) takes four entries, with no y coordinate.
      put(m, intItem(1), intItem(1));
      put(m, intItem(3), intItem(alg));
      put(m, intItem(-1), intItem(6));
      put(m, intItem(-2), cbor_build_bytestring(edPublic_, 32));
    }
    return serialize(m);
  }

  // Layout is a 32-byte SHA-256 of rpId, one flags byte and a 4-byte counter, then the attested
  // credential data for registration only. A registration with a 16-byte id is 32 + 1 + 4 + 16
  // (AAGUID) + 2 + 16 bytes, followed by the COSE key.
  Bytes authData(bool attested, int alg) const {
    Bytes a;
    auto h = sha256(rpId);
    a.insert(a.end(), h.begin(), h.end());
    // Bit 0x40 marks attested credential data as present. It is set only for registration, so
    // sign-in data ends after the counter.
    a.push_back(static_cast<uint8_t>(flags | (attested ? 0x40 : 0)));
    // Big-endian: shifts of 24, 16, 8 and 0 write counter 3 as 00 00 00 03.
    for (int s = 24; s >= 0; s -= 8) a.push_back(static_cast<uint8_t>(counter >> s));
    if (attested) {
      a.insert(a.end(), 16, 0);  // AAGUID
      // Two-byte big-endian id length: 16 becomes 00 10.
      a.push_back(static_cast<uint8_t>(credentialId_.size() >> 8));
      a.push_back(static_cast<uint8_t>(credentialId_.size()));
      a.insert(a.end(), credentialId_.begin(), credentialId_.end());
      Bytes k = coseKey(alg);
      a.insert(a.end(), k.begin(), k.end());
    }
    return a;
  }

  // Type, challenge and origin are taken as given, which is how the tests plant a wrong ceremony,
  // challenge or origin.
  static std::string clientData(const std::string& type, const std::string& challenge,
                                const std::string& origin) {
    return Json{{"type", type}, {"challenge", challenge}, {"origin", origin}, {"crossOrigin", false}}.dump();
  }

  // The finish body for a registration.
  Json create(const std::string& challenge, const std::string& type = "webauthn.create",
              const std::string& fmt = "none", bool emptyStatement = true) {
    // Takes origin and algorithm from the authenticator, so a test that changes origin before
    // calling create changes only the client data.
    return createWith(challenge, clientData(type, challenge, origin), fmt, emptyStatement, alg_);
  }
  // Builds the attestation map of fmt, attStmt and authData. Returns the register/finish body,
  // with the client data and the CBOR object base64url-encoded. With emptyStatement false the
  // statement gains an alg entry. Registration signs nothing.
  Json createWith(const std::string& challenge, const std::string& client, const std::string& fmt,
                  bool emptyStatement, int alg) {
    cbor_item_t* att = cbor_new_definite_map(3);
    put(att, cbor_build_string("fmt"), cbor_build_string(fmt.c_str()));
    cbor_item_t* stmt = cbor_new_definite_map(1);
    if (!emptyStatement) put(stmt, cbor_build_string("alg"), intItem(-7));
    put(att, cbor_build_string("attStmt"), stmt);
    Bytes auth = authData(true, alg);
    put(att, cbor_build_string("authData"), cbor_build_bytestring(auth.data(), auth.size()));
    return {{"challenge", challenge},
            {"clientDataJSON", encode(client)},
            {"attestationObject", base64UrlEncode(serialize(att))}};
  }

  // The finish body for a sign-in.
  Json get(const std::string& challenge, const std::string& type = "webauthn.get") {
    // The counter advances before the authenticator data is built, so the first sign-in after
    // registration carries 1.
    if (countUp) ++counter;
    std::string client = clientData(type, challenge, origin);
    Bytes auth = authData(false, alg_);
    // The signed message is the authenticator data followed by the SHA-256 of the exact client
    // data text that is sent, so changing either breaks the signature.
    Bytes message = auth;
    auto ch = sha256(client);
    message.insert(message.end(), ch.begin(), ch.end());
    return {{"id", base64UrlEncode(credentialId_)},
            {"challenge", challenge},
            {"clientDataJSON", encode(client)},
            {"authenticatorData", base64UrlEncode(auth)},
            {"signature", base64UrlEncode(sign(message))}};
  }

 private:
  static std::string encode(const std::string& s) {
    return base64UrlEncode(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  }
  // Ed25519 signs the raw message into a 64-byte detached signature. The EC path hashes with
  // SHA-256 and yields a DER-encoded ECDSA signature.
  Bytes sign(const Bytes& message) const {
    if (alg_ == -8) {
      Bytes sig(crypto_sign_BYTES);
      crypto_sign_detached(sig.data(), nullptr, message.data(), message.size(), edSecret_);
      return sig;
    }
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    EVP_DigestSignInit(md, nullptr, EVP_sha256(), nullptr, ec_);
    size_t len = 0;
    // With a null buffer this call only reports the largest signature size; the next call writes
    // the signature and updates len.
    EVP_DigestSign(md, nullptr, &len, message.data(), message.size());
    Bytes sig(len);
    EVP_DigestSign(md, sig.data(), &len, message.data(), message.size());
    // DER ECDSA signatures vary in length, so the vector is trimmed to the bytes actually written.
    sig.resize(len);
    EVP_MD_CTX_free(md);
    return sig;
  }

  int alg_;
  Bytes credentialId_;
  EVP_PKEY* ec_ = nullptr;
  unsigned char edPublic_[crypto_sign_PUBLICKEYBYTES]{};
  unsigned char edSecret_[crypto_sign_SECRETKEYBYTES]{};
};

class Passkeys : public ServiceFixture {
 protected:
  // Checks the relying party id and that a user id came back, then returns the challenge the
  // finish body must carry.
  std::string registerStart(const std::string& name = "My laptop") {
    auto a = http().post("/v1/auth/passkey/register/start", {{"name", name}});
    EXPECT_EQ(a.status, 200u) << a.body;
    EXPECT_EQ(a.json()["rpId"], "localhost");
    EXPECT_FALSE(jr::textOr(a.json(), "userId", "").empty());
    return a.json()["challenge"];
  }
  // Each call opens a new sign-in and returns its own challenge.
  std::string loginStart() {
    auto a = http().post("/v1/auth/passkey/login/start", Json::object());
    EXPECT_EQ(a.status, 200u) << a.body;
    return a.json()["challenge"];
  }
};

TEST_F(Passkeys, RegisterThenSignInWithEitherAlgorithm) {
  for (int alg : {-7, -8}) {
    SCOPED_TRACE(alg);
    SoftAuthenticator key(alg);
    // With the counter frozen, the Ed25519 authenticator signs both rounds with count 0, and the
    // test expects both to pass.
    if (alg == -8) key.countUp = false;  // an authenticator without a counter
    auto reg = http().post("/v1/auth/passkey/register/finish", key.create(registerStart()));
    ASSERT_EQ(reg.status, 200u) << reg.body;
    EXPECT_EQ(reg.json()["user"]["method"], "passkey");
    EXPECT_EQ(reg.json()["user"]["displayName"], "My laptop");
    std::string account = reg.json()["user"]["id"];

    // Each round fetches a fresh challenge, because a spent one is refused.
    for (int round = 0; round < 2; ++round) {
      auto login = http().post("/v1/auth/passkey/login/finish", key.get(loginStart()));
      ASSERT_EQ(login.status, 200u) << login.body;
      EXPECT_EQ(login.json()["user"]["id"], account);
      EXPECT_EQ(login.json()["user"]["method"], "passkey");
    }
  }
}

// Each case starts from a fresh authenticator and a fresh registration challenge, changes one
// thing, and expects a 4xx answer with the named error.
TEST_F(Passkeys, RegistrationChecks) {
  struct Case {
    std::string what;
    std::function<Json(SoftAuthenticator&, const std::string&)> body;
    std::string error;
  };
  // A case may alter the authenticator before building the body. The RS256 case labels the P-256
  // key with -257, so the declared algorithm does not match the key.
  std::vector<Case> cases = {
      {"wrong type", [](auto& k, auto& c) { return k.create(c, "webauthn.get"); }, "client_data_invalid"},
      {"other origin", [](auto& k, auto& c) { k.origin = "https://evil.example"; return k.create(c); }, "origin_invalid"},
      {"other relying party", [](auto& k, auto& c) { k.rpId = "evil.example"; return k.create(c); }, "rp_invalid"},
      {"user not verified", [](auto& k, auto& c) { k.flags = 0x01; return k.create(c); }, "user_verification_missing"},
      {"user not present", [](auto& k, auto& c) { k.flags = 0x04; return k.create(c); }, "user_presence_missing"},
      {"attestation format", [](auto& k, auto& c) { return k.create(c, "webauthn.create", "packed"); }, "attestation_unsupported"},
      {"attestation statement", [](auto& k, auto& c) { return k.create(c, "webauthn.create", "none", false); }, "attestation_unsupported"},
      {"other challenge in client data",
       [](auto& k, auto& c) {
         // The body carries the real challenge while the client data carries "other", so the two
         // disagree.
         return k.createWith(c, SoftAuthenticator::clientData("webauthn.create", "other", k.origin), "none", true, -7);
       },
       "challenge_invalid"},
      {"RS256 key", [](auto& k, auto& c) { return k.createWith(c, SoftAuthenticator::clientData("webauthn.create", c, k.origin), "none", true, -257); }, "attestation_invalid"},
  };
  for (auto& c : cases) {
    SoftAuthenticator key(-7);
    auto a = http().post("/v1/auth/passkey/register/finish", c.body(key, registerStart()));
    // Together with the next check this rules out both success and server errors.
    EXPECT_GE(a.status, 400u) << c.what;
    EXPECT_LT(a.status, 500u) << c.what;
    EXPECT_EQ(a.error(), c.error) << c.what << ": " << a.body;
  }

  // A challenge is single use, and a credential id belongs to one account only.
  SoftAuthenticator key(-7);
  // The first finish spends this challenge, so the identical second body is refused.
  std::string challenge = registerStart();
  ASSERT_EQ(http().post("/v1/auth/passkey/register/finish", key.create(challenge)).status, 200u);
  EXPECT_EQ(http().post("/v1/auth/passkey/register/finish", key.create(challenge)).error(), "challenge_invalid");
  // A fresh challenge with the same authenticator presents the same credential id, already
  // registered, hence 409.
  auto again = http().post("/v1/auth/passkey/register/finish", key.create(registerStart()));
  EXPECT_EQ(again.status, 409u);
  EXPECT_EQ(again.error(), "credential_taken");
  // A sign-in challenge does not register.
  EXPECT_EQ(http().post("/v1/auth/passkey/register/finish", SoftAuthenticator(-7).create(loginStart())).error(),
            "challenge_invalid");
  expectHealthy();
}

TEST_F(Passkeys, SignInChecks) {
  // Registration leaves the counter at 0. The gets below move it as follows: tampered 1, wrong
  // ceremony 2, accepted 3, frozen 3, then 4.
  SoftAuthenticator key(-7);
  ASSERT_EQ(http().post("/v1/auth/passkey/register/finish", key.create(registerStart())).status, 200u);

  // A tampered signature, an unknown credential, the wrong ceremony.
  Json tampered = key.get(loginStart());
  std::string sig = tampered["signature"];
  // Swaps one base64url character between A and B, so the text still decodes but the signature
  // bytes change.
  sig[10] = sig[10] == 'A' ? 'B' : 'A';
  tampered["signature"] = sig;
  EXPECT_EQ(http().post("/v1/auth/passkey/login/finish", tampered).error(), "signature_invalid");
  // A fresh authenticator was never registered, so its id is unknown even though its signature is
  // valid.
  EXPECT_EQ(http().post("/v1/auth/passkey/login/finish", SoftAuthenticator(-7).get(loginStart())).error(),
            "passkey_unknown");
  EXPECT_EQ(http().post("/v1/auth/passkey/login/finish", key.get(loginStart(), "webauthn.create")).error(),
            "client_data_invalid");

  // A counter that does not grow is a cloned authenticator.
  ASSERT_EQ(http().post("/v1/auth/passkey/login/finish", key.get(loginStart())).status, 200u);
  // The accepted assertion carried 3. With counting off, the next one carries 3 again, which does
  // not grow.
  key.countUp = false;
  EXPECT_EQ(http().post("/v1/auth/passkey/login/finish", key.get(loginStart())).error(), "sign_count_invalid");

  // A replayed assertion fails on its spent challenge.
  key.countUp = true;
  // With counting back on, this assertion carries 4. Posting the same body twice reuses its
  // challenge.
  Json assertion = key.get(loginStart());
  ASSERT_EQ(http().post("/v1/auth/passkey/login/finish", assertion).status, 200u);
  EXPECT_EQ(http().post("/v1/auth/passkey/login/finish", assertion).error(), "challenge_invalid");
}

}  // namespace
}  // namespace vora::test
