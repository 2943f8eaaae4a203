// Provider sign-in against a small OAuth 2 provider stand-in on another loopback port: start,
// the browser's trip to the callback, and the app's polling.
#include <atomic>
#include <fstream>
#include <thread>

#include <boost/asio/ip/tcp.hpp>

#include "service/core/crypto.h"
#include "service/http/message.h"
#include "tests/service/service_fixture.h"

namespace vora::test {
namespace {

using service::Request;

// Answers the token exchange (checking the PKCE verifier) and the user-info request.
class ProviderStandIn {
 public:
  // Port 0 lets the system pick a free loopback port; serving starts on its own thread during
  // construction.
  ProviderStandIn() : acceptor_(ioc_, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0)) {
    thread_ = std::thread([this] { run(); });
  }
  // Setting the flag and then connecting once wakes the blocking accept, so run sees stopping_ and
  // returns before the join.
  ~ProviderStandIn() {
    stopping_ = true;
    beast::error_code ec;
    tcp::socket poke(ioc_);
    poke.connect(acceptor_.local_endpoint(), ec);
    thread_.join();
  }
  uint16_t port() const { return acceptor_.local_endpoint().port(); }
  // Filled by start() from the authorize URL before the callback triggers the token exchange.
  std::string codeChallenge;  // from the authorize URL
  std::atomic<int> tokenRequests{0};

 private:
  // Serves one request per accepted connection, one at a time, answering in HTTP/1.1. An accept or
  // read error skips to the next connection.
  void run() {
    while (!stopping_) {
      tcp::socket s(ioc_);
      beast::error_code ec;
      acceptor_.accept(s, ec);
      if (ec || stopping_) continue;
      beast::flat_buffer buf;
      http::request<http::string_body> req;
      http::read(s, buf, req, ec);
      if (ec) continue;
      http::response<http::string_body> res{http::status::ok, 11};
      res.set(http::field::content_type, "application/json");
      std::string target(req.target());
      if (target == "/token") {
        ++tokenRequests;
        Request form;
        // The form-encoded token body is parsed with Request's query parsing, since both are
        // key=value pairs joined by '&'.
        form.query = req.body();
        std::string verifier = form.queryParam("code_verifier");
        auto d = service::sha256(verifier);
        // Issues the token only for the expected code and client credentials, and only when
        // base64url(SHA-256(verifier)) equals the recorded challenge, which is the S256 PKCE rule.
        // Anything else gets 400 invalid_grant.
        bool ok = form.queryParam("grant_type") == "authorization_code" &&
                  form.queryParam("code") == "good-code" && form.queryParam("client_id") == "vora-app" &&
                  form.queryParam("client_secret") == "s3cret" &&
                  service::base64UrlEncode(d.data(), d.size()) == codeChallenge;
        if (ok) res.body() = R"({"access_token":"at-1","token_type":"bearer"})";
        else {
          res.result(http::status::bad_request);
          res.body() = R"({"error":"invalid_grant"})";
        }
      } else if (target == "/userinfo" && req[http::field::authorization] == "Bearer at-1") {
        // User info needs the bearer token issued above; every other request gets 401.
        res.body() = R"({"sub":"user-42","name":"Chan Dara"})";
      } else {
        res.result(http::status::unauthorized);
        res.body() = "{}";
      }
      res.prepare_payload();
      http::write(s, res, ec);
    }
  }

  boost::asio::io_context ioc_;
  tcp::acceptor acceptor_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

class Providers : public ServiceFixture {
 protected:
  void SetUp() override {
    std::string base = "http://127.0.0.1:" + std::to_string(provider_.port());
    // The process id in the file name keeps concurrent test programs from sharing one config.
    config_ = std::filesystem::temp_directory_path() / ("vora-provider-" + std::to_string(getpid()) + ".json");
    std::ofstream(config_) << Json{{"providers",
                                    {{"google",
                                      {{"clientId", "vora-app"},
                                       {"clientSecret", "s3cret"},
                                       {"authorizeUrl", base + "/authorize"},
                                       {"tokenUrl", base + "/token"},
                                       {"userInfoUrl", base + "/userinfo"},
                                       {"scope", "openid profile"}}}}}}
                                  .dump();
    ServiceProcess::Options options;
    options.configFile = config_.string();
    startService(options);
  }
  void TearDown() override {
    // Stops the service before deleting the config it was started with.
    ServiceFixture::TearDown();
    std::filesystem::remove(config_);
  }

  // Starts a sign-in; returns the pending id and the state the browser would carry.
  std::pair<std::string, std::string> start() {
    auto a = http().post("/v1/auth/provider/start", {{"provider", "google"}});
    EXPECT_EQ(a.status, 200u) << a.body;
    std::string url = a.json()["url"];
    Request r;
    // The part after the first '?' is parsed as query parameters.
    r.query = url.substr(url.find('?') + 1);
    EXPECT_EQ(url.substr(0, url.find('?')), "http://127.0.0.1:" + std::to_string(provider_.port()) + "/authorize");
    EXPECT_EQ(r.queryParam("redirect_uri"), service().baseUrl() + "/v1/auth/provider/callback");
    EXPECT_EQ(r.queryParam("code_challenge_method"), "S256");
    provider_.codeChallenge = r.queryParam("code_challenge");
    return {a.json()["pending"], r.queryParam("state")};
  }

  ProviderStandIn provider_;
  std::filesystem::path config_;
};

TEST_F(Providers, AuthorizationCodeFlowEndsInOneSession) {
  auto [pending, state] = start();
  EXPECT_EQ(http().get("/v1/auth/pending/" + pending).json()["status"], "pending");

  // The browser comes back from the provider.
  auto page = http().get("/v1/auth/provider/callback?state=" + service::percentEncode(state) + "&code=good-code");
  EXPECT_EQ(page.status, 200u) << page.body;
  // One callback causes exactly one token exchange.
  EXPECT_EQ(provider_.tokenRequests, 1);

  auto ready = http().get("/v1/auth/pending/" + pending);
  ASSERT_EQ(ready.status, 200u);
  Json j = ready.json();
  EXPECT_EQ(j["status"], "ready");
  EXPECT_EQ(j["user"]["method"], "google");
  EXPECT_EQ(j["user"]["displayName"], "Chan Dara");
  std::string account = j["user"]["id"];
  // The handed-out token must be accepted by another endpoint.
  EXPECT_EQ(http().get("/v1/driver/status", j["token"]).status, 200u);
  // The session is handed out once.
  EXPECT_EQ(http().get("/v1/auth/pending/" + pending).status, 404u);
  // A used state cannot finish another sign-in.
  EXPECT_EQ(http().get("/v1/auth/provider/callback?state=" + service::percentEncode(state) + "&code=good-code").status, 400u);

  // The same provider user signs in to the same account.
  auto [second, state2] = start();
  // A second flow for the same provider subject, expected to reach the same account id.
  http().get("/v1/auth/provider/callback?state=" + service::percentEncode(state2) + "&code=good-code");
  EXPECT_EQ(http().get("/v1/auth/pending/" + second).json()["user"]["id"], account);
}

TEST_F(Providers, RefusalsAndFailuresEndThePendingSignIn) {
  auto [denied, s1] = start();
  // A provider refusal ends the pending sign-in with an error instead of leaving it pending.
  http().get("/v1/auth/provider/callback?state=" + service::percentEncode(s1) + "&error=access_denied");
  Json d = http().get("/v1/auth/pending/" + denied).json();
  EXPECT_EQ(d["status"], "error");
  EXPECT_EQ(d["error"], "provider_denied");

  auto [failed, s2] = start();
  auto page = http().get("/v1/auth/provider/callback?state=" + service::percentEncode(s2) + "&code=bad-code");
  EXPECT_EQ(page.status, 502u);
  EXPECT_EQ(http().get("/v1/auth/pending/" + failed).json()["error"], "provider_failed");

  EXPECT_EQ(http().get("/v1/auth/provider/callback?state=unknown&code=good-code").status, 400u);
  EXPECT_EQ(http().get("/v1/auth/pending/no-such-id").status, 404u);
  // wechat is absent from the written config.
  auto unconfigured = http().post("/v1/auth/provider/start", {{"provider", "wechat"}});
  EXPECT_EQ(unconfigured.status, 503u);
  EXPECT_EQ(unconfigured.error(), "provider_unconfigured");
}

}  // namespace
}  // namespace vora::test
