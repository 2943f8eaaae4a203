/*
 * Builds the service's Settings from a JSON config file and from VORA_SERVICE_* environment
 * variables. Each pass changes only the values it finds, so whichever pass is applied later wins.
 * The whole-number limits are listed once in kIntSettings, and both passes walk that table with
 * the same key, variable name and range. Each pass stops at its first bad value and returns its
 * text, keeping what it had already applied. Helpers fill in the defaults that empty fields leave
 * open: the database path, the passkey origins and the base URL.
 */
#include "service/core/settings.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <boost/asio/ip/address.hpp>

#include "app/core/json_read.h"
#include "service/store/store.h"

namespace vora::service {

// Tried in this order: XDG_DATA_HOME, then HOME, then a directory under the working directory; an
// empty variable counts as unset.
std::string defaultDataDir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
    return std::string(xdg) + "/vora-service";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::string(home) + "/.local/share/vora-service";
  return "./vora-service-data";
}

bool Settings::trustedProxy(const std::string& address) const {
  // Only an exact text match counts; no ranges or masks are understood.
  return std::find(trustedProxies.begin(), trustedProxies.end(), address) != trustedProxies.end();
}

bool Settings::postgres() const { return isPostgresUrl(databasePath); }

std::string Settings::database() const {
  if (!databasePath.empty()) return databasePath;
  // With nothing set, no XDG_DATA_HOME and HOME=/home/u, this gives
  // /home/u/.local/share/vora-service/vora.db.
  return (dataDir.empty() ? defaultDataDir() : dataDir) + "/vora.db";
}

std::vector<std::string> Settings::origins() const {
  if (!passkeyOrigins.empty()) return passkeyOrigins;
  return {"https://" + passkeyRpId};
}

std::string Settings::baseUrl() const {
  if (!publicUrl.empty()) return publicUrl;
  std::string host = listenHost.find(':') != std::string::npos ? "[" + listenHost + "]" : listenHost;
  return std::string(tlsCert.empty() ? "http://" : "https://") + host + ":" +
         std::to_string(listenPort);
}

bool isLoopbackHost(const std::string& host) {
  // Only this literal name is accepted; other host names are not resolved, fail to parse as
  // addresses and count as not loopback.
  if (host == "localhost") return true;
  boost::system::error_code ec;
  auto a = boost::asio::ip::make_address(host, ec);
  return !ec && a.is_loopback();
}

std::optional<std::pair<std::string, uint16_t>> parseListen(const std::string& text) {
  std::string host, port;
  // A bracketed host keeps its colons: "[::1]:8080" gives host "::1" and port 8080, while "[::1]"
  // and "[::1]8080" are refused.
  if (!text.empty() && text[0] == '[') {
    size_t close = text.find(']');
    if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':')
      return std::nullopt;
    host = text.substr(1, close - 1);
    port = text.substr(close + 2);
  } else {
    // The last colon splits the text, so "a:b:80" gives host "a:b" and port 80.
    size_t colon = text.rfind(':');
    if (colon == std::string::npos) return std::nullopt;
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  // Allowing at most five digits keeps the value below 100000, so the loop cannot overflow; 65536
  // to 99999 fail the range check below.
  if (host.empty() || port.empty() || port.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (char c : port) {
    // Signs, spaces and anything other than digits are refused.
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > 65535) return std::nullopt;
  return std::make_pair(host, static_cast<uint16_t>(value));
}

namespace {

void takeText(const Json& obj, std::string_view key, std::string& out) {
  // A missing or non-string value leaves out unchanged.
  if (const Json* v = jr::at(obj, key); v && v->is_string()) out = v->get<std::string>();
}

std::optional<std::string> takeInt(const Json& obj, std::string_view key, int& out, int lo, int hi) {
  const Json* v = jr::at(obj, key);
  // An absent key keeps the default; a present one must pass strictWhole and lie within lo..hi,
  // though the message names only the key.
  if (!v) return std::nullopt;
  auto n = jr::strictWhole(obj, key);
  if (!n || *n < lo || *n > hi) return "setting \"" + std::string(key) + "\" must be a whole number";
  out = static_cast<int>(*n);
  return std::nullopt;
}

template <class T>
std::optional<std::string> takeNumber(const Json& obj, std::string_view key, T& out) {
  const Json* v = jr::at(obj, key);
  if (!v) return std::nullopt;
  // Zero is allowed; when T is size_t a fraction is dropped, so 2.7 gives 2.
  if (!v->is_number() || v->get<double>() < 0)
    return "setting \"" + std::string(key) + "\" must be a number of at least 0";
  out = static_cast<T>(v->get<double>());
  return std::nullopt;
}

std::optional<std::string> takeRooms(const Json& r, RoomSettings& s) {
  // Each table pairs a key of the "rooms" object with the field it sets; the first bad value ends
  // the read and leaves the fields before it already set.
  const std::pair<const char*, double*> reals[] = {
      {"frameRate", &s.frameRate}, {"frameBurst", &s.frameBurst},
      {"byteRate", &s.byteRate},   {"byteBurst", &s.byteBurst},
      {"swarmRate", &s.swarmRate}, {"swarmBurst", &s.swarmBurst},
      {"addrRate", &s.addrRate},   {"addrBurst", &s.addrBurst},
      {"placeRate", &s.placeRate}, {"placeBurst", &s.placeBurst},
      {"sayRate", &s.sayRate},     {"sayBurst", &s.sayBurst},
      {"lineRate", &s.lineRate},   {"lineBurst", &s.lineBurst},
      {"placeGridDeg", &s.placeGridDeg}};
  for (auto [key, out] : reals)
    if (auto e = takeNumber(r, key, *out)) return e;
  const std::pair<const char*, size_t*> counts[] = {
      {"maxMembers", &s.maxMembers}, {"peersListed", &s.peersListed},
      {"peopleListed", &s.peopleListed}, {"namesListed", &s.namesListed}};
  for (auto [key, out] : counts)
    if (auto e = takeNumber(r, key, *out)) return e;
  const std::pair<const char*, int*> times[] = {{"presenceMs", &s.presenceMs},
                                                {"joinTimeoutMs", &s.joinTimeoutMs},
                                                {"sessionCheckMs", &s.sessionCheckMs},
                                                {"idleMs", &s.idleMs}};
  for (auto [key, out] : times)
    if (auto e = takeInt(r, key, *out, 0, 24 * 3600 * 1000)) return e;
  return std::nullopt;
}
// Whole-number limits, read alike from the config file (by key) and the environment.
struct IntSetting {
  const char* key;
  const char* env;
  // A pointer to member, so one table entry names the field for both the file pass and the
  // environment pass.
  int Settings::*field;
  int lo, hi;
};
// 2^30, which is 1,073,741,824 and well inside int.
constexpr int kMax = 1 << 30;
const IntSetting kIntSettings[] = {
    {"connectionsPerAddress", "VORA_SERVICE_CONNECTIONS_PER_ADDRESS", &Settings::connectionsPerAddress, 1, kMax},
    {"outboundThreads", "VORA_SERVICE_OUTBOUND_THREADS", &Settings::outboundThreads, 1, 256},
    {"sessionIdleSeconds", "VORA_SERVICE_SESSION_IDLE_SECONDS", &Settings::sessionIdleSeconds, 1, kMax},
    {"sessionMaxSeconds", "VORA_SERVICE_SESSION_MAX_SECONDS", &Settings::sessionMaxSeconds, 1, kMax},
    {"loginFailuresPerAccount", "VORA_SERVICE_LOGIN_FAILURES_PER_ACCOUNT", &Settings::loginFailuresPerAccount, 1, kMax},
    {"loginFailuresPerAddress", "VORA_SERVICE_LOGIN_FAILURES_PER_ADDRESS", &Settings::loginFailuresPerAddress, 1, kMax},
    {"loginBackoffSeconds", "VORA_SERVICE_LOGIN_BACKOFF_SECONDS", &Settings::loginBackoffSeconds, 1, kMax},
    {"loginBackoffMaxSeconds", "VORA_SERVICE_LOGIN_BACKOFF_MAX_SECONDS", &Settings::loginBackoffMaxSeconds, 1, kMax},
    {"passwordHashers", "VORA_SERVICE_PASSWORD_HASHERS", &Settings::passwordHashers, 1, 256},
    {"passwordHashQueue", "VORA_SERVICE_PASSWORD_HASH_QUEUE", &Settings::passwordHashQueue, 0, kMax},
    {"codeSendsPerNumber", "VORA_SERVICE_CODE_SENDS_PER_NUMBER", &Settings::codeSendsPerNumber, 1, kMax},
    {"codeSendsPerAddress", "VORA_SERVICE_CODE_SENDS_PER_ADDRESS", &Settings::codeSendsPerAddress, 1, kMax},
    {"codeSendsPerHour", "VORA_SERVICE_CODE_SENDS_PER_HOUR", &Settings::codeSendsPerHour, 1, kMax},
    {"codeFailuresPerDay", "VORA_SERVICE_CODE_FAILURES_PER_DAY", &Settings::codeFailuresPerDay, 1, kMax},
    {"challengesPerAddress", "VORA_SERVICE_CHALLENGES_PER_ADDRESS", &Settings::challengesPerAddress, 1, kMax},
    {"pendingPerAddress", "VORA_SERVICE_PENDING_PER_ADDRESS", &Settings::pendingPerAddress, 1, kMax},
    {"sweepSeconds", "VORA_SERVICE_SWEEP_SECONDS", &Settings::sweepSeconds, 1, 24 * 3600},
    {"reportsPerDay", "VORA_SERVICE_REPORTS_PER_DAY", &Settings::reportsPerDay, 1, kMax},
    {"drainSeconds", "VORA_SERVICE_DRAIN_SECONDS", &Settings::drainSeconds, 0, 3600},
    {"databaseConnections", "VORA_SERVICE_DATABASE_CONNECTIONS", &Settings::databaseConnections, 1, 1024},
    {"roomWelcomeLines", "VORA_SERVICE_ROOM_WELCOME_LINES", &Settings::roomWelcomeLines, 1, 100000},
};

}  // namespace

std::optional<std::string> applyConfigFile(Settings& s, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing or unreadable file is an error, not an empty config.
  if (!in) return "cannot read config file " + path;
  std::stringstream buf;
  buf << in.rdbuf();
  auto parsed = jr::parse(buf.str());
  // A valid JSON array or number is refused here, as is text that fails to parse.
  if (!parsed || !parsed->is_object()) return "config file " + path + " is not a JSON object";
  const Json& c = *parsed;

  // A listen value that is not a string is ignored; a malformed string is an error.
  if (const Json* v = jr::at(c, "listen"); v && v->is_string()) {
    auto l = parseListen(v->get<std::string>());
    if (!l) return "setting \"listen\" must be HOST:PORT";
    s.listenHost = l->first;
    s.listenPort = l->second;
  }
  takeText(c, "dataDir", s.dataDir);
  takeText(c, "database", s.databasePath);
  takeText(c, "redis", s.redisUrl);
  takeText(c, "cardFile", s.cardFile);
  takeText(c, "osrmUrl", s.osrmUrl);
  takeText(c, "publicUrl", s.publicUrl);
  if (const Json* tls = jr::at(c, "tls")) {
    takeText(*tls, "cert", s.tlsCert);
    takeText(*tls, "key", s.tlsKey);
  }
  // ioThreads and workers are read by key only; no environment variable sets them.
  if (auto e = takeInt(c, "ioThreads", s.ioThreads, 1, 64)) return e;
  if (auto e = takeInt(c, "workers", s.workers, 1, 256)) return e;
  for (const auto& i : kIntSettings)
    if (auto e = takeInt(c, i.key, s.*i.field, i.lo, i.hi)) return e;
  // A non-boolean accessLog is ignored instead of refused.
  if (const Json* v = jr::at(c, "accessLog"); v && v->is_boolean()) s.accessLog = v->get<bool>();
  if (const Json* v = jr::at(c, "connectionRate")) {
    // Unlike the integer settings, any non-negative number is taken, including a fraction.
    if (!v->is_number() || v->get<double>() < 0) return "setting \"connectionRate\" must be a number";
    s.connectionRate = v->get<double>();
  }
  if (const Json* r = jr::at(c, "rooms"))
    if (auto e = takeRooms(*r, s.rooms)) return e;
  if (const Json* r = jr::at(c, "relay")) {
    if (auto e = takeNumber(*r, "byteRate", s.relay.byteRate)) return e;
    if (auto e = takeNumber(*r, "byteBurst", s.relay.byteBurst)) return e;
  }
  // A present array replaces the whole list, and entries that are not strings are skipped, so an
  // empty array clears the list.
  if (const Json* v = jr::at(c, "trustedProxies"); v && v->is_array()) {
    s.trustedProxies.clear();
    for (const auto& e : *v)
      if (e.is_string()) s.trustedProxies.push_back(e.get<std::string>());
  }
  if (const Json* pk = jr::at(c, "passkey")) {
    takeText(*pk, "rpId", s.passkeyRpId);
    // The same replacement rule applies here as for trustedProxies.
    if (const Json* o = jr::at(*pk, "origins"); o && o->is_array()) {
      s.passkeyOrigins.clear();
      for (const auto& e : *o)
        if (e.is_string()) s.passkeyOrigins.push_back(e.get<std::string>());
    }
  }
  if (const Json* w = jr::at(c, "whatsapp")) {
    takeText(*w, "apiBase", s.whatsapp.apiBase);
    takeText(*w, "phoneNumberId", s.whatsapp.phoneNumberId);
    takeText(*w, "accessToken", s.whatsapp.accessToken);
    takeText(*w, "template", s.whatsapp.templateName);
    takeText(*w, "language", s.whatsapp.language);
  }
  if (const Json* p = jr::at(c, "providers"); p && p->is_object()) {
    for (auto it = p->begin(); it != p->end(); ++it) {
      // Each provider starts from the defaults, so idField is "sub" unless given, and an entry
      // wholly replaces any earlier provider under the same key.
      ProviderSettings ps;
      takeText(it.value(), "clientId", ps.clientId);
      takeText(it.value(), "clientSecret", ps.clientSecret);
      takeText(it.value(), "authorizeUrl", ps.authorizeUrl);
      takeText(it.value(), "tokenUrl", ps.tokenUrl);
      takeText(it.value(), "userInfoUrl", ps.userInfoUrl);
      takeText(it.value(), "scope", ps.scope);
      takeText(it.value(), "idField", ps.idField);
      takeText(it.value(), "nameField", ps.nameField);
      s.providers[it.key()] = ps;
    }
  }
  return std::nullopt;
}

std::optional<std::string> applyEnvironment(Settings& s) {
  // An empty variable counts as unset, so setting a variable to empty text cannot clear a field.
  auto env = [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    if (!v || !*v) return std::nullopt;
    return std::string(v);
  };
  if (auto v = env("VORA_SERVICE_LISTEN")) {
    auto l = parseListen(*v);
    if (!l) return "VORA_SERVICE_LISTEN must be HOST:PORT";
    s.listenHost = l->first;
    s.listenPort = l->second;
  }
  if (auto v = env("VORA_SERVICE_DATA_DIR")) s.dataDir = *v;
  if (auto v = env("VORA_SERVICE_DATABASE")) s.databasePath = *v;
  // This is read after VORA_SERVICE_DATABASE, so it wins when both are set.
  if (auto v = env("VORA_SERVICE_DATABASE_URL")) s.databasePath = *v;
  if (auto v = env("VORA_SERVICE_REDIS_URL")) s.redisUrl = *v;
  if (auto v = env("VORA_SERVICE_TRUSTED_PROXIES")) {
    s.trustedProxies.clear();
    std::stringstream list(*v);
    for (std::string item; std::getline(list, item, ',');)
      if (!item.empty()) s.trustedProxies.push_back(item);
  }
  if (auto v = env("VORA_SERVICE_TLS_CERT")) s.tlsCert = *v;
  if (auto v = env("VORA_SERVICE_TLS_KEY")) s.tlsKey = *v;
  if (auto v = env("VORA_SERVICE_CARD_FILE")) s.cardFile = *v;
  if (auto v = env("VORA_SERVICE_OSRM_URL")) s.osrmUrl = *v;
  if (auto v = env("VORA_SERVICE_PUBLIC_URL")) s.publicUrl = *v;
  if (auto v = env("VORA_SERVICE_PASSKEY_RP_ID")) s.passkeyRpId = *v;
  // Only one origin is taken, and it replaces the whole list.
  if (auto v = env("VORA_SERVICE_PASSKEY_ORIGIN")) s.passkeyOrigins = {*v};
  if (auto v = env("VORA_SERVICE_WHATSAPP_TOKEN")) s.whatsapp.accessToken = *v;
  if (auto v = env("VORA_SERVICE_WHATSAPP_PHONE_ID")) s.whatsapp.phoneNumberId = *v;
  if (auto v = env("VORA_SERVICE_WHATSAPP_TEMPLATE")) s.whatsapp.templateName = *v;
  // Any text other than "0" or "false" turns the log on, so "no" means on.
  if (auto v = env("VORA_SERVICE_ACCESS_LOG")) s.accessLog = *v != "0" && *v != "false";
  if (auto v = env("VORA_SERVICE_CONNECTION_RATE")) {
    char* end = nullptr;
    double rate = std::strtod(v->c_str(), &end);
    // The whole text must be a number, so "5x" and " " fail, and !(rate >= 0) refuses negatives
    // and NaN as well.
    if (end == v->c_str() || *end || !(rate >= 0)) return "VORA_SERVICE_CONNECTION_RATE must be a number";
    s.connectionRate = rate;
  }
  for (const auto& i : kIntSettings) {
    auto v = env(i.env);
    if (!v) continue;
    char* end = nullptr;
    // Only base 10 is read; a number too large for long long saturates and then fails the hi
    // check.
    long long n = std::strtoll(v->c_str(), &end, 10);
    if (end == v->c_str() || *end || n < i.lo || n > i.hi)
      return std::string(i.env) + " must be a whole number from " + std::to_string(i.lo) +
             " to " + std::to_string(i.hi);
    // The range check above keeps the value within int.
    s.*i.field = static_cast<int>(n);
  }
  return std::nullopt;
}

}  // namespace vora::service
