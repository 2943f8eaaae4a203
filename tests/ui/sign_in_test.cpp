// The sign-in screen driven by object name, against the real vora-service.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "app/ui/app_frame.h"
#include "app/ui/entry.h"
#include "app/ui/navigator.h"
#include "app/ui/signin/sign_in_screen.h"
#include "app/ui/spinner.h"
#include "tests/support/service_process.h"
#include "tests/ui/ui_support.h"

namespace vora {
namespace {

using testing::named;
using testing::settle;

// Every sign-in button that the busy state disables and then enables again; the language button is
// left out because it stays enabled while signing in.
const char* const kSignInButtons[] = {
    "signin_face",     "signin_passkey",         "signin_email_button", "signin_register_toggle",
    "signin_key_button", "signin_whatsapp_button", "signin_google",     "signin_facebook",
    "signin_telegram", "signin_x",               "signin_wechat"};

// One service process is started per suite, and each case gets a fresh frame that reaches that
// process through VORA_API_URL.
class SignInScreenTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testing::uiApp();
    service_ = std::make_unique<test::ServiceProcess>();
    // A failed start is recorded instead of asserted, so each case later fails in SetUp and shows
    // the service's own error text.
    if (!service_->start()) startError_ = service_->error();
  }
  static void TearDownTestSuite() { service_.reset(); }

  void SetUp() override {
    // Each case stops here if the shared service never started or is no longer running.
    ASSERT_TRUE(service_ && service_->running()) << startError_;
    useService(*service_);
    frame_.reset(voraEntry(platform.registry));
    frame_->resize(900, 1400);
    // The spy is attached before show() so that a loaded signal emitted during show() is still
    // counted.
    QSignalSpy loaded(frame_.get(), &AppFrame::loaded);
    frame_->show();
    ASSERT_TRUE(loaded.wait(5000));
    settle();
  }
  void TearDown() override {
    frame_.reset();
    // Unsetting the variable keeps one case's URL, including the temporary service in the WhatsApp
    // case, from reaching the next case.
    qunsetenv("VORA_API_URL");
  }

  static void useService(const test::ServiceProcess& s) {
    qputenv("VORA_API_URL", QByteArray::fromStdString(s.baseUrl()));
  }

  VoraState& state() { return frame_->app().state(); }
  Navigator& nav() { return frame_->navigator(); }

  // Opens the sign-in route, settles, and casts the top page; it returns nullptr with a recorded
  // failure when either step fails. It uses EXPECT because ASSERT cannot be used in a function
  // that returns a value.
  SignInScreen* open() {
    EXPECT_TRUE(frame_->context().open(route::SignIn{}));
    settle();
    auto* screen = qobject_cast<SignInScreen*>(nav().top());
    EXPECT_NE(screen, nullptr);
    return screen;
  }
  // Toggles only when the locale is not "en", so calling it again leaves English in place.
  void english() {
    if (state().locale != "en") state().toggleLocale();
    settle();
  }
  // Sets the text directly, with no key events; a failed ASSERT here returns only from this
  // helper, and the calling test goes on.
  void type(const char* fieldName, const QString& text) {
    auto* f = named<QLineEdit>(frame_.get(), fieldName);
    ASSERT_NE(f, nullptr);
    f->setText(text);
  }
  void press(const char* name) {
    auto* b = named<QPushButton>(frame_.get(), name);
    ASSERT_NE(b, nullptr);
    QTest::mouseClick(b, Qt::LeftButton);
  }
  // Polls signingIn for up to 15 seconds, then settles so the rebuilt screen is what gets checked.
  void waitForSignIn() {
    EXPECT_TRUE(QTest::qWaitFor([&] { return !state().signingIn; }, 15000));
    settle();
  }
  // A missing or hidden label gives an empty string, so a hidden old error never counts as shown.
  QString errorShown() {
    auto* e = named<QLabel>(frame_.get(), "signin_error");
    return e && e->isVisible() ? e->text() : QString();
  }
  QString buttonText(const char* name) {
    auto* b = named<QPushButton>(frame_.get(), name);
    return b ? b->text() : QString();
  }
  bool visible(const char* name) {
    auto* w = named<QWidget>(frame_.get(), name);
    return w && w->isVisible();
  }

  // Declared before frame_, so frame_ is destroyed first while the registry it was built from
  // still exists.
  testing::TestPlatform platform;
  std::unique_ptr<AppFrame> frame_;
  static inline std::unique_ptr<test::ServiceProcess> service_;
  static inline std::string startError_;
};

TEST_F(SignInScreenTest, PhoneHandleFromTheCountryAndNumberFields) {
  SignInScreen* screen = open();
  ASSERT_NE(screen, nullptr);
  // The country field starts at "+855".
  EXPECT_EQ(named<QLineEdit>(screen, "signin_country")->text(), "+855");
  struct Case {
    const char* country;
    const char* number;
    std::string handle;
  };
  // Spaces and punctuation are dropped, and a missing "+" is added. For example, "+1 (1)" gives
  // "+11", and "00 555-0100" loses one zero to give "05550100", so the handle is "+1105550100".
  const Case cases[] = {
      {"+855", "012 345 678", "+85512345678"},
      {"855", "12345678", "+85512345678"},
      {"", "012345678", "012345678"},  // no country: the leading 0 stays
      {"+1 (1)", "00 555-0100", "+1105550100"},  // only one leading 0 goes
      {"+855", "", "+855"},
  };
  // The same screen serves every case; both fields are overwritten each time, so nothing carries
  // over.
  for (const Case& c : cases) {
    type("signin_country", QString::fromUtf8(c.country));
    type("signin_phone", QString::fromUtf8(c.number));
    EXPECT_EQ(screen->phoneHandle(), c.handle) << c.country << " / " << c.number;
  }
}

TEST_F(SignInScreenTest, ErrorSentencesInBothLanguages) {
  english();
  open();
  struct Case {
    std::function<void()> act;
    const char* english;
    const char* khmer;
  };
  // Flips register mode only when the English button label does not match the wanted mode. This
  // works because each case ends in English.
  const auto email = [this](const char* address, const char* password, bool create) {
    return [=, this] {
      if (create != (buttonText("signin_email_button") == "Create account")) {
        press("signin_register_toggle");
      }
      type("signin_email", QString::fromUtf8(address));
      type("signin_password", QString::fromUtf8(password));
      press("signin_email_button");
    };
  };
  const Case cases[] = {
      {email("nobody@example.com", "long enough pass", false),
       "That email or password is not right.", "អ៊ីមែល ឬពាក្យសម្ងាត់មិនត្រឹមត្រូវ។"},
      {email("not-an-address", "long enough pass", true), "Enter a valid email address.",
       "បញ្ចូលអ៊ីមែលឲ្យបានត្រឹមត្រូវ។"},
      {email("short@example.com", "short", true), "Use a password of at least 8 characters.",
       "ពាក្យសម្ងាត់ត្រូវមានយ៉ាងតិច ៨ តួ។"},
      // The test platform has no face check and no passkey device.
      {[this] { press("signin_face"); }, "This device has no face recognition.",
       "ឧបករណ៍នេះមិនមានការស្គាល់មុខទេ។"},
      {[this] { press("signin_passkey"); }, "Passkeys are not available on this device.",
       "ឧបករណ៍នេះមិនមាន passkey ទេ។"},
      {[this] { press("signin_google"); },
       "That sign-in provider is not configured on the server.",
       "ម៉ាស៊ីនមិនទាន់កំណត់ការចូលនេះទេ។"},
      {[this] {
         // The country is emptied so that only the seven typed digits are counted.
         type("signin_country", "");
         type("signin_phone", "1234567");  // 7 digits: refused before any request
         press("signin_whatsapp_button");
       },
       "Enter a phone number with at least 8 digits.", "បញ្ចូលលេខទូរស័ព្ទយ៉ាងតិច ៨ ខ្ទង់។"},
      {[this] {
         // Sets the error code directly and notifies listeners, with no request; waitForSignIn
         // returns at once because signingIn stays false.
         state().signInError = "not_found";  // a code the screen does not know
         state().notifyListeners();
       },
       "Could not sign in.", "មិនអាចចូលបានទេ។"},
  };
  // For each case: act, wait, check that no session exists, compare the Khmer sentence, then
  // toggle back and compare the English sentence, which leaves the locale in English for the next
  // case.
  for (const Case& c : cases) {
    c.act();
    waitForSignIn();
    ASSERT_FALSE(state().session);
    if (state().locale == "en") state().toggleLocale();
    settle();
    EXPECT_EQ(errorShown(), QString::fromUtf8(c.khmer));
    state().toggleLocale();
    settle();
    EXPECT_EQ(errorShown(), QString::fromUtf8(c.english));
  }
  testing::screenshot(frame_.get(), "sign_in_error_en");
}

// Starts a second service with dev off and points the app at it for this case only; TearDown
// unsets the URL afterwards.
TEST_F(SignInScreenTest, WhatsAppUnconfiguredWithoutACodeSender) {
  test::ServiceProcess::Options noCodeSender;
  noCodeSender.dev = false;
  test::ServiceProcess plain(noCodeSender);
  ASSERT_TRUE(plain.start()) << plain.error();
  useService(plain);
  english();
  open();
  type("signin_phone", "012 345 678");
  press("signin_whatsapp_button");
  waitForSignIn();
  EXPECT_EQ(errorShown(), "WhatsApp sign-in is not configured on the server.");
  // No code was sent, so the code step does not appear.
  EXPECT_FALSE(state().codeSent);
}

TEST_F(SignInScreenTest, ButtonsAreDisabledWhileSigningInAndTheCodeStepFollows) {
  english();
  SignInScreen* screen = open();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(buttonText("signin_whatsapp_button"), "Send WhatsApp code");
  EXPECT_FALSE(visible("signin_code"));
  EXPECT_FALSE(visible("signin_dev_code"));
  EXPECT_FALSE(visible("signin_progress"));

  type("signin_phone", "012 345 678");
  press("signin_whatsapp_button");
  // Rebuilds at once without settling, so the busy state is seen before the reply can be handled.
  frame_->rebuildNow();  // the request is still under way
  ASSERT_TRUE(state().signingIn);
  EXPECT_TRUE(visible("signin_progress"));
  for (const char* name : kSignInButtons) {
    EXPECT_FALSE(named<QPushButton>(screen, name)->isEnabled()) << name;
  }
  // Presses are ignored meanwhile; the language switch still works.
  press("signin_key_button");
  press("signin_register_toggle");
  EXPECT_FALSE(visible("signin_name"));
  auto* language = named<QPushButton>(screen, "signin_language");
  EXPECT_TRUE(language->isEnabled());
  // The language button names the other language, so in English it reads Khmer.
  EXPECT_EQ(language->text(), "ខ្មែរ");
  testing::screenshot(frame_.get(), "sign_in_busy_en");

  waitForSignIn();
  EXPECT_FALSE(state().session);
  // The streamed message runs only when the check fails, which is the only time signInError holds
  // a value to dereference.
  EXPECT_FALSE(state().signInError) << *state().signInError;
  for (const char* name : kSignInButtons) {
    EXPECT_TRUE(named<QPushButton>(screen, name)->isEnabled()) << name;
  }
  // The suite's service runs with default options and returns a development code.
  ASSERT_TRUE(state().codeSent);
  ASSERT_TRUE(state().devCode);
  EXPECT_EQ(buttonText("signin_whatsapp_button"), "Verify");
  EXPECT_TRUE(visible("signin_code"));
  EXPECT_EQ(named<QLabel>(screen, "signin_dev_code")->text(),
            QString::fromStdString("Development code " + *state().devCode));
  // The fields keep their text after the code was sent.
  EXPECT_EQ(named<QLineEdit>(screen, "signin_phone")->text(), "012 345 678");

  // A wrong code gives an error, and the button stays on the Verify step.
  type("signin_code", " 12 ");
  press("signin_whatsapp_button");
  waitForSignIn();
  EXPECT_EQ(errorShown(), "That code is not valid.");
  EXPECT_EQ(buttonText("signin_whatsapp_button"), "Verify");
  state().toggleLocale();
  settle();
  testing::screenshot(frame_.get(), "sign_in_code_km");

  // The development code with spaces around it is still accepted.
  type("signin_code", QString::fromStdString(" " + *state().devCode + " "));
  press("signin_whatsapp_button");
  waitForSignIn();
  ASSERT_TRUE(state().session) << state().signInError.value_or("");
  EXPECT_EQ(state().session->method, "whatsapp");
  // The handle is built from the default "+855" and the typed number without its leading 0.
  EXPECT_EQ(state().session->handle, "+85512345678");
  // On success the sign-in screen closes, leaving only the root page.
  EXPECT_EQ(nav().depth(), 1);
}

TEST_F(SignInScreenTest, KeyNamePrefillAndClosingOnceOnSuccess) {
  state().keyName = "Sokha";
  // A screen below the sign-in screen must stay when it closes.
  auto* below = new Page(frame_->context(), {"ខាងក្រោម", "Below"});
  nav().push(below);
  SignInScreen* screen = open();
  ASSERT_NE(screen, nullptr);
  auto* keyName = named<QLineEdit>(screen, "signin_key_name");
  EXPECT_EQ(keyName->text(), "Sokha");
  // Filled once: an emptied field stays empty through later rebuilds.
  keyName->clear();
  state().notifyListeners();
  settle();
  EXPECT_EQ(keyName->text(), "");

  // The register switch shows the name field and changes the e-mail button.
  english();
  EXPECT_EQ(buttonText("signin_email_button"), "Sign in with email");
  EXPECT_EQ(buttonText("signin_register_toggle"), "Need an account?");
  press("signin_register_toggle");
  EXPECT_TRUE(visible("signin_name"));
  EXPECT_EQ(buttonText("signin_email_button"), "Create account");
  EXPECT_EQ(buttonText("signin_register_toggle"), "Already have an account?");

  // The spaces and newline around the name are trimmed, so the saved name is "Dara".
  type("signin_key_name", " Dara \n");
  // Counts top changes from the key sign-in onward.
  QSignalSpy top(&nav(), &Navigator::topChanged);
  press("signin_key_button");
  waitForSignIn();
  ASSERT_TRUE(state().session) << state().signInError.value_or("");
  EXPECT_EQ(state().session->method, "key");
  EXPECT_EQ(state().keyName, "Dara");
  settle();
  EXPECT_EQ(nav().top(), below);
  EXPECT_EQ(nav().depth(), 2);
  // Further notifications close nothing more.
  state().notifyListeners();
  settle();
  EXPECT_EQ(nav().top(), below);
  // Exactly one top change means the screen closed once and later notifications did nothing.
  EXPECT_EQ(top.count(), 1);
}

TEST_F(SignInScreenTest, ScreenshotsInBothLanguages) {
  state().keyName = "Sokha";
  SignInScreen* screen = open();
  ASSERT_NE(screen, nullptr);
  // The app starts in Khmer, so the placeholder uses Khmer digits.
  EXPECT_EQ(named<QLineEdit>(screen, "signin_phone")->placeholderText(), "០១២ ៣៤៥ ៦៧៨");
  // While in Khmer, the language button offers "EN".
  EXPECT_EQ(named<QPushButton>(screen, "signin_language")->text(), "EN");
  testing::screenshot(frame_.get(), "sign_in_km");
  press("signin_language");
  settle();
  EXPECT_EQ(state().locale, "en");
  EXPECT_EQ(named<QPushButton>(screen, "signin_face")->text(), "Continue with face");
  EXPECT_EQ(named<QLineEdit>(screen, "signin_phone")->placeholderText(), "012 345 678");
  EXPECT_EQ(named<QLabel>(screen, "signin_facebook_text")->text(), "Continue with Facebook");
  testing::screenshot(frame_.get(), "sign_in_en");
}

}  // namespace
}  // namespace vora
