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

// Budgets of the room relay (config file object "rooms"). Rates are per second with a burst.
struct RoomSettings {
  size_t maxMembers = 500;
  // Per member: every frame, incoming bytes, and the chatty frames.
  double frameRate = 10, frameBurst = 60;
  double byteRate = 64 * 1024, byteBurst = 256 * 1024;
  double swarmRate = 4, swarmBurst = 40;
  double addrRate = 0.2, addrBurst = 5;
  double placeRate = 0.1, placeBurst = 4;
  double sayRate = 2, sayBurst = 30;
  // Per room: new lines.
  double lineRate = 10, lineBurst = 300;
  // Longest lists in presence and welcome frames.
  size_t peersListed = 24, peopleListed = 100, namesListed = 50;
  // At most one presence update per room in this interval, and further apart in a room whose
  // updates take long to make.
  int presenceMs = 10;
  int joinTimeoutMs = 5000;    // a socket must join within this time
  int sessionCheckMs = 60000;  // a signed-in member's session is looked up again this often
  double placeGridDeg = 0.02;  // places snap to this grid before distances are taken
  int idleMs = 60000;          // a room nobody here is in leaves memory after this long
};

// Budgets of the packet relay (config file object "relay").
struct RelaySettings {
  double byteRate = 1 << 20, byteBurst = 4 << 20;  // per sender
};

struct Settings {
  std::string listenHost = "127.0.0.1";
  uint16_t listenPort = 8787;
  std::string dataDir;       // default: the user's data directory + "/vora-service"
  // A SQLite file (default: dataDir + "/vora.db") or a postgresql:// address, which several
  // services may share.
  std::string databasePath;
  int databaseConnections = 8;  // PostgreSQL connections one service holds at most
  // A redis:// address that services on one PostgreSQL database share for room fan-out, the
  // packet relay and sign-in back-off; empty for a single service.
  std::string redisUrl;
  int drainSeconds = 15;        // on SIGTERM, how long open connections get to finish
  // Addresses of reverse proxies in front of the service (nginx). A request through one of them
  // is the client's named in X-Forwarded-For (the last entry), and a proxy's connections are not
  // held to the per-address connection cap.
  std::vector<std::string> trustedProxies;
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
  RoomSettings rooms;
  // Lines a welcome holds at most (the newest), a history page holds, and a room keeps in
  // memory; older lines are read from the database.
  int roomWelcomeLines = 300;
  RelaySettings relay;
  int connectionsPerAddress = 256;  // open connections from one client address
  int outboundThreads = 4;          // threads for calls to outside services

  // Sessions end this long after their last use, and this long after sign-in at most.
  int sessionIdleSeconds = 30 * 24 * 3600;
  int sessionMaxSeconds = 90 * 24 * 3600;

  // Password sign-in: failures allowed before back-off, per account and per client address;
  // the back-off starts at loginBackoffSeconds and doubles with each further failure.
  int loginFailuresPerAccount = 5;
  int loginFailuresPerAddress = 30;
  int loginBackoffSeconds = 2;
  int loginBackoffMaxSeconds = 15 * 60;
  // Password hashes (argon2id, 19 MiB each) computed at once, and requests that may wait for one.
  int passwordHashers = 2;
  int passwordHashQueue = 16;

  // WhatsApp codes: sends per number, per client address and in all per hour; failed
  // verifications per number per day.
  int codeSendsPerNumber = 5;
  int codeSendsPerAddress = 20;
  int codeSendsPerHour = 1000;
  int codeFailuresPerDay = 15;

  // Unanswered sign-in challenges and provider sign-ins one client address may hold at once.
  int challengesPerAddress = 64;
  int pendingPerAddress = 16;
  int sweepSeconds = 60;  // how often expired rows are removed

  int reportsPerDay = 10;  // safety reports one account may file per day

  std::string database() const;
  bool postgres() const;  // the database is a PostgreSQL address
  std::vector<std::string> origins() const;
  std::string baseUrl() const;  // publicUrl, or the listen address with the right scheme
  bool trustedProxy(const std::string& address) const;
};

std::string defaultDataDir();

// True for "localhost" and loopback addresses (127.0.0.0/8, ::1).
bool isLoopbackHost(const std::string& host);

// "HOST:PORT" or "[V6]:PORT"; nullopt when malformed.
std::optional<std::pair<std::string, uint16_t>> parseListen(const std::string& text);

// Each returns an error text, or nullopt when the settings were applied.
std::optional<std::string> applyConfigFile(Settings& s, const std::string& path);
std::optional<std::string> applyEnvironment(Settings& s);

}  // namespace vora::service
