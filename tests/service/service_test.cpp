// The real vora-service over loopback: sign-in, ledger, trust, phone directory, limits and bad
// input.
#include <sys/wait.h>

#include <boost/asio/write.hpp>

#include <fstream>

#include "app/identity/key_rules.h"
#include "app/market/rate_card.h"
#include "service/ledger/merkle.h"
#include "tests/service/service_fixture.h"

namespace vora::test {
namespace {

using service::Digest;
using service::MerkleTree;

// Each TEST_F below gets its own freshly started service and client from the fixture.
class Service : public ServiceFixture {};

// Reads two hex characters per byte. It stops after 32 bytes or when fewer than two characters
// remain, and leaves the rest zero. For example, "ab01" gives bytes 0xab and 0x01 followed by
// thirty zeros.
Digest digestOf(const std::string& hex) {
  Digest d{};
  for (size_t i = 0; i < 32 && 2 * i + 1 < hex.size(); ++i)
    d[i] = static_cast<uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
  return d;
}

// A cart payment to Kitchen with a fixed fee of 20 and a tip of 100. Passing other cents gives a
// different line under the same order id, which the conflict check relies on.
Json ledgerLine(const std::string& id, const std::string& from, int64_t cents = 400) {
  return {{"id", id},    {"kind", "cart"},  {"from", from},  {"to", "Kitchen"},
          {"cents", cents}, {"feeCents", 20}, {"tipCents", 100}, {"memo", ""}};
}

// Runs a table of bad requests. Each must get its own status and error code, with a JSON content
// type, and the service must still answer its health check afterwards.
TEST_F(Service, MalformedRequestsGetJsonErrorsAndTheServiceStaysHealthy) {
  auto user = registerEmail("malformed@example.com");
  struct Case {
    http::verb method;
    std::string target;
    std::optional<std::string> body;
    std::string token;
    unsigned status;
    std::string error;
  };
  const std::string validLine = ledgerLine("VORA-m1", user.id).dump();
  // The 100000-character run of '[' is nesting too deep to parse and must come back as
  // json_invalid. Appending "x" to a real token must still fail, so tokens are matched whole.
  std::vector<Case> cases = {
      {http::verb::post, "/v1/auth/email/register", "not json", "", 400, "json_invalid"},
      {http::verb::post, "/v1/auth/email/register", "[1,2]", "", 400, "json_invalid"},
      {http::verb::post, "/v1/auth/email/register", R"({"email":1,"password":"12345678"})", "", 400, "email_invalid"},
      {http::verb::post, "/v1/auth/email/register", std::string(100000, '['), "", 400, "json_invalid"},
      {http::verb::post, "/v1/auth/email/login", R"({"email":"x@y.co"})", "", 401, "credentials_invalid"},
      {http::verb::post, "/v1/auth/whatsapp/verify", R"({"phone":"+85512345678"})", "", 400, "code_invalid"},
      {http::verb::post, "/v1/auth/whatsapp/start", R"({"phone":true})", "", 400, "phone_invalid"},
      {http::verb::post, "/v1/auth/key/challenge", R"({"publicKey":"!!!"})", "", 400, "key_invalid"},
      {http::verb::post, "/v1/auth/key/challenge", R"({"publicKey":42})", "", 400, "key_invalid"},
      {http::verb::post, "/v1/auth/key/challenge", R"({"publicKey":"AAAA"})", "", 400, "key_invalid"},
      {http::verb::post, "/v1/auth/key/finish", R"({"publicKey":"AAAA","signature":"x"})", "", 400, "challenge_invalid"},
      {http::verb::post, "/v1/ledger", validLine, "", 401, "unauthorized"},
      {http::verb::post, "/v1/ledger", validLine, "bogus-token", 401, "unauthorized"},
      {http::verb::post, "/v1/ledger", validLine, user.token + "x", 401, "unauthorized"},
      {http::verb::post, "/v1/ledger", "{}", user.token, 400, "ledger_invalid"},
      {http::verb::post, "/v1/ledger", "{\"id\":", user.token, 400, "json_invalid"},
      {http::verb::post, "/v1/report", R"({"category":"other","subjectId":"p_moto"})", user.token, 400, "category_invalid"},
      {http::verb::post, "/v1/report", R"({"category":"violence"})", user.token, 400, "subject_invalid"},
      {http::verb::post, "/v1/phone/here", R"({"endpoint":"abc","addr":"x"})", user.token, 400, "endpoint_invalid"},
      {http::verb::get, "/v1/driver/status", std::nullopt, "nope", 401, "unauthorized"},
      {http::verb::get, "/v1/phone/find?q=ann", std::nullopt, "", 401, "unauthorized"},
      {http::verb::post, "/v1/auth/logout", "{}", "", 401, "unauthorized"},
      {http::verb::get, "/v1/nothing-here", std::nullopt, "", 404, "not_found"},
      {http::verb::delete_, "/v1/ledger", std::nullopt, user.token, 405, "method_not_allowed"},
  };
  for (const auto& c : cases) {
    auto a = http().send(c.method, c.target, c.body, c.token);
    // Only the first 80 characters of the body go into the trace, so the 100000-character case
    // does not flood the failure output.
    SCOPED_TRACE(c.target + " " + c.body.value_or("").substr(0, 80));
    EXPECT_EQ(a.status, c.status) << a.body;
    EXPECT_EQ(a.error(), c.error) << a.body;
    // Even 404 and 405 answers must carry a JSON content type.
    EXPECT_EQ(a.headers["content-type"], "application/json");
  }

  // A Basic or empty authorization is not a bearer token.
  auto basic = http().send(http::verb::get, "/v1/driver/status", std::nullopt, "",
                           {{"authorization", "Basic " + user.token}});
  // Only the Bearer scheme counts, so the same valid token sent as Basic is refused.
  EXPECT_EQ(basic.status, 401u);

  // Bodies over 1 MiB are refused before they are read.
  auto huge = http().postRaw("/v1/ledger", std::string((1 << 20) + 1, ' '), user.token);
  EXPECT_EQ(huge.status, 413u);
  EXPECT_EQ(huge.error(), "body_too_large");

  // Oversized headers and a request line that is not HTTP.
  auto bigHeader = http().send(http::verb::get, "/health", std::nullopt, "",
                               {{"x-filler", std::string(20000, 'a')}});
  // A single 20,000-byte header is refused with 431.
  EXPECT_EQ(bigHeader.status, 431u);
  {
    // Opens a raw socket because HttpClient can only send well-formed requests. "HELLO THERE" is
    // not a valid request line.
    boost::asio::io_context ioc;
    tcp::socket s(ioc);
    s.connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), service().port()));
    boost::asio::write(s, boost::asio::buffer(std::string("HELLO THERE\r\n\r\n")));
    std::string reply(256, '\0');
    beast::error_code ec;
    // read_some takes one chunk of at most 256 bytes, and its error is ignored. If the service
    // closed the connection without answering, n is 0 and the checks below fail.
    size_t n = s.read_some(boost::asio::buffer(reply), ec);
    EXPECT_NE(reply.substr(0, n).find("400"), std::string::npos) << reply.substr(0, n);
    EXPECT_NE(reply.substr(0, n).find("bad_request"), std::string::npos);
  }
  // A new client is used, since the connections above may have been closed by the service.
  expectHealthy();
}

// The email is trimmed and lowercased for the handle, while the display name keeps its case. A
// session token is 43 characters long.
TEST_F(Service, EmailRegisterLoginAndLogout) {
  auto reg = http().post("/v1/auth/email/register",
                         {{"email", " Dara@Example.com "}, {"password", "correct horse"}, {"name", "Dara"}});
  ASSERT_EQ(reg.status, 200u) << reg.body;
  Json j = reg.json();
  EXPECT_EQ(j["user"]["method"], "email");
  EXPECT_EQ(j["user"]["displayName"], "Dara");
  EXPECT_EQ(j["user"]["handle"], "dara@example.com");
  std::string id = j["user"]["id"];
  std::string firstToken = j["token"];
  EXPECT_EQ(firstToken.size(), 43u);

  auto login = http().post("/v1/auth/email/login",
                           {{"email", "dara@example.com"}, {"password", "correct horse"}, {"name", ""}});
  ASSERT_EQ(login.status, 200u);
  EXPECT_EQ(login.json()["user"]["id"], id);
  std::string token = login.json()["token"];
  EXPECT_NE(token, firstToken);

  struct Case {
    std::string path;
    Json body;
    unsigned status;
    std::string error;
  } cases[] = {
      {"/v1/auth/email/login", {{"email", "dara@example.com"}, {"password", "wrong horse"}}, 401, "credentials_invalid"},
      {"/v1/auth/email/login", {{"email", "nobody@example.com"}, {"password", "correct horse"}}, 401, "credentials_invalid"},
      {"/v1/auth/email/register", {{"email", "DARA@example.com"}, {"password", "another one"}}, 409, "email_taken"},
      {"/v1/auth/email/register", {{"email", "new@example.com"}, {"password", "short"}}, 400, "password_short"},
      {"/v1/auth/email/register", {{"email", "not-an-address"}, {"password", "long enough"}}, 400, "email_invalid"},
  };
  for (const auto& c : cases) {
    auto a = http().post(c.path, c.body);
    EXPECT_EQ(a.status, c.status) << c.body.dump() << a.body;
    EXPECT_EQ(a.error(), c.error) << c.body.dump();
  }

  EXPECT_EQ(http().get("/v1/driver/status", token).status, 200u);
  EXPECT_EQ(http().post("/v1/auth/logout", Json::object(), token).status, 200u);
  // Logout revokes only the token used. A second logout with it is 401 because it no longer
  // authenticates.
  EXPECT_EQ(http().get("/v1/driver/status", token).status, 401u);
  EXPECT_EQ(http().post("/v1/auth/logout", Json::object(), token).status, 401u);
  // Other sessions of the account live on.
  EXPECT_EQ(http().get("/v1/driver/status", firstToken).status, 200u);
}

TEST_F(Service, WhatsAppCodesAreSingleUseAttemptLimitedAndExpire) {
  const std::string phone = "+855 12 345 678";
  auto start = [&](const std::string& number) { return http().post("/v1/auth/whatsapp/start", {{"phone", number}}); };
  auto verify = [&](const std::string& number, const std::string& code) {
    return http().post("/v1/auth/whatsapp/verify", {{"phone", number}, {"code", code}});
  };
  // Returns a six-digit code that is certain to differ from the one sent.
  auto wrong = [](const std::string& code) { return code == "000000" ? std::string("000001") : std::string("000000"); };

  auto s = start(phone);
  ASSERT_EQ(s.status, 200u) << s.body;
  // In its default options the fixture's service echoes the code as devCode. The test with dev
  // turned off shows it is omitted there.
  std::string code = s.json()["devCode"];
  ASSERT_EQ(code.size(), 6u);
  EXPECT_EQ(verify(phone, wrong(code)).error(), "code_invalid");
  auto ok = verify(phone, code);
  ASSERT_EQ(ok.status, 200u) << ok.body;
  EXPECT_EQ(ok.json()["user"]["method"], "whatsapp");
  EXPECT_EQ(ok.json()["user"]["handle"], "+85512345678");
  std::string account = ok.json()["user"]["id"];
  // A code that has been used once counts as expired, not as invalid.
  EXPECT_EQ(verify(phone, code).error(), "code_expired");  // spent

  // The same number signs in to the same account.
  code = start(phone).json()["devCode"];
  EXPECT_EQ(verify(phone, code).json()["user"]["id"], account);

  // Five wrong guesses burn the code.
  code = start(phone).json()["devCode"];
  // Five wrong guesses spend the code, so the right code afterwards is refused as expired.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(verify(phone, wrong(code)).error(), "code_invalid");
  EXPECT_EQ(verify(phone, code).error(), "code_expired");

  // An expired code is refused.
  const std::string other = "+855 98 765 432";
  code = start(other).json()["devCode"];
  // Sets the expiry of every stored code to a time long past. Only the code for `other` is checked
  // afterwards.
  storeExec("UPDATE phone_codes SET expires_at = 1");
  EXPECT_EQ(verify(other, code).error(), "code_expired");

  // Sends per number are limited; other numbers are not affected.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(start(other).status, 200u);
  auto limited = start(other);
  EXPECT_EQ(limited.status, 429u);
  EXPECT_EQ(limited.error(), "rate_limited");
  // The limit is counted per number, so a third number is still served.
  EXPECT_EQ(start("+855 11 222 333").status, 200u);
}

// Without dev mode there is no WhatsApp sender, so start answers 503 and never leaks the code.
TEST(ServiceWithoutDev, WhatsAppIsUnconfiguredAndNoCodeIsEchoed) {
  ServiceProcess::Options options;
  options.dev = false;
  ServiceProcess service(options);
  ASSERT_TRUE(service.start()) << service.error();
  HttpClient http(service.port());
  auto a = http.post("/v1/auth/whatsapp/start", {{"phone", "+85512345678"}});
  EXPECT_EQ(a.status, 503u);
  EXPECT_EQ(a.error(), "whatsapp_unconfigured");
  EXPECT_FALSE(a.json().contains("devCode"));
}

TEST_F(Service, DeviceKeySignInVerifiesTheProofAndSpendsTheChallenge) {
  DeviceKey key = DeviceKey::generate();
  auto challenge = [&](const DeviceKey& k) {
    auto a = http().post("/v1/auth/key/challenge", {{"publicKey", k.publicKeyEncoded()}});
    EXPECT_EQ(a.status, 200u) << a.body;
    return jr::textOr(a.json(), "challenge", "");
  };
  auto finish = [&](const DeviceKey& k, const std::string& c, const std::string& sig,
                    const std::string& name) {
    return http().post("/v1/auth/key/finish", {{"publicKey", k.publicKeyEncoded()},
                                               {"challenge", c},
                                               {"signature", sig},
                                               {"name", name}});
  };

  std::string c = challenge(key);
  ASSERT_GE(c.size(), 43u);
  // The proof signs both the challenge and the display name, so neither can be swapped in transit.
  auto ok = finish(key, c, key.signProof(c, "My laptop"), "My laptop");
  ASSERT_EQ(ok.status, 200u) << ok.body;
  EXPECT_EQ(ok.json()["user"]["id"], key.accountId());
  EXPECT_EQ(ok.json()["user"]["handle"], key.handle());
  EXPECT_EQ(ok.json()["user"]["displayName"], "My laptop");
  EXPECT_EQ(ok.json()["user"]["method"], "key");

  // Replaying a spent challenge fails even with a valid signature.
  EXPECT_EQ(finish(key, c, key.signProof(c, "My laptop"), "My laptop").error(), "challenge_invalid");

  // A wrong signature fails and spends the challenge too.
  c = challenge(key);
  // A bad signature spends the challenge, so the correct signature that follows finds no
  // challenge.
  EXPECT_EQ(finish(key, c, key.signProof("another challenge", ""), "").error(), "signature_invalid");
  EXPECT_EQ(finish(key, c, key.signProof(c, ""), "").error(), "challenge_invalid");

  // The name is part of the proof.
  c = challenge(key);
  EXPECT_EQ(finish(key, c, key.signProof(c, "Alice"), "Mallory").error(), "signature_invalid");

  // A challenge issued to one key does not serve another.
  DeviceKey other = DeviceKey::generate();
  c = challenge(key);
  // The challenge is bound to the key it was issued to. The other key gets challenge_invalid, not
  // signature_invalid.
  EXPECT_EQ(finish(other, c, other.signProof(c, ""), "").error(), "challenge_invalid");

  // Signing in again without a name keeps the account's name.
  c = challenge(key);
  auto again = finish(key, c, key.signProof(c, ""), "");
  ASSERT_EQ(again.status, 200u);
  EXPECT_EQ(again.json()["user"]["displayName"], "My laptop");
  // A new key without a name is shown by its handle.
  c = challenge(other);
  // With no name on a new account, the display name falls back to the key's handle.
  EXPECT_EQ(finish(other, c, other.signProof(c, ""), "").json()["user"]["displayName"], other.handle());
  expectHealthy();
}

TEST_F(Service, LedgerIsIdempotentByOrderIdAndProvesInclusion) {
  auto ann = registerEmail("ann@example.com");
  auto bob = registerEmail("bob@example.com", "Bob");

  auto first = http().post("/v1/ledger", ledgerLine("VORA-1", ann.id), ann.token);
  ASSERT_EQ(first.status, 200u) << first.body;
  EXPECT_EQ(first.json()["ok"], true);
  std::string root1 = first.json()["root"];
  // The head is 64 hex characters, one 32-byte digest.
  EXPECT_EQ(root1.size(), 64u);

  auto second = http().post("/v1/ledger", ledgerLine("VORA-2", bob.id), bob.token);
  ASSERT_EQ(second.status, 200u);
  EXPECT_NE(second.json()["root"], root1);

  // The same line again answers the head it was added under and adds nothing.
  auto retry = http().post("/v1/ledger", ledgerLine("VORA-1", ann.id), ann.token);
  ASSERT_EQ(retry.status, 200u);
  // The retry gets root1, the head when the line was first added, not the head after Bob's line.
  EXPECT_EQ(retry.json()["root"], root1);

  // A different line under a used order id is refused.
  auto conflict = http().post("/v1/ledger", ledgerLine("VORA-1", ann.id, 999), ann.token);
  EXPECT_EQ(conflict.status, 409u);
  EXPECT_EQ(conflict.error(), "ledger_conflict");
  // Writing in someone else's name is refused.
  auto forged = http().post("/v1/ledger", ledgerLine("VORA-3", bob.id), ann.token);
  EXPECT_EQ(forged.status, 403u);
  // The from field names Bob but the token is Ann's, so the line is refused with 403.
  EXPECT_EQ(forged.error(), "ledger_invalid");

  // The payer's proof checks against the current head; nobody else sees the line.
  auto proof = http().get("/v1/ledger/proof?id=VORA-1", ann.token);
  ASSERT_EQ(proof.status, 200u) << proof.body;
  Json p = proof.json();
  // After two lines Ann's sits at index 0 of a tree of size 2, proven against the current head.
  EXPECT_EQ(p["treeSize"], 2);
  EXPECT_EQ(p["index"], 0);
  EXPECT_EQ(p["root"], second.json()["root"]);
  // The leaf must be the hash of the exact line text returned, and the path must rebuild the head
  // from it.
  EXPECT_EQ(MerkleTree::leafHash(p["line"].get<std::string>()), digestOf(p["leaf"]));
  std::vector<Digest> path;
  for (const auto& h : p["proof"]) path.push_back(digestOf(h));
  EXPECT_TRUE(MerkleTree::verifyInclusion(digestOf(p["leaf"]), 0, 2, path, digestOf(p["root"])));
  // Bob asking for Ann's line gets the same 404 as an order id that does not exist.
  EXPECT_EQ(http().get("/v1/ledger/proof?id=VORA-1", bob.token).status, 404u);
  EXPECT_EQ(http().get("/v1/ledger/proof?id=VORA-9", ann.token).status, 404u);

  // Lines and heads survive a restart.
  service().stop();
  ASSERT_TRUE(service().start());
  HttpClient after(service().port());
  EXPECT_EQ(after.post("/v1/ledger", ledgerLine("VORA-1", ann.id), ann.token).json()["root"], root1);
  EXPECT_EQ(after.get("/v1/ledger/proof?id=VORA-2", bob.token).json()["treeSize"], 2);
}

TEST_F(Service, ReportsSuspendAtOnceAndAdminReviewDecides) {
  auto rider = registerEmail("rider@example.com");
  auto driver = registerEmail("driver@example.com", "Sokha");

  // The suspended list is read without a token.
  EXPECT_EQ(http().get("/v1/suspended").json()["staffIds"], Json::array());
  auto report = http().post("/v1/report", {{"category", "harassment"}, {"subjectId", "VORA-KH-2041"}},
                            rider.token);
  ASSERT_EQ(report.status, 200u) << report.body;
  EXPECT_EQ(report.json()["status"], "suspended");
  std::string reportId = report.json()["id"];
  EXPECT_EQ(http().get("/v1/suspended").json()["staffIds"], Json::array({"VORA-KH-2041"}));

  // The rider sees their own report with its status.
  Json mine = http().get("/v1/driver/status", rider.token).json();
  ASSERT_EQ(mine["reports"].size(), 1u);
  EXPECT_EQ(mine["reports"][0]["id"], reportId);
  // The category harassment is reported under the kind safety.
  EXPECT_EQ(mine["reports"][0]["kind"], "safety");
  EXPECT_EQ(mine["reports"][0]["subjectId"], "VORA-KH-2041");

  // The driver's account is linked to that staff id and sees the suspension.
  admin("link " + driver.id + " VORA-KH-2041");
  Json status = http().get("/v1/driver/status", driver.token).json();
  EXPECT_EQ(status["suspended"], true);
  EXPECT_EQ(status["review"], "suspended");

  EXPECT_NE(admin("reports").find(reportId), std::string::npos);
  admin("review VORA-KH-2041 approved --note 'Cleared after review'");
  // Once reviewed, the report leaves the open list and the rider sees it as dismissed.
  EXPECT_EQ(admin("reports"), "");
  EXPECT_EQ(http().get("/v1/suspended").json()["staffIds"], Json::array());
  status = http().get("/v1/driver/status", driver.token).json();
  EXPECT_EQ(status["suspended"], false);
  EXPECT_EQ(status["review"], "approved");
  EXPECT_EQ(status["note"], "Cleared after review");
  EXPECT_EQ(http().get("/v1/driver/status", rider.token).json()["reports"][0]["status"], "dismissed");

  // A rejection keeps the partner off trips; lift brings them back.
  admin("review VORA-KH-2041 rejected --note 'Documents expired'");
  EXPECT_EQ(http().get("/v1/suspended").json()["staffIds"], Json::array({"VORA-KH-2041"}));
  admin("lift VORA-KH-2041");
  EXPECT_EQ(http().get("/v1/suspended").json()["staffIds"], Json::array());

  // An account nobody reported has no review.
  Json fresh = http().get("/v1/driver/status", registerEmail("new@example.com").token).json();
  EXPECT_EQ(fresh["review"], "none");
  EXPECT_EQ(fresh["suspended"], false);
  EXPECT_EQ(fresh["reports"], Json::array());
}

TEST_F(Service, PhoneDirectoryFindsByNameHandleAndEndpoint) {
  auto ann = registerEmail("ann@example.com", "Ann Sok");
  auto bob = registerEmail("bob@example.com", "Bob");
  // A 52-character endpoint, unlike the three-letter one refused above as endpoint_invalid.
  const std::string endpoint(52, 'y');
  const std::string addr = "AAECAwQ=";
  ASSERT_EQ(http().post("/v1/phone/here", {{"endpoint", endpoint}, {"addr", addr}}, ann.token).status, 200u);

  auto find = [&](const std::string& q) {
    return http().get("/v1/phone/find?q=" + q, bob.token).json()["matches"];
  };
  Json expected = Json::array({{{"endpoint", endpoint}, {"addr", addr}, {"name", "Ann Sok"}}});
  // Queries are URL-encoded: %20 is a space and %40 is '@'. Matching ignores case and covers the
  // name, any word of it, the email handle and the endpoint.
  EXPECT_EQ(find("ann%20sok"), expected);
  EXPECT_EQ(find("SOK"), expected);
  EXPECT_EQ(find("ann%40example.com"), expected);
  EXPECT_EQ(find(endpoint), expected);
  EXPECT_EQ(find("a"), Json::array());  // one letter matches whole names only
  EXPECT_EQ(find("zzz"), Json::array());
  EXPECT_EQ(find(""), Json::array());
  // %25 decodes to '%', which is matched literally and finds nothing.
  EXPECT_EQ(find("%25"), Json::array());  // LIKE wildcards are taken literally

  // A new address replaces the old one.
  ASSERT_EQ(http().post("/v1/phone/here", {{"endpoint", endpoint}, {"addr", "BBBB"}}, ann.token).status, 200u);
  EXPECT_EQ(find("Ann")[0]["addr"], "BBBB");
}

TEST_F(Service, GracefulStopFinishesAndExitsCleanly) {
  HttpClient idle(service().port());
  // The idle keep-alive connection must not hold up the stop: it has to finish in under 5 seconds,
  // exit 0 and log the stopped event.
  ASSERT_EQ(idle.get("/health").status, 200u);  // leaves an idle keep-alive connection
  auto started = std::chrono::steady_clock::now();
  int status = service().stop();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_NE(service().output().find("\"event\":\"stopped\""), std::string::npos);
}

TEST_F(Service, OneConnectionFloodingRequestsIsCutOff) {
  // A low rate, so that even a slow (sanitised) build sends faster than it refills.
  ServiceProcess::Options slow;
  // A rate of 20 gives the burst of 40 counted below.
  slow.env = {{"VORA_SERVICE_CONNECTION_RATE", "20"}};
  startService(std::move(slow));
  unsigned limited = 0, answered = 0;
  // Stops at the first 429, so limited ends at 1 unless 5,000 requests all pass.
  for (int i = 0; i < 5000 && limited == 0; ++i) {
    auto a = http().get("/v1/suspended");
    if (a.status == 429) ++limited;
    else if (a.status == 200) ++answered;
  }
  EXPECT_EQ(limited, 1u);
  EXPECT_GE(answered, 40u);  // the burst allowance of twice the rate is served first
  expectHealthy();
}

}  // namespace
}  // namespace vora::test

namespace vora::test {
namespace {

TEST_F(Service, CardAndRoute) {
  auto card = http().get("/v1/card");
  ASSERT_EQ(card.status, 200u);
  auto parsed = RateCard::fromJson(card.json());
  ASSERT_TRUE(parsed);
  // With no card file, the served card equals the built-in one.
  EXPECT_EQ(*parsed, RateCard::builtIn());

  auto route = http().post("/v1/route", {{"originLat", 11.5564}, {"originLng", 104.9282},
                                         {"destLat", 13.3633}, {"destLng", 103.8564}, {"mode", "DRIVE"}});
  ASSERT_EQ(route.status, 200u) << route.body;
  EXPECT_GT(route.json()["minutes"].get<int64_t>(), 0);
  // The straight line between these points is about 232 km, so a road route must be longer.
  EXPECT_GT(route.json()["distanceMeters"].get<int64_t>(), 232000);  // longer than the straight line

  // In order: a latitude that is not a number, a latitude of 95 that is out of range, a missing
  // destLng, and an unknown mode.
  const char* bad[] = {
      R"({"originLat":"north","originLng":104.9,"destLat":13.3,"destLng":103.8})",
      R"({"originLat":95,"originLng":104.9,"destLat":13.3,"destLng":103.8})",
      R"({"originLat":11.5,"originLng":104.9,"destLat":13.3})",
      R"({"originLat":11.5,"originLng":104.9,"destLat":13.3,"destLng":103.8,"mode":"SWIM"})",
  };
  for (const char* b : bad) {
    auto a = http().postRaw("/v1/route", b);
    EXPECT_EQ(a.status, 400u) << b;
    EXPECT_FALSE(a.error().empty());
  }
}

TEST(ServiceWithCardFile, ServesTheCardFromItsFile) {
  RateCard card = RateCard::builtIn();
  card.id = "test-card-7";
  card.minCents = 75;
  auto dir = std::filesystem::temp_directory_path() / ("vora-card-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // Writes the modified card and a config whose cardFile points at it. The service is started with
  // that config.
  std::ofstream(dir / "card.json") << card.toJson().dump();
  std::ofstream(dir / "config.json") << Json{{"cardFile", (dir / "card.json").string()}}.dump();
  ServiceProcess::Options options;
  options.configFile = (dir / "config.json").string();
  ServiceProcess service(options);
  ASSERT_TRUE(service.start()) << service.error();
  HttpClient http(service.port());
  // The card is served from the file, so its id and minimum must come back as written.
  EXPECT_EQ(RateCard::fromJson(http.get("/v1/card").json()), card);
  service.stop();
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vora::test
