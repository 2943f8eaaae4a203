// The client's ledger, report, trust and phone directory calls against the real service.
#include <gtest/gtest.h>

#include "app/identity/auth_api.h"
#include "tests/identity/service_fixture.h"

namespace vora {
namespace {

using testing::run;
using testing::ServiceSuite;

// Runs against the real service started by ServiceSuite.
class ServiceCalls : public ServiceSuite {
 protected:
  // A fresh e-mail account: its session answer.
  Json newAccount(const std::string& name) {
    // A unique address per call keeps accounts apart across tests and reruns; the answer carries
    // the token and the user.
    return run(AuthApi::post("/v1/auth/email/register",
                             Json{{"email", unique("acct") + "@example.com"},
                                  {"password", "correct horse"},
                                  {"name", name}}));
  }

  template <typename T>
  std::string codeOf(QCoro::Task<T> task) {
    // Unlike the helper in the other suite, only AuthApiException is caught; any other failure
    // propagates and fails the test.
    try {
      run(std::move(task));
    } catch (const AuthApiException& e) {
      return e.code();
    }
    return "";
  }
};

TEST_F(ServiceCalls, LedgerPostAnswersTheRootAndRetriesIdempotently) {
  Json account = newAccount("Payer");
  const std::string token = account["token"];
  Json line = {{"id", unique("VORA")}, {"kind", "cart"},   {"from", account["user"]["id"]},
               {"to", "Malis"},        {"cents", 400},     {"feeCents", 20},
               {"tipCents", 100},      {"memo", ""}};

  // With an empty token no request is made and the result is nullopt.
  EXPECT_EQ(run(AuthApi::postLedger(line, "")), std::nullopt);  // signed out: no request

  auto root = run(AuthApi::postLedger(line, token));
  ASSERT_TRUE(root);
  // The root comes back as 64 characters.
  EXPECT_EQ(root->size(), 64u);
  // Posting an identical line again returns the same root.
  EXPECT_EQ(run(AuthApi::postLedger(line, token)), root);  // the same line again adds nothing

  Json changed = line;
  changed["cents"] = 401;
  // The same id with a different amount is a conflict, and a bad token is unauthorized.
  EXPECT_EQ(codeOf(AuthApi::postLedger(changed, token)), "ledger_conflict");
  EXPECT_EQ(codeOf(AuthApi::postLedger(line, "not-a-token")), "unauthorized");
}

TEST_F(ServiceCalls, ReportSuspendsAndShowsInTrust) {
  Json account = newAccount("Rider");
  const std::string token = account["token"];
  const std::string partner = unique("p_moto_");

  // Filing a report suspends the subject at once.
  ReportFiled filed = run(AuthApi::fileReport("harassment", partner, token));
  ASSERT_TRUE(filed.id);
  EXPECT_FALSE(filed.id->empty());
  EXPECT_EQ(filed.status, "suspended");

  // This call carries no token.
  auto suspended = run(AuthApi::suspendedStaffIds());
  ASSERT_TRUE(suspended);
  EXPECT_NE(std::find(suspended->begin(), suspended->end(), partner), suspended->end());

  DriverStatus status = run(AuthApi::driverStatus(token));
  // The filer is not suspended; the report shows in the filer's own status.
  EXPECT_FALSE(status.suspended);
  ASSERT_TRUE(status.reports);
  ASSERT_EQ(status.reports->size(), 1u);
  EXPECT_EQ(status.reports->front().id, *filed.id);
  EXPECT_EQ(status.reports->front().subjectId, partner);
  EXPECT_EQ(status.reports->front().category, "harassment");

  EXPECT_EQ(codeOf(AuthApi::fileReport("harassment", partner, "")), "unauthorized");
  EXPECT_EQ(codeOf(AuthApi::driverStatus("")), "unauthorized");
}

TEST_F(ServiceCalls, PhoneHereThenFind) {
  Json caller = newAccount("Caller");
  const std::string name = unique("Sokha");
  Json callee = newAccount(name);
  // A device key's endpoint text: 52 characters of the z-base-32 alphabet.
  const std::string endpoint(52, 'y');
  const std::string addr = "AAECAwQFBgc=";

  // The callee registers its endpoint and addr. The caller then searches for the callee's unique
  // name, so exactly one match is expected.
  run(AuthApi::phoneHere(endpoint, addr, callee["token"].get<std::string>()));
  Json matches = run(AuthApi::phoneFind(name, caller["token"].get<std::string>()));
  ASSERT_TRUE(matches.is_array());
  ASSERT_EQ(matches.size(), 1u);
  EXPECT_EQ(matches[0]["endpoint"], endpoint);
  EXPECT_EQ(matches[0]["addr"], addr);
  EXPECT_EQ(matches[0]["name"], name);

  // The query travels as one query component, whatever it holds.
  EXPECT_EQ(run(AuthApi::phoneFind("a&q=" + name + "#x", caller["token"].get<std::string>())), Json::array());
  // Both directory calls refuse an empty token.
  EXPECT_EQ(codeOf(AuthApi::phoneFind(name, "")), "unauthorized");
  EXPECT_EQ(codeOf(AuthApi::phoneHere(endpoint, addr, "")), "unauthorized");
}

}  // namespace
}  // namespace vora
