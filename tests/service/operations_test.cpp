// Running the service for operators: the metrics page and client addresses behind a proxy.
#include <map>
#include <sstream>

#include "tests/service/service_fixture.h"

namespace vora::test {
namespace {

class Operations : public ServiceFixture {};

// "name{labels} value" lines of a metrics page, by everything before the value.
std::map<std::string, double> samples(const std::string& page) {
  std::map<std::string, double> out;
  std::istringstream in(page);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    auto space = line.rfind(' ');
    if (space == std::string::npos) {
      ADD_FAILURE() << "not a sample: " << line;
      continue;
    }
    out[line.substr(0, space)] = std::stod(line.substr(space + 1));
  }
  return out;
}

TEST_F(Operations, MetricsCountRequestsAndLedgerLines) {
  auto ann = registerEmail("ann@example.com");
  auto line = [&](int n, int cents) {
    return Json{{"id", "VORA-" + std::to_string(n)}, {"kind", "ride"}, {"from", ann.id},
                {"to", "Driver"}, {"cents", cents}, {"feeCents", 5}, {"tipCents", 0}, {"memo", ""}};
  };
  for (int n = 0; n < 3; ++n) ASSERT_EQ(http().post("/v1/ledger", line(n, 100), ann.token).status, 200u);
  ASSERT_EQ(http().post("/v1/ledger", line(0, 100), ann.token).status, 200u);  // the same line
  ASSERT_EQ(http().post("/v1/ledger", line(0, 999), ann.token).status, 409u);  // a conflict

  auto page = http().get("/metrics");
  ASSERT_EQ(page.status, 200u);
  EXPECT_EQ(page.headers["content-type"].rfind("text/plain", 0), 0u);
  auto s = samples(page.body);
  EXPECT_EQ(s["vora_ledger_lines_added_total"], 3);
  EXPECT_EQ(s["vora_ledger_lines"], 3);
  EXPECT_EQ(s["vora_http_requests_total{route=\"/v1/ledger\",code=\"200\"}"], 4);
  EXPECT_EQ(s["vora_http_requests_total{route=\"/v1/ledger\",code=\"409\"}"], 1);
  EXPECT_EQ(s["vora_http_request_seconds_count{route=\"/v1/ledger\"}"], 5);
  EXPECT_EQ(s["vora_http_request_seconds_bucket{route=\"/v1/ledger\",le=\"+Inf\"}"], 5);
  EXPECT_GE(s["vora_open_connections"], 1);
  EXPECT_EQ(s["vora_rooms"], 0);
}

TEST_F(Operations, BehindATrustedProxyBudgetsAreTheForwardedClients) {
  for (bool trusted : {false, true}) {
    SCOPED_TRACE(trusted ? "trusted" : "not trusted");
    ServiceProcess::Options o;
    o.env = {{"VORA_SERVICE_CHALLENGES_PER_ADDRESS", "1"}};
    if (trusted) o.env.push_back({"VORA_SERVICE_TRUSTED_PROXIES", "192.0.2.9,127.0.0.1"});
    startService(o);
    auto start = [&](const std::string& client) {
      return http().send(http::verb::post, "/v1/auth/passkey/login/start", std::string("{}"), "",
                         {{"X-Forwarded-For", "198.51.100.1, " + client}});
    };
    EXPECT_EQ(start("203.0.113.5").status, 200u);
    EXPECT_EQ(start("203.0.113.5").status, 429u);
    // Another client through the proxy has its own budget only when the proxy is trusted;
    // otherwise the header is the client's own say and counts for nothing.
    EXPECT_EQ(start("203.0.113.6").status, trusted ? 200u : 429u);
  }
}

}  // namespace
}  // namespace vora::test
