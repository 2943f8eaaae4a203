// Browser sign-in with an outside provider: the real service, a loopback OAuth 2 provider, and
// a browser that follows the redirects.
#include <filesystem>
#include <fstream>

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <gtest/gtest.h>

#include "app/identity/auth_api.h"
#include "app/platform/url_opener.h"
#include "tests/identity/oauth_provider.h"
#include "tests/identity/service_fixture.h"

namespace vora {
namespace {

using testing::OAuthProvider;
using testing::run;
using testing::ServiceSuite;

// Loads the page like a browser: follows redirects and keeps the final status.
class TestBrowser : public UrlOpener {
 public:
  // Returns true at once without waiting for the page. finalStatus and finalPage are filled only
  // when the reply finishes, and the test reads them after signIn returns.
  QCoro::Task<bool> open(QString url) override {
    opened.push_back(url);
    QNetworkReply* reply = network_.get(QNetworkRequest(QUrl(url)));
    // The reply is the context object, so the handler goes away with the reply once deleteLater
    // runs.
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] {
      finalStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      finalPage = reply->readAll();
      reply->deleteLater();
    });
    co_return true;
  }
  std::vector<QString> opened;
  int finalStatus = 0;
  QByteArray finalPage;

 private:
  QNetworkAccessManager network_;
};

class ProviderFlow : public ServiceSuite {
 protected:
  // The provider starts first because the service configuration needs its URL. The process id in
  // the file name keeps concurrent runs from sharing a config file.
  static void SetUpTestSuite() {
    testing::ensureApp();
    provider_ = std::make_unique<OAuthProvider>();
    const std::string base = provider_->url().toStdString();
    Json config = {{"providers",
                    {{"google",
                      {{"clientId", OAuthProvider::kClientId},
                       {"clientSecret", OAuthProvider::kClientSecret},
                       {"authorizeUrl", base + "/authorize"},
                       {"tokenUrl", base + "/token"},
                       {"userInfoUrl", base + "/userinfo"},
                       {"scope", "openid profile"}}}}}};
    configFile_ = std::filesystem::temp_directory_path() /
                  ("vora-providers-" + std::to_string(::getpid()) + ".json");
    std::ofstream(configFile_) << config.dump();
    test::ServiceProcess::Options options;
    options.configFile = configFile_.string();
    startService(std::move(options));
  }
  // The service stops before the provider it talks to is destroyed and its config file is removed.
  static void TearDownTestSuite() {
    ServiceSuite::TearDownTestSuite();
    provider_.reset();
    std::filesystem::remove(configFile_);
  }

  // Each test gets a restored state that uses this fixture's browser to open URLs.
  void SetUp() override {
    ServiceSuite::SetUp();
    state = restoredState();
    state->setPlatform({.urlOpener = &browser});
  }

  std::string error() const { return state->signInError.value_or(""); }

  TestBrowser browser;
  std::unique_ptr<VoraState> state;
  // One provider and one config file serve the whole suite, so provider state carries across
  // tests.
  static inline std::unique_ptr<OAuthProvider> provider_;
  static inline std::filesystem::path configFile_;
};

TEST_F(ProviderFlow, SignInThroughTheBrowser) {
  // The provider is shared across tests, so the token count is compared with its value before this
  // sign-in.
  const int tokensBefore = provider_->tokensIssued;
  run(state->signIn("sample-handle", "google"));
  ASSERT_TRUE(state->session) << error() << " " << service_->output();
  EXPECT_EQ(state->session->method, "google");
  EXPECT_EQ(state->session->displayName, OAuthProvider::kName);
  ASSERT_TRUE(state->session->token);
  EXPECT_FALSE(state->signingIn);

  ASSERT_EQ(browser.opened.size(), 1u);
  EXPECT_TRUE(browser.opened[0].startsWith(provider_->url() + "/authorize?"));
  EXPECT_EQ(provider_->tokensIssued, tokensBefore + 1);
  EXPECT_EQ(browser.finalStatus, 200);
  EXPECT_TRUE(browser.finalPage.contains("You are signed in"));

  // The same provider account signs in to the same Vora account; the session works.
  const std::string id = state->session->id;
  // Signing in again with an empty handle must land on the same account id, and the new token must
  // authorize a real service call.
  state->signOut();
  run(state->signIn("", "google"));
  ASSERT_TRUE(state->session) << error();
  EXPECT_EQ(state->session->id, id);
  EXPECT_NO_THROW(run(AuthApi::get("/v1/driver/status", *state->session->token)));
}

TEST_F(ProviderFlow, RefusedAtTheProvider) {
  // The provider answers with access_denied, which surfaces as "provider_denied". denies is reset
  // at once so later tests see a provider that consents.
  provider_->denies = true;
  run(state->signIn("", "google"));
  provider_->denies = false;
  EXPECT_EQ(error(), "provider_denied");
  EXPECT_FALSE(state->session);
  EXPECT_EQ(browser.opened.size(), 1u);
}

TEST_F(ProviderFlow, ProvidersThatCannotStart) {
  // "wechat" is not in the config, so the service refuses before any browser is opened.
  run(state->signIn("", "wechat"));
  EXPECT_EQ(error(), "provider_unconfigured");
  EXPECT_TRUE(browser.opened.empty());

  // With no URL opener the flow cannot show the page and ends with "failed".
  state->setPlatform({});  // no browser to open
  run(state->signIn("", "google"));
  EXPECT_EQ(error(), "failed");
  EXPECT_FALSE(state->session);
}

}  // namespace
}  // namespace vora
