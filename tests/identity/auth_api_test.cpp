// The service client against a scripted loopback server: request shapes, answer decoding and
// error codes, and the browser sign-in's polling.
#include <QTcpServer>

#include <gtest/gtest.h>

#include "app/identity/auth_api.h"
#include "app/platform/url_opener.h"
#include "tests/identity/run_task.h"
#include "tests/identity/scripted_server.h"

namespace vora {
namespace {

using testing::run;
using testing::ScriptedAnswer;
using testing::ScriptedServer;
using testing::SeenRequest;
using testing::ServiceUrl;

// Every test here runs tasks on an event loop, so a QCoreApplication must exist before the first
// one.
class AuthApiTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::ensureApp(); }
};

// The code of the AuthApiException the task raises, or "" when it raises nothing or another kind.
template <typename T>
std::string codeOf(QCoro::Task<T> task) {
  // Success gives "", an AuthApiException gives its code, and any other exception gives "<other
  // failure>". No case expects that value, so a wrong exception kind fails the comparison instead
  // of passing as success.
  try {
    run(std::move(task));
  } catch (const AuthApiException& e) {
    return e.code();
  } catch (...) {
    return "<other failure>";
  }
  return "";
}

TEST_F(AuthApiTest, RequestsCarryOnlyTheirBodyTypeAndToken) {
  // Every request gets a 200 with "{}", so the test checks only what the server records.
  ScriptedServer server([](const SeenRequest&) { return ScriptedAnswer{200, "application/json", "{}"}; });
  // Sets VORA_API_URL to this server's address until the scope ends.
  ServiceUrl url(server.url());

  // Four shapes: a post with no body and no token, a post with a body and a token containing a
  // space, a get with an empty token, and a get with a token.
  run(AuthApi::post("/v1/auth/passkey/login/start"));
  run(AuthApi::post("/v1/x", Json{{"b", 1}, {"a", "ខ្មែរ"}}, "tok en"));
  run(AuthApi::get("/v1/suspended", ""));
  run(AuthApi::get("/v1/driver/status", "t0k"));

  const auto& seen = server.requests();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, "/v1/auth/passkey/login/start");
  EXPECT_EQ(seen[0].body, "{}");
  EXPECT_EQ(seen[0].headers.at("content-type"), "application/json");
  // With no token there is no authorization header at all, not an empty one, and a post without a
  // body still sends "{}" as JSON.
  EXPECT_FALSE(seen[0].headers.count("authorization"));

  EXPECT_EQ(seen[1].body, R"({"b":1,"a":"ខ្មែរ"})");  // key order kept, UTF-8
  // The token follows "Bearer " verbatim; its space is not escaped.
  EXPECT_EQ(seen[1].headers.at("authorization"), "Bearer tok en");

  EXPECT_EQ(seen[2].method, "GET");
  // A get sends neither a body nor a content type, and the empty token counts as no token.
  EXPECT_TRUE(seen[2].body.isEmpty());
  EXPECT_FALSE(seen[2].headers.count("content-type"));
  EXPECT_FALSE(seen[2].headers.count("authorization"));
  EXPECT_EQ(seen[3].headers.at("authorization"), "Bearer t0k");
}

// Decoding rules the table encodes. A 200 with an empty body and a 204 both become an empty
// object. A string "error" becomes the code, and the number 7 becomes "7". A null or missing
// "error", a 500 with no body, a top-level array and a bare JSON string all become "failed".
TEST_F(AuthApiTest, AnswersBecomeObjectsOrCodes) {
  struct Case {
    ScriptedAnswer answer;
    std::string code;  // "" for success
    Json object;
  } cases[] = {
      {{200, "application/json", R"({"a":1})"}, "", Json{{"a", 1}}},
      {{200, "application/json", ""}, "", Json::object()},
      {{204, "", ""}, "", Json::object()},
      {{404, "application/json", R"({"error":"not_found"})"}, "not_found", {}},
      {{409, "application/json; charset=utf-8", R"({"error":"email_taken"})"}, "email_taken", {}},
      {{401, "application/json", R"({"error":7})"}, "7", {}},
      {{400, "application/json", R"({"error":null})"}, "failed", {}},
      {{400, "application/json", R"({"why":"x"})"}, "failed", {}},
      {{500, "application/json", ""}, "failed", {}},
      {{200, "application/json", "[]"}, "failed", {}},
      {{403, "application/json", "\"no\""}, "failed", {}},
  };
  for (const auto& c : cases) {
    // A new server per case keeps each request log separate. The lambda captures c by reference,
    // which stays valid for the loop body.
    ScriptedServer server([&](const SeenRequest&) { return c.answer; });
    ServiceUrl url(server.url());
    // Successes go through get and failures through post, so the same decoding is exercised for
    // both verbs.
    if (c.code.empty()) {
      EXPECT_EQ(run(AuthApi::get("/v1/x")), c.object) << c.answer.body.toStdString();
    } else {
      EXPECT_EQ(codeOf(AuthApi::post("/v1/x")), c.code) << c.answer.body.toStdString();
    }
  }
}

// A body that cannot be read as JSON text raises AnswerFormatError rather than an AuthApiException
// code, even under a 502. A refused connection raises TransportError.
TEST_F(AuthApiTest, UnreadableAnswersAndTransportFailuresStayUnmapped) {
  struct Case {
    const char* what;
    ScriptedAnswer answer;
  } cases[] = {
      {"not JSON", {200, "application/json", "<html>502</html>"}},
      {"not JSON with an error status", {502, "text/html", "<html>Bad gateway</html>"}},
      {"truncated JSON", {200, "application/json", R"({"user":)"}},
      {"malformed UTF-8", {200, "application/json", "{\"a\":\"\xff\"}"}},
      {"non-ASCII under an ASCII charset", {200, "application/json; charset=US-ASCII", "{\"a\":\"\xe9\"}"}},
  };
  for (const auto& c : cases) {
    ScriptedServer server([&](const SeenRequest&) { return c.answer; });
    ServiceUrl url(server.url());
    EXPECT_THROW(run(AuthApi::get("/v1/x")), AnswerFormatError) << c.what;
  }

  // Listening on port 0 gets a free port number. Closing the probe leaves nothing listening there,
  // so the post must fail at connect.
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost);
  ServiceUrl closed(QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort()));
  probe.close();
  EXPECT_THROW(run(AuthApi::post("/v1/auth/email/login")), TransportError);
}

// Media types compare case-insensitively and quoted charsets are accepted. JSON without a charset
// must be valid UTF-8. text/plain without a charset, an empty type, an unknown charset and
// problem+json are read as Latin-1. us-ascii rejects high bytes. For example, the utf8 body under
// plain text has each of its two multibyte bytes read as a Latin-1 character and re-encoded,
// giving four bytes.
TEST(AnswerText, CharsetFollowsTheContentType) {
  const std::string latin1 = "{\"a\":\"caf\xe9\"}";
  const std::string utf8 = "{\"a\":\"caf\xc3\xa9\"}";
  struct Case {
    const char* contentType;
    std::string body;
    std::optional<std::string> text;  // none: decoding fails
  } cases[] = {
      {"application/json", utf8, utf8},
      {"application/json", latin1, std::nullopt},  // JSON without a charset is UTF-8
      {"Application/JSON", utf8, utf8},
      {"application/json; charset=ISO-8859-1", latin1, utf8},
      {"application/json;charset=\"latin1\"", latin1, utf8},
      {"text/plain; charset=utf-8", utf8, utf8},
      {"text/plain; charset=utf-8", latin1, std::nullopt},
      {"text/plain", utf8, "{\"a\":\"caf\xc3\x83\xc2\xa9\"}"},  // no charset: Latin-1
      {"", latin1, utf8},
      {"application/json; charset=x-unknown", latin1, utf8},  // unknown: Latin-1
      {"application/json; charset=ascii", "{\"a\":1}", "{\"a\":1}"},
      {"application/json; charset=us-ascii", latin1, std::nullopt},
      {"application/problem+json", latin1, utf8},
  };
  for (const auto& c : cases) {
    if (c.text) {
      EXPECT_EQ(decodeAnswerText(c.body, c.contentType), *c.text) << c.contentType;
    } else {
      EXPECT_THROW(decodeAnswerText(c.body, c.contentType), AnswerFormatError) << c.contentType;
    }
  }
}

// An opener that records what it was asked to open and answers as told.
class RecordingOpener : public UrlOpener {
 public:
  explicit RecordingOpener(bool opens) : opens_(opens) {}
  // Opens nothing; it only records the URL and returns the answer it was built with.
  QCoro::Task<bool> open(QString url) override {
    opened.push_back(url);
    co_return opens_;
  }
  std::vector<QString> opened;

 private:
  bool opens_;
};

ScriptedAnswer pollAnswer(const char* body, int status = 200) {
  return ScriptedAnswer{status, "application/json", body};
}

// A provider flow at a scripted service: start answers `start`; each poll takes the next
// answer from `polls`, repeating the last one.
struct ProviderService {
  // With three poll answers, the fourth and later polls get the third. pollCount counts every poll
  // past the start only when polls is non-empty. url is declared after server because it is built
  // from server.url().
  ProviderService(ScriptedAnswer start, std::vector<ScriptedAnswer> polls)
      : server([this, start, polls](const SeenRequest& r) {
          if (r.target == "/v1/auth/provider/start") return start;
          if (polls.empty()) return ScriptedAnswer{500, "", ""};
          return polls[std::min(pollCount++, polls.size() - 1)];
        }),
        url(server.url()) {}
  size_t pollCount = 0;
  ScriptedServer server;
  ServiceUrl url;
};

// One millisecond between polls. The "never finished" case expects exactly 180 polls, so the
// second value caps the poll count.
constexpr ProviderPolling kQuickPolls{std::chrono::milliseconds(1), 180};

TEST_F(AuthApiTest, ProviderFlowOpensTheBrowserAndPollsUntilReady) {
  // The pending id holds '/', '?' and a space; each poll must carry it as one path segment. Start
  // plus three polls makes four requests.
  ProviderService service(pollAnswer(R"({"url":"https://provider.test/authorize?x=1","pending":"p/1?a b"})"),
                          {pollAnswer(R"({"status":"pending"})"),
                           pollAnswer(R"({"status":"pending"})"),
                           pollAnswer(R"({"status":"ready","user":{"id":"u1"},"token":"t"})")});
  RecordingOpener opener(true);
  Json answer = run(AuthApi::finishProvider("google", &opener, kQuickPolls));
  EXPECT_EQ(answer["user"]["id"], "u1");

  ASSERT_EQ(opener.opened.size(), 1u);
  EXPECT_EQ(opener.opened[0], "https://provider.test/authorize?x=1");
  const auto& seen = service.server.requests();
  ASSERT_EQ(seen.size(), 4u);
  // The start request carries only the provider name and no token.
  EXPECT_EQ(seen[0].body, R"({"provider":"google"})");
  EXPECT_FALSE(seen[0].headers.count("authorization"));
  for (size_t i = 1; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].method, "GET");
    EXPECT_EQ(seen[i].target, "/v1/auth/pending/p%2F1%3Fa%20b");  // one escaped path segment
  }
}

// A browser that will not open fails before any poll. An "error" status fails with its code, or
// with "failed" when it has none. A refused poll ends with that poll's code. Endless "pending" or
// a non-string status run all 180 polls and then give "failed".
TEST_F(AuthApiTest, ProviderFlowFailures) {
  struct Case {
    const char* what;
    bool opens;
    std::vector<ScriptedAnswer> polls;
    std::string code;
    size_t expectedPolls;
  } cases[] = {
      {"browser cannot open", false, {pollAnswer(R"({"status":"ready","user":{}})")}, "failed", 0},
      {"error without a code", true, {pollAnswer(R"({"status":"error"})")}, "failed", 1},
      {"error with a code", true,
       {pollAnswer(R"({"status":"pending"})"), pollAnswer(R"({"status":"error","error":"denied"})")},
       "denied", 2},
      {"poll refused", true, {pollAnswer(R"({"error":"not_found"})", 404)}, "not_found", 1},
      {"never finished", true, {pollAnswer(R"({"status":"pending"})")}, "failed", 180},
      {"status of another kind", true, {pollAnswer(R"({"status":1})")}, "failed", 180},
  };
  for (const auto& c : cases) {
    ProviderService service(pollAnswer(R"({"url":"https://provider.test/a","pending":"abc"})"), c.polls);
    RecordingOpener opener(c.opens);
    EXPECT_EQ(codeOf(AuthApi::finishProvider("x", &opener, kQuickPolls)), c.code) << c.what;
    EXPECT_EQ(service.pollCount, c.expectedPolls) << c.what;
  }

  // Here the start itself is refused: its code comes back, the browser is never opened and no poll
  // is made.
  ProviderService refused(pollAnswer(R"({"error":"provider_unconfigured"})", 400), {});
  RecordingOpener opener(true);
  EXPECT_EQ(codeOf(AuthApi::finishProvider("wechat", &opener, kQuickPolls)),
            "provider_unconfigured");
  EXPECT_TRUE(opener.opened.empty());
  EXPECT_EQ(refused.pollCount, 0u);
}

}  // namespace
}  // namespace vora
