// Secrets in the desktop keyring (the Secret Service, through QtKeychain).
#pragma once

#include <QString>

#include "app/platform/storage.h"

namespace vora {

class KeyringSecretStore : public SecretStore {
 public:
  explicit KeyringSecretStore(QString service);

  // True when a Secret Service runs on the session bus, or can be started there.
  static bool available();

  // Each call waits for the keyring's answer on a local event loop. A missing entry reads as
  // nothing; any other failure (a locked keyring the user would not open, a dead service) reads
  // with `ok` false.
  std::optional<std::string> read(const std::string& key, bool& ok) override;
  bool write(const std::string& key, const std::string& value) override;
  bool remove(const std::string& key) override;

 private:
  QString service_;
};

}  // namespace vora
