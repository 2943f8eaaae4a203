// Service settings: built-in defaults, then the JSON config file, then environment variables,
// then the command line.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vora::service {

struct ProviderSettings {
  std::string clientId;
  std::string clientSecret;
  std::string authorizeUrl;
  std::string tokenUrl;
  std::string userInfoUrl;
  std::string scope;
  std::string idField = "sub";     // field of the user-info answer that identifies the user
  std::string nameField = "name";  // field holding the display name
  bool configured() const {
    return !clientId.empty() && !clientSecret.empty() && !authorizeUrl.empty() &&
           !tokenUrl.empty() && !userInfoUrl.empty();
  }
};

struct WhatsAppSettings {
  std::string apiBase = "https://graph.facebook.com/v19.0";
  std::string phoneNumberId;
  std::string accessToken;
  std::string templateName;
  std::string language = "en_US";
  bool configured() const {
    return !apiBase.empty() && !phoneNumberId.empty() && !accessToken.empty() &&
           !templateName.empty();
  }
};

struct Settings {
  std::string listenHost = "127.0.0.1";
  uint16_t listenPort = 8787;
  std::string dataDir;       // default: the user's data directory + "/vora-service"
  std::string databasePath;  // default: dataDir + "/vora.db"
  bool dev = false;
  std::string tlsCert;
  std::string tlsKey;
  int ioThreads = 2;
  int workers = 16;
  std::string cardFile;   // a rate card JSON file; the built-in card when empty
  std::string osrmUrl;    // an OSRM-compatible routing server; the built-in road graph when empty
  std::string publicUrl;  // the service's own base URL as browsers reach it (provider callbacks)
  std::string passkeyRpId = "localhost";
  std::vector<std::string> passkeyOrigins;  // default: "https://" + rpId
  WhatsAppSettings whatsapp;
  std::map<std::string, ProviderSettings> providers;
  bool accessLog = true;
  // Requests per second one connection may sustain (twice that in a burst); 0 for no limit.
  double connectionRate = 1000;

  std::string database() const;
  std::vector<std::string> origins() const;
  std::string baseUrl() const;  // publicUrl, or the listen address with the right scheme
};

std::string defaultDataDir();

// "HOST:PORT" or "[V6]:PORT"; nullopt when malformed.
std::optional<std::pair<std::string, uint16_t>> parseListen(const std::string& text);

// Each returns an error text, or nullopt when the settings were applied.
std::optional<std::string> applyConfigFile(Settings& s, const std::string& path);
std::optional<std::string> applyEnvironment(Settings& s);

}  // namespace vora::service
