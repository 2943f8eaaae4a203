// The real vora-service under misuse: bad command lines, floods, stolen or stale credentials,
// other accounts' data and a second process on one data folder. Each case checks that the
// service refuses the abuse, stays healthy and leaves other users unharmed.
#include <poll.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <mutex>
#include <thread>

#include <boost/asio/ip/tcp.hpp>

#include "app/identity/key_rules.h"
#include "p2p/z32.h"
#include "service/core/crypto.h"
#include "service/ledger/merkle.h"
#include "tests/service/service_fixture.h"

namespace vora::test {
namespace {

// Uses VORA_SERVICE_BIN when it is set and not empty; otherwise it uses the default built into the
// test.
const char* serviceBin() {
  const char* bin = std::getenv("VORA_SERVICE_BIN");
  return bin && *bin ? bin : VORA_SERVICE_BIN_DEFAULT;
}

struct CommandResult {
  // Also stays -1 when the pipe could not be opened.
  int exitCode = -1;  // -1 when it did not exit normally
  std::string output;  // standard output and error
};

// Runs vora-service with `args`; `timeout` stops a service that should have refused to start.
CommandResult runService(const std::string& args) {
  // The arguments go into a shell command unquoted, so callers put the data folder in single
  // quotes. The 2>&1 gathers both streams into output, and timeout ends a service that starts
  // listening when it should have refused.
  std::string cmd = std::string("timeout 60 ") + serviceBin() + " " + args + " 2>&1";
  FILE* pipe = popen(cmd.c_str(), "r");
  CommandResult r;
  if (!pipe) return r;
  char buf[512];
  while (fgets(buf, sizeof buf, pipe)) r.output += buf;
  int status = pclose(pipe);
  // exitCode stays -1 when the shell did not exit normally, for example when it was killed by a
  // signal.
  if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
  return r;
}

// An outside HTTP API on another loopback port (the WhatsApp sender's): answers every request
// with 200 and {} and keeps the bodies it was sent.
class ApiStandIn {
 public:
  // Binding port 0 on loopback lets the system choose a free port, which base() reads back.
  ApiStandIn() : acceptor_(ioc_, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0)) {
    thread_ = std::thread([this] { run(); });
  }
  ~ApiStandIn() {
    // Sets the flag first, then connects once to wake the blocking accept, so the loop sees the
    // flag and the thread can be joined.
    stopping_ = true;
    beast::error_code ec;
    tcp::socket poke(ioc_);
    poke.connect(acceptor_.local_endpoint(), ec);
    thread_.join();
  }
  std::string base() const {
    return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port());
  }
  std::vector<std::string> bodies() {
    std::lock_guard lock(mutex_);
    return bodies_;
  }

 private:
  void run() {
    while (!stopping_) {
      tcp::socket s(ioc_);
      beast::error_code ec;
      acceptor_.accept(s, ec);
      // On an accept error or once stopping, the loop goes back to check the flag; the waking
      // connection is never served.
      if (ec || stopping_) continue;
      beast::flat_buffer buf;
      http::request<http::string_body> req;
      http::read(s, buf, req, ec);
      // A request that cannot be read is dropped with no answer and no recorded body.
      if (ec) continue;
      {
        std::lock_guard lock(mutex_);
        bodies_.push_back(req.body());
      }
      // 11 is the HTTP version, 1.1.
      http::response<http::string_body> res{http::status::ok, 11};
      res.set(http::field::content_type, "application/json");
      res.body() = "{}";
      res.prepare_payload();
      http::write(s, res, ec);
    }
  }

  boost::asio::io_context ioc_;
  tcp::acceptor acceptor_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> bodies_;
};

// An outside API that takes requests and answers none until released: a messaging service that
// hangs. Counts the requests it holds and those whose client gave up waiting.
class HangingApi {
 public:
  // Accepts on a free loopback port and gives each connection its own thread, which holds the
  // request until release() is called.
  HangingApi() : acceptor_(ioc_, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0)) {
    thread_ = std::thread([this] { run(); });
  }
  ~HangingApi() {
    // Releasing first lets every held thread answer and end, so the joins below do not wait
    // forever.
    release();
    stopping_ = true;
    beast::error_code ec;
    tcp::socket poke(ioc_);
    poke.connect(acceptor_.local_endpoint(), ec);
    thread_.join();
    for (auto& t : held_) t.join();
  }
  std::string base() const {
    return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port());
  }
  void release() { released_ = true; }
  std::atomic<int> holding{0};
  std::atomic<int> abandoned{0};

 private:
  void run() {
    while (!stopping_) {
      auto s = std::make_shared<tcp::socket>(ioc_);
      beast::error_code ec;
      acceptor_.accept(*s, ec);
      if (ec || stopping_) continue;
      // The lambda holds the shared socket, which keeps it alive for as long as its thread runs.
      held_.emplace_back([this, s] { hold(*s); });
    }
  }
  void hold(tcp::socket& s) {
    beast::flat_buffer buf;
    http::request<http::string_body> req;
    beast::error_code ec;
    http::read(s, buf, req, ec);
    if (ec) return;
    // Counts only requests that were read in full and are now being held.
    ++holding;
    while (!released_) {
      pollfd p{s.native_handle(), POLLIN, 0};
      // Nothing more is expected from the client, so readable data on the held socket means the
      // client closed it. Polling every 20 ms also lets the loop notice release().
      if (::poll(&p, 1, 20) > 0) {  // the client closed: it stopped waiting
        ++abandoned;
        return;
      }
    }
    http::response<http::string_body> res{http::status::ok, 11};
    res.body() = "{}";
    res.prepare_payload();
    http::write(s, res, ec);
  }

  boost::asio::io_context ioc_;
  tcp::acceptor acceptor_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> released_{false};
  std::thread thread_;
  std::vector<std::thread> held_;
};

// A config file in the temporary folder, removed with the object.
struct ConfigFile {
  explicit ConfigFile(const Json& content) {
    // The process id and a static counter give each file its own name across tests and concurrent
    // test processes.
    static std::atomic<int> n{0};
    path = std::filesystem::temp_directory_path() /
           ("vora-abuse-" + std::to_string(getpid()) + "-" + std::to_string(n++) + ".json");
    std::ofstream(path) << content.dump();
  }
  ~ConfigFile() { std::filesystem::remove(path); }
  std::filesystem::path path;
};

// A cart line to the Kitchen. Tests vary the order id, the payer and the amount, and the other
// fields stay fixed.
Json ledgerLine(const std::string& id, const std::string& from, int64_t cents = 400) {
  return {{"id", id},       {"kind", "cart"},  {"from", from},     {"to", "Kitchen"},
          {"cents", cents}, {"feeCents", 20},  {"tipCents", 100}, {"memo", ""}};
}

// Reads two hex characters per byte into a 32-byte digest. Bytes past the end of a shorter string
// stay zero.
service::Digest digestOf(const std::string& hex) {
  service::Digest d{};
  for (size_t i = 0; i < 32 && 2 * i + 1 < hex.size(); ++i)
    d[i] = static_cast<uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
  return d;
}

class Abuse : public ServiceFixture {
 protected:
  // The account's proof of an order's line checks against the head it answers.
  void expectProof(const SignedIn& who, const std::string& orderId, const Json& line) {
    // The proof answer carries the line text, its leaf hash, its index, the tree size, the path
    // and the root. verifyInclusion rebuilds the root from the leaf and the path and compares it.
    auto a = http().get("/v1/ledger/proof?id=" + orderId, who.token);
    ASSERT_EQ(a.status, 200u) << a.body;
    Json p = a.json();
    EXPECT_EQ(p["line"], line.dump());
    std::vector<service::Digest> path;
    for (const auto& h : p["proof"]) path.push_back(digestOf(h));
    EXPECT_TRUE(service::MerkleTree::verifyInclusion(
        digestOf(p["leaf"]), p["index"].get<size_t>(), p["treeSize"].get<size_t>(), path,
        digestOf(p["root"])));
  }
};

TEST_F(Abuse, AdminWithOnlyOptionsIsAUsageError) {
  // An admin command line with only options, a bare option or nothing at all must exit with code 2
  // and print the list of admin commands.
  for (const char* args : {"--note X", "--note", ""}) {
    SCOPED_TRACE(args);
    auto r = runService("admin --data-dir '" + service().dataDir() + "' " + args);
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_NE(r.output.find("admin commands"), std::string::npos) << r.output;
  }
}

TEST_F(Abuse, DevelopmentModeStaysOnLoopbackAndNeverEchoesARealSendersCode) {
  // Refused before it listens anywhere else.
  for (const char* listen : {"0.0.0.0:0", "[::]:0", "192.0.2.1:0"}) {
    SCOPED_TRACE(listen);
    auto r = runService(std::string("serve --dev --listen ") + listen + " --data-dir '" +
                        service().dataDir() + "'");
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_EQ(r.output.find("\"listening\""), std::string::npos) << r.output;
  }
  // The development service warns at start.
  EXPECT_NE(service().output().find("\"development_mode\""), std::string::npos);

  // A configured sender delivers the code; the answer does not carry it, even in dev mode.
  ApiStandIn whatsapp;
  ConfigFile config(Json{{"whatsapp", {{"apiBase", whatsapp.base()}}}});
  ServiceProcess::Options options;
  options.configFile = config.path.string();
  options.env = {{"VORA_SERVICE_WHATSAPP_TOKEN", "t"},
                 {"VORA_SERVICE_WHATSAPP_PHONE_ID", "42"},
                 {"VORA_SERVICE_WHATSAPP_TEMPLATE", "code"}};
  startService(options);
  auto a = http().post("/v1/auth/whatsapp/start", {{"phone", "+85512345678"}});
  ASSERT_EQ(a.status, 200u) << a.body;
  EXPECT_FALSE(a.json().contains("devCode")) << a.body;
  ASSERT_EQ(whatsapp.bodies().size(), 1u);
  EXPECT_NE(whatsapp.bodies()[0].find("85512345678"), std::string::npos);
}

TEST_F(Abuse, AccessLogShowsRoutesNotCapabilities) {
  const std::string secret = "Zk3pendingSecret0123456789abcdef";
  // A secret in the path of a pending sign-in route, or of an unknown route, must not appear
  // anywhere in the access log.
  EXPECT_EQ(http().get("/v1/auth/pending/" + secret).status, 404u);
  EXPECT_EQ(http().get("/v1/unknown/" + secret).status, 404u);
  EXPECT_EQ(http().get("/health").status, 200u);
  // Stopping first makes sure every log line has been written before the output is read.
  service().stop();  // every line written
  std::string log = service().output();
  EXPECT_EQ(log.find(secret), std::string::npos) << log;
  // The pending route is logged with its secret part replaced by a wildcard.
  EXPECT_NE(log.find("\"path\":\"/v1/auth/pending/*\""), std::string::npos) << log;
  EXPECT_NE(log.find("\"path\":\"/health\""), std::string::npos) << log;
}

TEST_F(Abuse, AnOrderIdPostedFirstByAnotherAccountDoesNotBlockThePayer) {
  auto ann = registerEmail("ann@example.com");
  auto mallory = registerEmail("mallory@example.com", "Mallory");
  // Mallory read the order id off Ann's payment code and posts it first.
  Json squat = ledgerLine("VORA-1700000000-ab12", mallory.id, 1);
  ASSERT_EQ(http().post("/v1/ledger", squat, mallory.token).status, 200u);

  Json line = ledgerLine("VORA-1700000000-ab12", ann.id);
  auto paid = http().post("/v1/ledger", line, ann.token);
  ASSERT_EQ(paid.status, 200u) << paid.body;
  EXPECT_EQ(paid.json()["ok"], true);
  std::string root = paid.json()["root"];
  // Ann's retry is still idempotent, and her own order id still refuses a different line.
  EXPECT_EQ(http().post("/v1/ledger", line, ann.token).json()["root"], root);
  EXPECT_EQ(http().post("/v1/ledger", ledgerLine("VORA-1700000000-ab12", ann.id, 1), ann.token).error(),
            "ledger_conflict");
  // Each account proves its own line.
  expectProof(ann, "VORA-1700000000-ab12", line);
  // Each account's proof returns its own line for the shared order id.
  expectProof(mallory, "VORA-1700000000-ab12", squat);
  expectHealthy();
}

TEST_F(Abuse, ASecondServiceOnOneDataFolderIsRefused) {
  // Skipped on PostgreSQL, where services share a database by design.
  if (onPostgres()) GTEST_SKIP() << "services share a PostgreSQL database by design";
  auto ann = registerEmail("ann@example.com");
  ASSERT_EQ(http().post("/v1/ledger", ledgerLine("VORA-1", ann.id), ann.token).status, 200u);
  // A second serve on the same data folder must exit with code 1, say another vora-service holds
  // it, and never reach listening.
  auto second = runService("serve --listen 127.0.0.1:0 --data-dir '" + service().dataDir() + "'");
  EXPECT_EQ(second.exitCode, 1) << second.output;
  EXPECT_NE(second.output.find("another vora-service"), std::string::npos) << second.output;
  EXPECT_EQ(second.output.find("\"listening\""), std::string::npos) << second.output;

  // The first one goes on; admin commands (which do not serve) still run beside it.
  Json line = ledgerLine("VORA-2", ann.id);
  ASSERT_EQ(http().post("/v1/ledger", line, ann.token).status, 200u);
  expectProof(ann, "VORA-2", line);
  // An admin command runs beside the serving process; empty output means there are no reports.
  EXPECT_EQ(admin("reports"), "");
  // The lock goes with the process, even a killed one.
  service().kill();
  ASSERT_TRUE(service().start()) << service().error();
  expectHealthy();
}

TEST_F(Abuse, ALedgerLineWrittenBehindTheServicesBackDoesNotStopIt) {
  auto ann = registerEmail("ann@example.com");
  ASSERT_EQ(http().post("/v1/ledger", ledgerLine("VORA-1", ann.id), ann.token).status, 200u);
  // Another writer appends line 2 directly; the service's tree does not know it.
  Json rogue = ledgerLine("VORA-R", "someone");
  // The rogue row gets a real leaf hash of its line, so it is a well-formed ledger row with
  // sequence 2.
  std::string leaf = service::hexOf(service::MerkleTree::leafHash(rogue.dump()));
  storeExec("INSERT INTO ledger (seq, order_id, account_id, line, leaf, created_at) "
            "VALUES (2, 'VORA-R', 'someone', '" + rogue.dump() + "', " + blobLiteral(leaf) + ", 0)");

  Json line = ledgerLine("VORA-3", ann.id);
  auto a = http().post("/v1/ledger", line, ann.token);
  ASSERT_EQ(a.status, 200u) << a.body;
  expectProof(ann, "VORA-3", line);
  EXPECT_EQ(http().get("/v1/ledger/proof?id=VORA-3", ann.token).json()["treeSize"], 3);
  expectHealthy();
}

TEST_F(Abuse, AnotherAccountCannotTakeOverADirectoryEntry) {
  auto ann = registerEmail("ann@example.com", "Ann Sok");
  auto mallory = registerEmail("mallory@example.com", "Mallory");
  DeviceKey device = DeviceKey::generate();
  const std::string endpoint = p2p::z32Encode(device.publicKey());
  // Claims the endpoint for an address as the given account. The signature field is sent only when
  // one is given.
  auto here = [&](const SignedIn& who, const std::string& addr, const std::string& signature = "") {
    Json body = {{"endpoint", endpoint}, {"addr", addr}};
    if (!signature.empty()) body["signature"] = signature;
    return http().post("/v1/phone/here", body, who.token);
  };
  // Looks up the endpoint in the directory as Ann and returns the list of matches.
  auto listed = [&] { return http().get("/v1/phone/find?q=" + endpoint, ann.token).json()["matches"]; };
  ASSERT_EQ(here(ann, "AAAA").status, 200u);

  // Mallory's attempts to take the endpoint. A missing signature is endpoint_taken; a signature by
  // another key, for another account, for another address, or one that is not a signature at all,
  // is signature_invalid.
  struct Case {
    const char* name;
    std::string signature;
    std::string error;
  } cases[] = {
      {"no signature", "", "endpoint_taken"},
      {"signed by another key", DeviceKey::generate().signProof("phone-here/" + mallory.id, "EVIL"),
       "signature_invalid"},
      {"signed for another account", device.signProof("phone-here/" + ann.id, "EVIL"), "signature_invalid"},
      {"signed for another address", device.signProof("phone-here/" + mallory.id, "AAAA"), "signature_invalid"},
      {"not a signature", "abc", "signature_invalid"},
  };
  // After each refused attempt, Ann's entry must still list AAAA under her name.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto a = here(mallory, "EVIL", c.signature);
    EXPECT_EQ(a.status, 403u) << a.body;
    EXPECT_EQ(a.error(), c.error);
    Json expected = Json::array({{{"endpoint", endpoint}, {"addr", "AAAA"}, {"name", "Ann Sok"}}});
    EXPECT_EQ(listed(), expected);
  }
  // The owner moves freely; the device's key hands the number to a new account.
  ASSERT_EQ(here(ann, "BBBB").status, 200u);
  EXPECT_EQ(listed()[0]["addr"], "BBBB");
  auto moved = here(mallory, "CCCC", device.signProof("phone-here/" + mallory.id, "CCCC"));
  ASSERT_EQ(moved.status, 200u) << moved.body;
  EXPECT_EQ(listed()[0]["name"], "Mallory");
  EXPECT_EQ(here(ann, "DDDD").error(), "endpoint_taken");
}

TEST_F(Abuse, SessionsEndAfterTheirIdleAndAbsoluteLifetimes) {
  ServiceProcess::Options options;
  // An idle lifetime of one hour and an absolute lifetime of two hours.
  options.env = {{"VORA_SERVICE_SESSION_IDLE_SECONDS", "3600"},
                 {"VORA_SERVICE_SESSION_MAX_SECONDS", "7200"}};
  startService(options);
  auto idle = registerEmail("idle@example.com");
  auto old = registerEmail("old@example.com");
  auto active = registerEmail("active@example.com");
  // Moves one column of the account's session rows back by the given number of seconds, straight
  // in the store.
  auto age = [&](const SignedIn& who, const std::string& column, int seconds) {
    storeExec("UPDATE tokens SET " + column + " = " + column + " - " +
                            std::to_string(seconds) + " WHERE account_id = '" + who.id + "'");
  };
  // idle is 3700 s unused, past 3600; old was created 7300 s ago, past 7200; active is 3000 s
  // behind on both and inside both limits.
  age(idle, "used_at", 3700);         // unused for longer than the idle lifetime
  age(old, "created_at", 7300);       // used just now, but signed in too long ago
  age(active, "used_at", 3000);       // still within both
  age(active, "created_at", 3000);

  EXPECT_EQ(http().get("/v1/driver/status", idle.token).status, 401u);
  EXPECT_EQ(http().get("/v1/driver/status", old.token).status, 401u);
  EXPECT_EQ(http().post("/v1/ledger", ledgerLine("VORA-1", old.id), old.token).error(), "unauthorized");
  EXPECT_EQ(http().get("/v1/driver/status", active.token).status, 200u);
  // The use renewed the idle lifetime: ageing it by as much again does not end the session.
  age(active, "used_at", 3000);
  EXPECT_EQ(http().get("/v1/driver/status", active.token).status, 200u);
  // An expired session stays gone; signing in again gives a working one.
  EXPECT_EQ(http().get("/v1/driver/status", idle.token).status, 401u);
  // Logging in with the password again gives a new token that works, while the expired one stays
  // refused.
  auto again = http().post("/v1/auth/email/login",
                           {{"email", "idle@example.com"}, {"password", "correct horse"}, {"name", ""}});
  ASSERT_EQ(again.status, 200u);
  EXPECT_EQ(http().get("/v1/driver/status", again.json()["token"]).status, 200u);
}

TEST_F(Abuse, UnansweredChallengesAndProviderSignInsAreBoundedPerAddressAndSwept) {
  ConfigFile config(Json{{"providers",
                          {{"google",
                            {{"clientId", "vora-app"},
                             {"clientSecret", "s3cret"},
                             {"authorizeUrl", "http://127.0.0.1:9/authorize"},
                             {"tokenUrl", "http://127.0.0.1:9/token"},
                             {"userInfoUrl", "http://127.0.0.1:9/userinfo"}}}}}});
  ServiceProcess::Options options;
  options.configFile = config.path.string();
  // At most three open challenges and two pending provider sign-ins per address, with expired rows
  // swept every second.
  options.env = {{"VORA_SERVICE_CHALLENGES_PER_ADDRESS", "3"},
                 {"VORA_SERVICE_PENDING_PER_ADDRESS", "2"},
                 {"VORA_SERVICE_SWEEP_SECONDS", "1"}};
  startService(options);
  HttpClient elsewhere(service().port());
  elsewhere.setSource("127.0.0.2");

  DeviceKey key = DeviceKey::generate();
  auto keyChallenge = [&](HttpClient& client) {
    return client.post("/v1/auth/key/challenge", {{"publicKey", key.publicKeyEncoded()}});
  };
  // A key challenge, a passkey login start and a passkey register start use up the three places,
  // so the fourth request on each path is refused. This shows that the three kinds share one
  // budget.
  auto first = keyChallenge(http());
  ASSERT_EQ(first.status, 200u) << first.body;
  ASSERT_EQ(http().post("/v1/auth/passkey/login/start", Json::object()).status, 200u);
  ASSERT_EQ(http().post("/v1/auth/passkey/register/start", {{"name", "x"}}).status, 200u);
  for (const char* path : {"/v1/auth/key/challenge", "/v1/auth/passkey/login/start",
                           "/v1/auth/passkey/register/start"}) {
    SCOPED_TRACE(path);
    // The body carries both publicKey and name, so each path has what it reads.
    auto refused = http().post(path, {{"publicKey", key.publicKeyEncoded()}, {"name", "x"}});
    EXPECT_EQ(refused.status, 429u) << refused.body;
    EXPECT_EQ(refused.error(), "rate_limited");
    EXPECT_FALSE(refused.headers["retry-after"].empty());
  }
  // Another client is not affected.
  EXPECT_EQ(keyChallenge(elsewhere).status, 200u);
  // Spending a challenge frees its place.
  std::string c = first.json()["challenge"];
  // Finishing the sign-in with a signature over the challenge uses it up and frees its place for a
  // new challenge.
  ASSERT_EQ(http().post("/v1/auth/key/finish", {{"publicKey", key.publicKeyEncoded()},
                                                {"challenge", c},
                                                {"signature", key.signProof(c, "")},
                                                {"name", ""}}).status,
            200u);
  EXPECT_EQ(keyChallenge(http()).status, 200u);

  auto providerStart = [](HttpClient& client) {
    return client.post("/v1/auth/provider/start", {{"provider", "google"}});
  };
  EXPECT_EQ(providerStart(http()).status, 200u);
  EXPECT_EQ(providerStart(http()).status, 200u);
  // The third provider start from this address is over the limit of two; another address is still
  // served.
  EXPECT_EQ(providerStart(http()).error(), "rate_limited");
  EXPECT_EQ(providerStart(elsewhere).status, 200u);

  // Expired rows no longer count, and the timer removes them.
  storeExec("UPDATE challenges SET expires_at = 1; UPDATE pending_sign_ins SET expires_at = 1");
  EXPECT_EQ(keyChallenge(http()).status, 200u);
  EXPECT_EQ(providerStart(http()).status, 200u);
  auto leftOver = [&] {
    return storeQueryInt("SELECT (SELECT COUNT(*) FROM challenges WHERE expires_at = 1) + "
                                "(SELECT COUNT(*) FROM pending_sign_ins WHERE expires_at = 1)");
  };
  for (int i = 0; i < 600 && leftOver() != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(leftOver(), 0);
  // Only the key challenge created after the expiry remains.
  EXPECT_EQ(storeQueryInt("SELECT COUNT(*) FROM challenges"), 1);
  expectHealthy();
}

TEST_F(Abuse, APasswordGuessingFloodBacksOffWithoutHurtingOthers) {
  auto login = [](HttpClient& client, const std::string& email, const std::string& password) {
    return client.post("/v1/auth/email/login", {{"email", email}, {"password", password}, {"name", ""}});
  };
  ServiceProcess::Options options;
  // Three failures per account start a 600-second back-off. The per-address limit of 1000 is never
  // reached here.
  options.env = {{"VORA_SERVICE_LOGIN_FAILURES_PER_ACCOUNT", "3"},
                 {"VORA_SERVICE_LOGIN_FAILURES_PER_ADDRESS", "1000"},
                 {"VORA_SERVICE_LOGIN_BACKOFF_SECONDS", "600"}};
  startService(options);
  registerEmail("ann@example.com");
  registerEmail("bob@example.com");
  HttpClient elsewhere(service().port());
  elsewhere.setSource("127.0.0.2");

  // Four connections guess Ann's password at once.
  std::atomic<int> refused{0}, hashed{0}, other{0};
  // Four threads send ten wrong guesses each, 40 in all.
  std::vector<std::thread> flood;
  for (int t = 0; t < 4; ++t)
    flood.emplace_back([&, t] {
      HttpClient client(service().port());
      for (int i = 0; i < 10; ++i) {
        auto a = login(client, "ann@example.com", "wrong guess " + std::to_string(t * 10 + i));
        if (a.status == 429 && a.error() == "rate_limited" && !a.headers["retry-after"].empty()) ++refused;
        else if (a.status == 401) ++hashed;
        else ++other;
      }
    });
  for (auto& t : flood) t.join();
  // Only the free failures (and guesses already past the check when they were counted) cost a
  // hash; the rest were turned away.
  EXPECT_GE(hashed, 3);
  EXPECT_LE(hashed, 3 + 3);
  EXPECT_EQ(refused, 40 - hashed);
  EXPECT_EQ(other, 0);
  // The right password waits too, from anywhere: an answer would confirm it.
  EXPECT_EQ(login(elsewhere, "ann@example.com", "correct horse").status, 429u);
  // Everyone else signs in as before.
  EXPECT_EQ(login(http(), "bob@example.com", "correct horse").status, 200u);
  EXPECT_EQ(login(elsewhere, "bob@example.com", "correct horse").status, 200u);
  expectHealthy();

  // One address spraying guesses over many accounts waits as well; other addresses do not.
  options.env = {{"VORA_SERVICE_LOGIN_FAILURES_PER_ACCOUNT", "1000"},
                 {"VORA_SERVICE_LOGIN_FAILURES_PER_ADDRESS", "3"},
                 {"VORA_SERVICE_LOGIN_BACKOFF_SECONDS", "600"}};
  startService(options);
  registerEmail("bob@example.com");
  HttpClient another(service().port());
  another.setSource("127.0.0.2");
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(login(http(), "nobody" + std::to_string(i) + "@example.com", "wrong guess").status, 401u);
  // After three failures from this address, even a correct login for another account from it
  // waits; another address still signs in.
  EXPECT_EQ(login(http(), "bob@example.com", "correct horse").error(), "rate_limited");
  EXPECT_EQ(login(another, "bob@example.com", "correct horse").status, 200u);
}

TEST_F(Abuse, PasswordHashingIsBoundedAndTheRestAreToldToComeBack) {
  ServiceProcess::Options options;
  // One hashing thread and a queue of one. With 32 concurrent logins, the extra ones are refused
  // as busy with Retry-After 1.
  options.env = {{"VORA_SERVICE_PASSWORD_HASHERS", "1"},
                 {"VORA_SERVICE_PASSWORD_HASH_QUEUE", "1"},
                 {"VORA_SERVICE_LOGIN_FAILURES_PER_ACCOUNT", "1000"},
                 {"VORA_SERVICE_LOGIN_FAILURES_PER_ADDRESS", "1000"}};
  startService(options);
  std::atomic<int> busy{0}, answered{0}, other{0};
  std::vector<std::thread> flood;
  for (int t = 0; t < 8; ++t)
    flood.emplace_back([&, t] {
      HttpClient client(service().port());
      for (int i = 0; i < 4; ++i) {
        auto a = client.post("/v1/auth/email/login", {{"email", "x" + std::to_string(t) + "@example.com"},
                                                      {"password", "wrong guess " + std::to_string(i)}});
        if (a.status == 503 && a.error() == "busy" && a.headers["retry-after"] == "1") ++busy;
        else if (a.status == 401) ++answered;
        else ++other;
      }
    });
  for (auto& t : flood) t.join();
  EXPECT_GE(busy, 1);
  EXPECT_GE(answered, 1);
  EXPECT_EQ(other, 0);
  // Once the flood is over, hashing is available again.
  EXPECT_EQ(registerEmail("after@example.com").displayName, "Ann");
  expectHealthy();
}

TEST_F(Abuse, WhatsAppCodesHaveAddressAndServiceBudgetsAndADailyCapOnWrongCodes) {
  ServiceProcess::Options options;
  // Three code sends per address, five per hour for the whole service, and four wrong codes per
  // number per day.
  options.env = {{"VORA_SERVICE_CODE_SENDS_PER_ADDRESS", "3"},
                 {"VORA_SERVICE_CODE_SENDS_PER_HOUR", "5"},
                 {"VORA_SERVICE_CODE_FAILURES_PER_DAY", "4"}};
  startService(options);
  HttpClient second(service().port()), third(service().port());
  second.setSource("127.0.0.2");
  third.setSource("127.0.0.3");
  auto start = [](HttpClient& client, const std::string& phone) {
    return client.post("/v1/auth/whatsapp/start", {{"phone", phone}});
  };
  auto verify = [&](const std::string& phone, const std::string& code) {
    return http().post("/v1/auth/whatsapp/verify", {{"phone", phone}, {"code", code}});
  };

  // A number guessed wrong four times today takes no more guesses, not even the right code,
  // and gets no new code; other numbers are not affected.
  const std::string victim = "+85512000001";
  std::string code = start(http(), victim).json()["devCode"];
  ASSERT_EQ(code.size(), 6u);
  // Picks a code that differs from the real one.
  const std::string wrong = code == "000000" ? "000001" : "000000";
  for (int i = 0; i < 4; ++i) EXPECT_EQ(verify(victim, wrong).error(), "code_invalid");
  auto capped = verify(victim, code);
  EXPECT_EQ(capped.status, 429u) << capped.body;
  EXPECT_EQ(capped.error(), "rate_limited");
  // A capped number gets no new code, even when asked from another address.
  EXPECT_EQ(start(second, victim).status, 429u);
  const std::string other = "+85512000002";
  code = start(http(), other).json()["devCode"];
  EXPECT_EQ(verify(other, code).status, 200u);

  // Two sends so far from this address: one more, then it waits; others go on until the
  // service's hourly budget of five is spent.
  EXPECT_EQ(start(http(), "+85512000003").status, 200u);
  EXPECT_EQ(start(http(), "+85512000004").error(), "rate_limited");
  EXPECT_EQ(start(second, "+85512000005").status, 200u);
  EXPECT_EQ(start(second, "+85512000006").status, 200u);
  auto spent = start(third, "+85512000007");
  EXPECT_EQ(spent.status, 429u);
  EXPECT_FALSE(spent.headers["retry-after"].empty());
  expectHealthy();
}

TEST_F(Abuse, ConnectionsAreBudgetedPerClientAddress) {
  ServiceProcess::Options options;
  options.env = {{"VORA_SERVICE_CONNECTIONS_PER_ADDRESS", "3"}};
  startService(options);
  // Closes the fixture's own connection so it does not take one of the three places.
  http().disconnect();
  boost::asio::io_context ioc;
  std::vector<tcp::socket> hogs;
  for (int i = 0; i < 3; ++i) {
    hogs.emplace_back(ioc);
    hogs.back().connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), service().port()));
  }
  // The fourth from that address is closed unanswered; another address is served.
  HttpClient fourth(service().port());
  // Status 0 means the connection was closed without an HTTP answer.
  EXPECT_EQ(fourth.get("/health").status, 0u);
  HttpClient elsewhere(service().port());
  elsewhere.setSource("127.0.0.2");
  EXPECT_EQ(elsewhere.get("/health").status, 200u);
  // A place comes back once a connection closes.
  hogs.pop_back();
  unsigned status = 0;
  for (int i = 0; i < 300 && status != 200; ++i) {
    HttpClient again(service().port());
    status = again.get("/health").status;
    if (status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(status, 200u);
}

TEST_F(Abuse, AHangingOutsideServiceDoesNotStarveTheStore) {
  HangingApi whatsapp;
  // Two workers and two outbound threads. Four code sends are started, so two are held by the
  // hanging API and two wait for an outbound thread.
  ConfigFile config(Json{{"workers", 2}, {"whatsapp", {{"apiBase", whatsapp.base()}}}});
  ServiceProcess::Options options;
  options.configFile = config.path.string();
  options.env = {{"VORA_SERVICE_WHATSAPP_TOKEN", "t"},
                 {"VORA_SERVICE_WHATSAPP_PHONE_ID", "42"},
                 {"VORA_SERVICE_WHATSAPP_TEMPLATE", "code"},
                 {"VORA_SERVICE_OUTBOUND_THREADS", "2"}};
  startService(options);

  std::vector<std::thread> senders;
  std::atomic<int> sent{0};
  for (int i = 0; i < 4; ++i)
    senders.emplace_back([&, i] {
      HttpClient client(service().port());
      if (client.post("/v1/auth/whatsapp/start", {{"phone", "+8551200000" + std::to_string(i)}}).status == 200)
        ++sent;
    });
  // Waits up to 30 seconds until the hanging API holds two requests.
  for (int i = 0; i < 3000 && whatsapp.holding < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(whatsapp.holding, 2);

  // Both outbound threads wait on the messaging service; sign-in, the ledger and the health
  // check are answered meanwhile, before any of those calls gave up.
  auto ann = registerEmail("ann@example.com");
  EXPECT_EQ(http().post("/v1/ledger", ledgerLine("VORA-1", ann.id), ann.token).status, 200u);
  expectHealthy();
  // No held request was given up before the store answered, so those answers did not depend on a
  // timeout.
  EXPECT_EQ(whatsapp.abandoned, 0);

  whatsapp.release();
  for (auto& t : senders) t.join();
  // Once released, all four sends are answered with 200.
  EXPECT_EQ(sent, 4);
}

TEST_F(Abuse, ReportsAreLimitedPerReporterAndNameValidSubjects) {
  ServiceProcess::Options options;
  options.env = {{"VORA_SERVICE_REPORTS_PER_DAY", "3"}};
  startService(options);
  auto rider = registerEmail("rider@example.com");
  auto report = [&](const SignedIn& who, const Json& subject) {
    return http().post("/v1/report", {{"category", "harassment"}, {"subjectId", subject}}, who.token);
  };
  // Subject ids with a space, markup, a slash, 65 characters, a non-ASCII character, nothing at
  // all or a tab are refused with subject_invalid. None of them suspends anyone.
  for (const Json& bad : {Json("p moto"), Json("<img src=x>"), Json("a/b"), Json(std::string(65, 'x')),
                          Json("\u1780"), Json(""), Json("p\tmoto")}) {
    SCOPED_TRACE(bad.dump());
    auto a = report(rider, bad);
    EXPECT_EQ(a.status, 400u) << a.body;
    EXPECT_EQ(a.error(), "subject_invalid");
  }
  EXPECT_EQ(http().get("/v1/suspended").json()["staffIds"], Json::array());

  // Suspension stays immediate; a repeat of the same report answers the first.
  auto first = report(rider, "p_moto");
  ASSERT_EQ(first.status, 200u) << first.body;
  EXPECT_EQ(first.json()["status"], "suspended");
  // Repeating a report returns the first report's id and does not count against the daily three.
  // That is why two more reports are accepted and p_bike, the fourth distinct one, is refused.
  EXPECT_EQ(report(rider, "p_moto").json()["id"], first.json()["id"]);
  EXPECT_EQ(report(rider, "VORA-KH-3302").status, 200u);
  EXPECT_EQ(report(rider, "p_van").status, 200u);
  auto over = report(rider, "p_bike");
  EXPECT_EQ(over.status, 429u) << over.body;
  EXPECT_EQ(over.error(), "rate_limited");
  Json suspended = http().get("/v1/suspended").json()["staffIds"];
  std::sort(suspended.begin(), suspended.end());
  EXPECT_EQ(suspended, Json::array({"VORA-KH-3302", "p_moto", "p_van"}));
  // The rider's status lists the three accepted reports.
  EXPECT_EQ(http().get("/v1/driver/status", rider.token).json()["reports"].size(), 3u);
  // Another rider's report still suspends at once.
  auto other = registerEmail("other@example.com");
  // The limit is per reporter, so another rider's report on p_bike still suspends at once.
  EXPECT_EQ(report(other, "p_bike").json()["status"], "suspended");
}

TEST_F(Abuse, AnExistingDatabaseIsUpgradedAndKeepsItsData) {
  // Skipped on PostgreSQL, since the earlier schemas are SQLite's.
  if (onPostgres()) GTEST_SKIP() << "the earlier schemas are SQLite's";
  auto ann = registerEmail("ann@example.com", "Ann Sok");
  Json line = ledgerLine("VORA-1", ann.id);
  auto posted = http().post("/v1/ledger", line, ann.token);
  ASSERT_EQ(posted.status, 200u);
  const std::string endpoint(52, 'y');
  ASSERT_EQ(http().post("/v1/phone/here", {{"endpoint", endpoint}, {"addr", "AAAA"}}, ann.token).status, 200u);
  service().stop();

  // Back to the first schema: order ids unique over the whole ledger, no session use times, no
  // client addresses or failure counts, no says named on room lines.
  storeExec(R"sql(
    CREATE TABLE ledger_old (
      seq INTEGER PRIMARY KEY, order_id TEXT NOT NULL UNIQUE, account_id TEXT NOT NULL,
      line TEXT NOT NULL, leaf BLOB NOT NULL, created_at INTEGER NOT NULL);
    INSERT INTO ledger_old SELECT seq, order_id, account_id, line, leaf, created_at FROM ledger;
    DROP TABLE ledger;
    ALTER TABLE ledger_old RENAME TO ledger;
    DROP INDEX tokens_by_use;
    ALTER TABLE tokens DROP COLUMN used_at;
    DROP INDEX challenges_by_address;
    DROP INDEX challenges_by_expiry;
    ALTER TABLE challenges DROP COLUMN address;
    DROP INDEX pending_by_address;
    DROP INDEX pending_by_expiry;
    ALTER TABLE pending_sign_ins DROP COLUMN address;
    DROP INDEX phone_sends_by_address;
    ALTER TABLE phone_sends DROP COLUMN address;
    DROP INDEX phone_codes_by_expiry;
    DROP INDEX phone_sends_by_time;
    DROP INDEX tokens_by_age;
    DROP TABLE phone_failures;
    ALTER TABLE room_lines DROP COLUMN ref;
    DROP TABLE driver_applications;
    PRAGMA user_version = 1;
  )sql");

  ASSERT_TRUE(service().start()) << service().error();
  HttpClient after(service().port());
  // A user_version above 1 shows that the service upgraded the schema at start.
  EXPECT_GT(storeQueryInt("PRAGMA user_version"), 1);
  EXPECT_EQ(after.get("/v1/driver/status", ann.token).status, 200u);  // the session lives on
  // Posting the same line again returns the earlier root, which shows that the ledger rows and the
  // repeat check survived the upgrade.
  EXPECT_EQ(after.post("/v1/ledger", line, ann.token).json()["root"], posted.json()["root"]);
  auto proof = after.get("/v1/ledger/proof?id=VORA-1", ann.token);
  EXPECT_EQ(proof.json()["line"], line.dump());
  Json found = after.get("/v1/phone/find?q=" + endpoint, ann.token).json()["matches"];
  // The directory entry written before the downgrade is still found with its address and name.
  EXPECT_EQ(found, Json::array({{{"endpoint", endpoint}, {"addr", "AAAA"}, {"name", "Ann Sok"}}}));
}

}  // namespace
}  // namespace vora::test
