// Passkeys on a FIDO2 security key attached to this machine, through libfido2.
#pragma once

#include "app/platform/passkeys.h"

namespace vora {

// Each request goes to the first FIDO2 authenticator found, with user verification required
// (built into the key, as no PIN prompt is offered). No authenticator, or one that cannot keep
// resident ES256/EdDSA credentials with verification, makes PasskeyUnavailable. The wait for the
// user's touch runs on a worker thread; the result comes back on the caller's loop.
class Fido2PasskeyClient : public PasskeyClient {
 public:
  QCoro::Task<PasskeyCreated> create(std::string challenge, std::string name, std::string rpId,
                                     std::string userId) override;
  QCoro::Task<PasskeySigned> sign(std::string challenge, std::string rpId) override;
};

}  // namespace vora
