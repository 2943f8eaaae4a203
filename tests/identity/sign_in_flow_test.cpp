// The sign-in flows of the state against the real service.
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

#include "app/identity/auth_api.h"
#include "app/platform/face_gate.h"
#include "app/platform/linux/fido2_passkey_client.h"
#include "app/platform/linux/no_face_gate.h"
#include "tests/identity/service_fixture.h"
#include "tests/identity/soft_authenticator.h"

namespace vora {
namespace {

using testing::run;
using testing::ServiceSuite;
using testing::ServiceUrl;
using testing::SoftAuthenticator;
using Options = VoraState::SignInOptions;

// A face gate that gives the same answer on every call and counts the calls in `asked`, so a test
// can choose the face verdict and check how often the state asked for it.
class ScriptedFace : public FaceGate {
 public:
  explicit ScriptedFace(FaceAnswer answer) : answer_(answer) {}
  // Completes at once with the stored answer; `asked` goes up before the answer is returned, so a
  // call that is never awaited to the end still counts.
  QCoro::Task<FaceAnswer> confirm() override {
    ++asked;
    co_return answer_;
  }
  int asked = 0;

 private:
  FaceAnswer answer_;
};

// Each test gets its own fixture object, so `prefs` and `secrets` start empty and `state` is
// restored from nothing against the suite's single service.
class SignInFlows : public ServiceSuite {
 protected:
  void SetUp() override {
    ServiceSuite::SetUp();
    state = restoredState();
  }

  // Runs the sign-in coroutine to its end. Whether it succeeds or fails, `signingIn` must be false
  // afterwards. Default options carry no name, password or code.
  void signIn(const std::string& handle, const std::string& method, Options options = {}) {
    run(state->signIn(handle, method, std::move(options)));
    EXPECT_FALSE(state->signingIn);
  }

  // An empty string when there is no error, so comparisons and the `<<` messages on failed
  // assertions need no optional check.
  std::string error() const { return state->signInError.value_or(""); }

  std::unique_ptr<VoraState> state;
};

TEST_F(SignInFlows, EmailRegisterLoginAndWrongPassword) {
  const std::string email = unique("ada") + "@example.com";
  signIn(email, "email", {.name = "Ada", .password = "correct horse", .createAccount = true});
  ASSERT_TRUE(state->session) << error();
  EXPECT_FALSE(state->signInError);
  EXPECT_EQ(state->session->method, "email");
  EXPECT_EQ(state->session->displayName, "Ada");
  ASSERT_TRUE(state->session->token);
  EXPECT_FALSE(state->session->token->empty());
  // A copy of the session is taken here because the failing calls that follow must leave this
  // exact value in place.
  const Session registered = *state->session;

  signIn(email, "email", {.name = "", .password = "correct horse", .createAccount = true});
  EXPECT_EQ(error(), "email_taken");
  EXPECT_EQ(state->session, registered);  // a failure keeps the session

  state->signOut();
  // After sign-out there is no session to keep, so a wrong password ends with an error and still
  // no session.
  signIn(email, "email", {.password = "wrong horse!"});
  EXPECT_EQ(error(), "credentials_invalid");
  EXPECT_FALSE(state->session);

  signIn(email, "email", {.password = "correct horse"});
  ASSERT_TRUE(state->session) << error();
  EXPECT_FALSE(state->signInError);
  // Signing in to the same account again gives the same id but a new token.
  EXPECT_EQ(state->session->id, registered.id);
  EXPECT_NE(state->session->token, registered.token);

  // The service's own checks come back as its codes.
  signIn("not-an-address", "email", {.password = "long enough", .createAccount = true});
  EXPECT_EQ(error(), "email_invalid");
  // A unique address is used so that only the password, and not `email_taken`, can cause the
  // refusal.
  signIn(unique("bo") + "@example.com", "email", {.password = "short", .createAccount = true});
  EXPECT_EQ(error(), "password_short");
}

TEST_F(SignInFlows, SignInIsBusyWhileItRunsAndTellsListeners) {
  std::vector<bool> busy;
  // Records `signingIn` at each change notification, so the first and last entries show the flag
  // going up at the start and down at the end.
  QObject::connect(state.get(), &VoraState::changed, [&] { busy.push_back(state->signingIn); });
  // A stale error is set in advance, so the final check shows that a successful sign-in clears it.
  state->signInError = "failed";
  signIn(unique("cy") + "@example.com", "email",
         {.password = "correct horse", .createAccount = true});
  // Background refreshes started by restore may notify in between.
  ASSERT_GE(busy.size(), 2u);
  EXPECT_TRUE(busy.front());
  EXPECT_FALSE(busy.back());
  EXPECT_FALSE(state->signInError);
}

TEST_F(SignInFlows, WhatsAppCodeInTwoSteps) {
  // The pid chooses eight digits from 10000000 to 99999998, so each test process uses its own
  // number; pid 12345 gives +85510012345.
  const std::string phone = "+855" + std::to_string(10000000 + ::getpid() % 89999999);

  signIn("012 345", "whatsapp");  // 6 digits
  // This number is refused as `phone_invalid` and no code is sent.
  EXPECT_EQ(error(), "phone_invalid");
  EXPECT_FALSE(state->codeSent);

  // The first press with a valid number and no code only sends a code. `devCode` holds the six
  // characters the service returned, and there is still no session.
  signIn(phone, "whatsapp");
  EXPECT_FALSE(state->signInError) << error();
  EXPECT_TRUE(state->codeSent);
  ASSERT_TRUE(state->devCode);
  EXPECT_EQ(state->devCode->size(), 6u);
  EXPECT_FALSE(state->session);
  const std::string code = *state->devCode;

  // Like the code-less press after it, this is refused with `code_invalid` before the service
  // judges it, which the contrast with the comment below marks.
  signIn(phone, "whatsapp", {.code = " 1 "});
  EXPECT_EQ(error(), "code_invalid");
  signIn(phone, "whatsapp");
  EXPECT_EQ(error(), "code_invalid");  // no code at all
  std::string wrong = code;
  // Changes only the first digit and wraps 9 to 0, so the length and form stay valid but the value
  // is wrong. For example, 482913 becomes 582913 and 912345 becomes 012345.
  wrong[0] = wrong[0] == '9' ? '0' : static_cast<char>(wrong[0] + 1);
  signIn(phone, "phone", {.code = wrong});
  EXPECT_EQ(error(), "code_invalid");  // the service's verdict this time
  EXPECT_TRUE(state->codeSent);      // the next press verifies again

  // Surrounding spaces and the newline are stripped before the code is checked. Success clears
  // both `codeSent` and `devCode`.
  signIn(phone, "whatsapp", {.code = "  " + code + "\n"});
  ASSERT_TRUE(state->session) << error();
  EXPECT_EQ(state->session->method, "whatsapp");
  EXPECT_EQ(state->session->handle, phone);
  EXPECT_FALSE(state->codeSent);
  EXPECT_FALSE(state->devCode);
}

TEST_F(SignInFlows, DeviceKeySignInKeepsTheKeyName) {
  // The session's id and handle for the "key" method both come from this device key.
  const DeviceKey key = state->_deviceKey();
  // The name is trimmed, and the trimmed text becomes both the session's display name and the
  // device's `keyName`.
  signIn("", "key", {.name = " Dara's laptop\n"});
  ASSERT_TRUE(state->session) << error();
  EXPECT_EQ(state->session->method, "key");
  EXPECT_EQ(state->session->id, key.accountId());
  EXPECT_EQ(state->session->handle, key.handle());
  EXPECT_EQ(state->session->displayName, "Dara's laptop");
  EXPECT_EQ(state->keyName, "Dara's laptop");

  // The account keeps its name; signing in without one brings it back to the device.
  state->signOut();
  state->keyName.clear();
  // No name is given here, so any name that shows up afterwards can only have come from the
  // account.
  signIn("", "key");
  ASSERT_TRUE(state->session) << error();
  EXPECT_EQ(state->session->id, key.accountId());
  EXPECT_EQ(state->keyName, "Dara's laptop");
}

TEST_F(SignInFlows, DeviceKeyWithoutANameLeavesTheKeyNameAlone) {
  signIn("", "key");
  ASSERT_TRUE(state->session) << error();
  // With no name given, the display name falls back to the key's handle and nothing is written to
  // `keyName`.
  EXPECT_EQ(state->session->displayName, state->_deviceKey().handle());
  EXPECT_EQ(state->keyName, "");
}

TEST_F(SignInFlows, FaceCheckGuardsTheDeviceKey) {
  ScriptedFace yes(FaceAnswer::yes), no(FaceAnswer::no);
  NoFaceGate linuxGate;

  // A gate that answers no blocks the device key sign-in with `face_denied`.
  state->setPlatform({.faceGate = &no});
  signIn("", "face", {.name = "Phone"});
  EXPECT_EQ(error(), "face_denied");
  EXPECT_FALSE(state->session);

  // A gate that cannot check (the Linux one) and no gate at all must both give `face_unavailable`.
  for (FaceGate* unavailable : {static_cast<FaceGate*>(&linuxGate), static_cast<FaceGate*>(nullptr)}) {
    state->setPlatform({.faceGate = unavailable});
    signIn("", "face");
    EXPECT_EQ(error(), "face_unavailable");
    EXPECT_FALSE(state->session);
  }

  state->setPlatform({.faceGate = &yes});
  signIn("", "face", {.name = "Phone"});
  ASSERT_TRUE(state->session) << error();
  EXPECT_EQ(state->session->method, "face");
  EXPECT_EQ(state->session->id, state->_deviceKey().accountId());
  // The passing gate was asked exactly once, and the key name given with the face sign-in is kept
  // just as for the "key" method.
  EXPECT_EQ(yes.asked, 1);
  EXPECT_EQ(state->keyName, "Phone");
}

TEST_F(SignInFlows, SignOutSavesAtOnceAndLogsOutInTheBackground) {
  // The device key is made first, so the key seed exists and can be compared after sign-out.
  state->_deviceKey();
  const auto seed = state->keySeed;
  signIn("", "key", {.name = "Desk"});
  ASSERT_TRUE(state->session && state->session->token) << error();
  const std::string token = *state->session->token;
  // Filling the cart, the driving note, the driving flag and the reports makes it visible that
  // sign-out clears them in the saved blob.
  state->qty["dish_1"] = 2;
  state->driveNote = "on duty";
  state->driving = true;
  state->reports.push_back(PlatformReport{"r_1", "consumer", "complaint", "s", "recorded", "", ""});
  state->save();
  // Before sign-out the token is stored in the secret store, not only in the blob.
  ASSERT_EQ(secrets.values.at(kTokenSecret), token);

  state->signOut();
  // Written before any answer could arrive: the blob has no session and no cart, the token entry
  // is gone, and the device keeps its key and its name.
  const Json blob = Json::parse(prefs.values.at(kStateKey));
  EXPECT_TRUE(blob["session"].is_null());
  EXPECT_TRUE(blob["qty"].empty());
  EXPECT_TRUE(blob["reports"].empty());
  EXPECT_EQ(blob["driveNote"], "");
  EXPECT_EQ(blob["keyName"], "Desk");
  EXPECT_FALSE(secrets.values.count(kTokenSecret));
  EXPECT_EQ(state->keySeed, seed);
  EXPECT_FALSE(state->driving);

  // The service forgets the token once the background logout lands.
  bool revoked = QTest::qWaitFor([&] {
    // Polls until a request made with the old token fails with `unauthorized`. A success or any
    // other failure returns false, which makes `qWaitFor` keep trying until its default timeout.
    try {
      run(AuthApi::get("/v1/driver/status", token));
    } catch (const AuthApiException& e) {
      return e.code() == "unauthorized";
    }
    return false;
  });
  EXPECT_TRUE(revoked);
}

TEST_F(SignInFlows, SignOutWhenTheServiceIsGone) {
  signIn("", "key");
  ASSERT_TRUE(state->session) << error();
  // Binding a free loopback port and then closing it gives `gone` a URL where nothing listens.
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost);
  ServiceUrl gone(QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort()));
  probe.close();

  state->signOut();
  QTest::qWait(100);  // the failed logout runs its course
  // The local sign-out holds even though the logout request could not reach anyone: there is no
  // session in memory and none in the saved blob.
  EXPECT_FALSE(state->session);
  EXPECT_TRUE(Json::parse(prefs.values.at(kStateKey))["session"].is_null());
}

TEST_F(SignInFlows, FailuresOutsideTheServiceAreReportedAsFailed) {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost);
  ServiceUrl gone(QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort()));
  probe.close();
  // A request that fails before any service answers is reported with the generic code "failed",
  // not with a service code.
  signIn("a@example.com", "email", {.password = "correct horse"});
  EXPECT_EQ(error(), "failed");
  EXPECT_FALSE(state->session);
}

TEST_F(SignInFlows, PasskeyRegistersOnFirstUseThenSignsIn) {
  SoftAuthenticator device;
  state->setPlatform({.passkeys = &device});
  // The name is trimmed and its inner newline becomes a space, so " Work\nlaptop " reaches the
  // device and the session as "Work laptop".
  signIn("", "passkey", {.name = " Work\nlaptop "});
  ASSERT_TRUE(state->session) << error();
  EXPECT_EQ(state->session->method, "passkey");
  EXPECT_EQ(device.signs, 1);  // asked to sign first, held none, then made one
  EXPECT_EQ(device.creates, 1);
  // Together with the two counts above, this shows the flow: a sign attempt first, then one
  // credential created under the cleaned name.
  EXPECT_EQ(device.lastUserName, "Work laptop");
  EXPECT_EQ(state->session->displayName, "Work laptop");
  const std::string id = state->session->id;

  // Each later round signs with the stored credential. `signs` equals the round number because
  // round 1 made one sign attempt, and `creates` stays at 1.
  for (int round = 2; round <= 3; ++round) {
    state->signOut();
    signIn("", "passkey");
    ASSERT_TRUE(state->session) << error();
    EXPECT_EQ(state->session->id, id);
    EXPECT_EQ(device.signs, round);
    EXPECT_EQ(device.creates, 1);
  }
}

TEST_F(SignInFlows, PasskeyCancellation) {
  SoftAuthenticator device;
  state->setPlatform({.passkeys = &device});
  // In this mode `sign` throws `PasskeyCancelled`. The state reports `passkey_cancelled` and never
  // calls `create`.
  device.mode = SoftAuthenticator::Mode::cancels;
  signIn("", "passkey");
  EXPECT_EQ(error(), "passkey_cancelled");
  EXPECT_EQ(device.creates, 0);

  // Cancelling the new passkey is not translated.
  device.mode = SoftAuthenticator::Mode::cancelsCreate;
  // The device holds no credential, so `sign` throws `PasskeyNone`. `create` is then called,
  // counted, and cancelled, and this ends as "failed" with no session.
  signIn("", "passkey");
  EXPECT_EQ(error(), "failed");
  EXPECT_EQ(device.creates, 1);
  EXPECT_FALSE(state->session);
}

TEST_F(SignInFlows, PasskeysWithoutAnAuthenticator) {
  // No plug-in, a device that says so, and this machine's libfido2 with no security key attached.
  SoftAuthenticator unavailable;
  unavailable.mode = SoftAuthenticator::Mode::unavailable;
  Fido2PasskeyClient fido2;
  for (PasskeyClient* client : {static_cast<PasskeyClient*>(nullptr),
                                static_cast<PasskeyClient*>(&unavailable),
                                static_cast<PasskeyClient*>(&fido2)}) {
    // Each of the three clients must give `passkey_unavailable` and no session, even when a name
    // for a new passkey is supplied.
    state->setPlatform({.passkeys = client});
    signIn("", "passkey", {.name = "Laptop"});
    EXPECT_EQ(error(), "passkey_unavailable");
    EXPECT_FALSE(state->session);
  }
}

}  // namespace
}  // namespace vora
