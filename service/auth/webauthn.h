// WebAuthn data as an authenticator and a browser produce it: client data, attestation objects
// (CBOR), authenticator data, COSE public keys, and assertion signatures.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/store/store.h"

namespace vora::service::webauthn {

constexpr int kAlgEs256 = -7;
constexpr int kAlgEdDsa = -8;

constexpr uint8_t kFlagUserPresent = 0x01;
constexpr uint8_t kFlagUserVerified = 0x04;
constexpr uint8_t kFlagAttested = 0x40;
constexpr uint8_t kFlagExtensions = 0x80;

struct CoseKey {
  int algorithm = 0;
  std::vector<uint8_t> publicKey;  // ES256: 0x04 || x || y; EdDSA: 32 bytes
};

struct ClientData {
  std::string type;
  std::string challenge;
  std::string origin;
  bool crossOrigin = false;
};

struct AuthData {
  Digest rpIdHash{};
  uint8_t flags = 0;
  uint32_t signCount = 0;
  std::vector<uint8_t> credentialId;  // with attested credential data only
  std::optional<CoseKey> key;
};

struct Attestation {
  std::string fmt;
  bool emptyStatement = false;
  std::vector<uint8_t> authData;
};

// Each reader answers nullopt for anything malformed.
std::optional<ClientData> readClientData(std::string_view json);
std::optional<Attestation> readAttestationObject(const std::vector<uint8_t>& cbor);
std::optional<AuthData> readAuthData(const std::vector<uint8_t>& bytes);
// A COSE_Key of ES256 (EC2, P-256, point on the curve) or EdDSA (OKP, Ed25519); `used` is set
// to the bytes it took.
std::optional<CoseKey> readCoseKey(const uint8_t* data, size_t size, size_t& used);

// The signature over `message`: ES256 as DER ECDSA with SHA-256, EdDSA as pure Ed25519.
bool verify(const CoseKey& key, const std::vector<uint8_t>& message,
            const std::vector<uint8_t>& signature);

}  // namespace vora::service::webauthn
