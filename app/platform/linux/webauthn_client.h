// What a WebAuthn client (the browser's part) adds around an authenticator: the client data it
// hashes into every request, and the attestation object it hands to the relying party.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/records.h"

namespace vora {

// A native app speaks for the relying party's own web origin.
std::string webauthnOrigin(std::string_view rpId);

// The client data JSON: {"type", "challenge", "origin", "crossOrigin": false}; `type` is
// "webauthn.create" or "webauthn.get" and the challenge is the relying party's text unchanged.
std::string webauthnClientData(std::string_view type, std::string_view challenge,
                               std::string_view origin);

// The attestation object for attestation "none": {"fmt": "none", "attStmt": {}, "authData"} in
// CBOR. The authenticator's AAGUID is blanked, as a client does when no attestation is wanted.
Bytes noneAttestationObject(Bytes authData);

// The byte string inside a CBOR-encoded byte string; nothing when `cbor` is not one.
std::optional<Bytes> cborByteString(const unsigned char* cbor, size_t size);

}  // namespace vora
