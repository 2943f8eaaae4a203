// Passkeys (WebAuthn credentials) held by the device or a security key attached to it.
#pragma once

#include <exception>
#include <string>

#include <QCoroTask>

namespace vora {

// A new credential. Both texts are base64url without padding, as the service reads them.
struct PasskeyCreated {
  std::string clientDataJSON;
  std::string attestationObject;
};

// An assertion by an existing credential; every text is base64url without padding.
struct PasskeySigned {
  std::string id;
  std::string clientDataJSON;
  std::string authenticatorData;
  std::string signature;
};

// The device holds no passkey for the service.
struct PasskeyNone : std::exception {
  const char* what() const noexcept override { return "no passkey for this service"; }
};
// The user cancelled (or let the prompt run out).
struct PasskeyCancelled : std::exception {
  const char* what() const noexcept override { return "passkey prompt cancelled"; }
};
// The device or system cannot do passkeys (no authenticator, or one without the needed features).
struct PasskeyUnavailable : std::exception {
  const char* what() const noexcept override { return "passkeys unavailable"; }
};

class PasskeyClient {
 public:
  virtual ~PasskeyClient() = default;
  // A new resident credential for `rpId`, user id `userId` (base64url), named `name` ("Vora"
  // when empty). `challenge` is the service's challenge text, passed on unchanged.
  virtual QCoro::Task<PasskeyCreated> create(std::string challenge, std::string name,
                                             std::string rpId, std::string userId) = 0;
  // An assertion for `rpId` over `challenge` by a credential the device holds.
  virtual QCoro::Task<PasskeySigned> sign(std::string challenge, std::string rpId) = 0;
};

}  // namespace vora
