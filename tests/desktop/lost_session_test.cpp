// A session the service no longer knows: the user signs in, the service starts over on a fresh
// database, and the next call or room join with the old token brings the sign-in screen back,
// saying why.
#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>

#include "app/identity/auth_api.h"
#include "app/identity/refused_tokens.h"
#include "app/ui/routes.h"
#include "app/ui/signin/sign_in_screen.h"
#include "tests/identity/run_task.h"
#include "tests/ui/ui_support.h"

namespace vora {
namespace {

using testing::named;
using testing::run;
using testing::settle;

class LostSession : public ::testing::Test {
 public:
  void SetUp() override {
    testing::uiApp();
    first_ = std::make_unique<test::ServiceProcess>();
    ASSERT_TRUE(first_->start()) << first_->error();
    qputenv("VORA_API_URL", QByteArray::fromStdString(first_->baseUrl()));
    frame_.reset(voraEntry(platform_.registry));
    frame_->resize(1024, 720);
    QSignalSpy loaded(frame_.get(), &AppFrame::loaded);
    frame_->show();
    ASSERT_TRUE(loaded.wait(3000));
  }
  void TearDown() override {
    frame_.reset();
    qunsetenv("VORA_API_URL");
  }

  VoraState& state() { return frame_->app().state(); }

  // The service's data is gone: a new service on a fresh database, the app pointed at it.
  void resetService() {
    first_.reset();
    fresh_ = std::make_unique<test::ServiceProcess>();
    ASSERT_TRUE(fresh_->start()) << fresh_->error();
    qputenv("VORA_API_URL", QByteArray::fromStdString(fresh_->baseUrl()));
  }

  bool onSignIn() { return dynamic_cast<SignInScreen*>(frame_->navigator().top()) != nullptr; }

  testing::TestPlatform platform_;
  std::unique_ptr<test::ServiceProcess> first_, fresh_;
  std::unique_ptr<AppFrame> frame_;
};

TEST_F(LostSession, TheServiceForgettingTheSessionLeadsBackToSignIn) {
  struct Case {
    const char* name;
    const char* locale;
    // What the app does next with the old token.
    std::function<void(LostSession&)> touch;
    QString message;
    // Screens open once the sign-in screen is shown over what was open.
    int depth;
  };
  const std::vector<Case> cases = {
      {"a call to the service", "en",
       [](LostSession& t) {
         EXPECT_THROW(run(AuthApi::driverStatus(t.state().token())), AuthApiException);
       },
       QStringLiteral("Your session has ended. Please sign in again."), 2},
      {"joining a chat room on the relay", "km",
       [](LostSession& t) {
         EXPECT_TRUE(t.frame_->context().open(route::PlaceChat{"front", "Chat"}));
       },
       QStringLiteral("វគ្គចូលរបស់អ្នកលែងមានសុពលភាពហើយ។ សូមចូលម្ដងទៀត។"), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (state().locale != c.locale) state().toggleLocale();
    if (!first_) {
      first_ = std::move(fresh_);
      qputenv("VORA_API_URL", QByteArray::fromStdString(first_->baseUrl()));
    }
    run(state().signIn("", "key", {.name = "Dara"}));
    ASSERT_TRUE(state().session) << state().signInError.value_or("");
    const std::string token = state().token();
    ASSERT_FALSE(token.empty());
    settle();

    resetService();
    c.touch(*this);
    ASSERT_TRUE(QTest::qWaitFor([&] { return onSignIn(); }, 10000));
    settle();
    EXPECT_FALSE(state().session);
    EXPECT_EQ(state().signInError, "session_lost");
    auto* error = named<QLabel>(frame_->navigator().top(), "signin_error");
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), c.message);
    testing::screenshot(frame_.get(), (std::string("lost_session_") + c.locale).c_str());
    // Nothing of the old session is kept for the next start.
    EXPECT_EQ(platform_.secrets->values.count(kTokenSecret), 0u);
    // The sign-in screen over what was open, which stays for after signing in again.
    EXPECT_EQ(frame_->navigator().depth(), c.depth);

    // Another refusal of the same token changes nothing more.
    RefusedTokens::report(token);
    settle();
    EXPECT_EQ(frame_->navigator().depth(), c.depth);
    frame_->navigator().popToFirst();
  }
}

}  // namespace
}  // namespace vora
