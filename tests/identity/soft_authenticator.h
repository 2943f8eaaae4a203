// A software passkey device: resident ES256 credentials made and used with real WebAuthn
// messages (authenticator data, COSE key, DER signatures), standing in for a security key.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/platform/passkeys.h"

namespace vora::testing {

class SoftAuthenticator : public PasskeyClient {
 public:
  // `cancelsCreate`: holds no passkey and the user cancels making one.
  enum class Mode { works, unavailable, cancels, cancelsCreate };

  SoftAuthenticator();
  ~SoftAuthenticator() override;

  QCoro::Task<PasskeyCreated> create(std::string challenge, std::string name, std::string rpId,
                                     std::string userId) override;
  QCoro::Task<PasskeySigned> sign(std::string challenge, std::string rpId) override;

  Mode mode = Mode::works;
  int creates = 0;
  int signs = 0;
  std::string lastUserName;  // the name the last credential was made for

 private:
  struct Credential;
  std::map<std::string, std::vector<std::unique_ptr<Credential>>> byRp_;
};

}  // namespace vora::testing
