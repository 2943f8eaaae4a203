// The phone boot against the real service: sign-in turns the phone on and lists it in the
// directory, sign-out turns it off; the contact list and call log on the state.
#include <gtest/gtest.h>

#include "app/phone/iroh_phone_link.h"
#include "app/phone/memory_phone_link.h"
#include "app/phone/phone_boot.h"
#include "app/phone/phone_directory.h"
#include "tests/identity/service_fixture.h"
#include "tests/phone/phone_fixture.h"

namespace vora {
namespace {

using phonetest::spin;
using phonetest::spinUntil;
using phonetest::TestGear;
using testing::run;

// Each test drives a PhoneBoot over a VoraState that signs in against the real service. The
// fixture keeps the hub of the latest boot and counts in made_ how often the boot asked for new
// parts, so a test can tell whether a second boot happened. boot_ is declared after line_ and
// hub_, so it is destroyed before the link and hub it uses.
class PhoneBootTest : public testing::ServiceSuite {
 protected:
  void TearDown() override {
    // The boot is dropped first so that the handset starts closing before the wait below. Without
    // an Iroh hub the wait ends at once, and the suite's own teardown only runs once nothing holds
    // the hub.
    boot_.reset();
    // The closing handset releases its hub in the background.
    spinUntil([&] { return !hub_ || hub_->users() == 0; });
    testing::ServiceSuite::TearDown();
  }

  // The factory runs each time the boot needs fresh parts, and every call adds one to made_. With
  // iroh set it also replaces hub_ with a new IrohHub, so checks on hub_ always see the hub of the
  // most recent boot. Otherwise the in-process MemoryPhoneLink joins the shared line_.
  PhoneBoot& bootOver(VoraState& state, bool iroh) {
    boot_ = std::make_unique<PhoneBoot>(state, [this, iroh] {
      ++made_;
      PhoneBoot::Parts parts;
      parts.gear = std::make_shared<TestGear>();
      if (iroh) {
        hub_ = IrohHub::create({});
        parts.link = std::make_shared<IrohPhoneLink>(hub_);
      } else {
        parts.link = std::make_shared<MemoryPhoneLink>(line_);
      }
      return parts;
    });
    return *boot_;
  }

  // Creates a new account with a unique email, so tests never collide on the service. The fatal
  // assertion only leaves this helper, so callers go on even when sign-in failed.
  void signUp(VoraState& state, const std::string& name) {
    VoraState::SignInOptions o;
    o.name = name;
    o.password = "correct horse";
    o.createAccount = true;
    run(state.signIn(unique("phone") + "@example.com", "email", o));
    ASSERT_TRUE(state.session && state.session->token) << state.signInError.value_or("");
  }

  // The party line that every MemoryPhoneLink built by this fixture joins.
  PartyLine line_;
  std::shared_ptr<IrohHub> hub_;
  std::unique_ptr<PhoneBoot> boot_;
  int made_ = 0;
};

TEST_F(PhoneBootTest, SignInTurnsThePhoneOnAndListsItSignOutTurnsItOff) {
  auto state = restoredState();
  PhoneBoot& boot = bootOver(*state, true);
  EXPECT_FALSE(boot.phoneOn());
  signUp(*state, "Sophea");
  EXPECT_TRUE(boot.phoneOn());
  Handset& handset = boot.handset();
  // Listing runs in the background after sign-in, so the test waits until the wire is up and the
  // directory listing has been recorded, and does not check at once.
  ASSERT_TRUE(spinUntil([&] { return handset.wire() == Wire::up && !boot.listedPhone().empty(); }));
  // The number is the device key in z-base-32; the seed is the hub's identity.
  ASSERT_TRUE(state->deviceKey);
  EXPECT_EQ(handset.number(), z32Encode(state->deviceKey->publicKey()));
  EXPECT_EQ(hub_->endpointId(), handset.number());
  // The recorded listing is the number and the address joined by one space.
  EXPECT_EQ(boot.listedPhone(), handset.number() + " " + handset.addr());

  // Further changes while signed in do not boot again.
  const uint64_t generation = boot.phoneGeneration();
  // A listener notification and a note change both change the state while signed in. An unchanged
  // generation, one factory call and a hub still held by one user show that neither caused a new
  // boot.
  state->notifyListeners();
  state->setNote("more rice");
  spin(50);
  EXPECT_EQ(boot.phoneGeneration(), generation);
  EXPECT_EQ(made_, 1);
  EXPECT_EQ(hub_->users(), 1);

  // The directory finds the device by its number, with its address.
  const std::string token = *state->session->token;
  auto found = run(findPhones(handset.number(), token));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].endpoint, handset.number());
  EXPECT_EQ(found[0].addr, handset.addr());
  // With an empty contact list, resolvePhone has nothing local and must take the address from the
  // directory finder.
  auto resolved = run(resolvePhone({}, directoryFinder(*state), handset.number()));
  ASSERT_EQ(resolved.size(), 1u);
  EXPECT_EQ(resolved[0].addr, handset.addr());
  EXPECT_TRUE(run(findPhones(handset.number(), "")).empty());
  EXPECT_TRUE(run(findPhones(handset.number(), "not-a-token")).empty());

  state->signOut();
  // phoneOn drops as soon as the session ends, but the handset and hub close in the background,
  // hence the wait.
  EXPECT_FALSE(boot.phoneOn());
  ASSERT_TRUE(spinUntil([&] { return handset.wire() == Wire::absent && hub_->users() == 0; }));
  // Signed out, the directory is not asked.
  EXPECT_TRUE(run(resolvePhone({}, directoryFinder(*state), handset.number())).empty());
}

// Signs out straight after sign-up, while the boot may still be running. After the handset is
// absent, the extra 100 ms checks that no late boot step reopens it or binds the hub again.
TEST_F(PhoneBootTest, SigningOutWhileBootingLeavesThePhoneClosed) {
  auto state = restoredState();
  PhoneBoot& boot = bootOver(*state, true);
  signUp(*state, "Vanna");
  state->signOut();
  ASSERT_TRUE(spinUntil([&] { return boot.handset().wire() == Wire::absent && hub_->users() == 0; }));
  spin(100);
  EXPECT_EQ(boot.handset().wire(), Wire::absent);
  EXPECT_EQ(hub_->users(), 0);
  EXPECT_FALSE(hub_->bound());
}

TEST_F(PhoneBootTest, ListingIsSentOncePerReportAndRetriedAfterAFailure) {
  auto state = restoredState();
  // The handset never reports an address over this link, so nothing is listed on its own. The test
  // calls list() directly to drive each publication.
  PhoneBoot& boot = bootOver(*state, false);  // the in-process link reports no address
  signUp(*state, "Rith");
  ASSERT_TRUE(spinUntil([&] { return boot.handset().wire() == Wire::up; }));
  EXPECT_EQ(boot.listedPhone(), "");
  const std::string endpoint = boot.handset().number();
  const std::string token = *state->session->token;

  // A refused publication is forgotten, so the same report sends again.
  state->session->token = "not-a-token";
  // The service refuses the bad token, so no listing is recorded.
  run(boot.list(endpoint, "QQ=="));
  EXPECT_EQ(boot.listedPhone(), "");
  state->session->token = token;
  // With the real token restored, the same report is sent and recorded as endpoint, space,
  // address.
  run(boot.list(endpoint, "QQ=="));
  EXPECT_EQ(boot.listedPhone(), endpoint + " QQ==");
  // The same report again sends nothing: with a bad token a request would fail and clear it.
  state->session->token = "not-a-token";
  // This report matches the recorded listing, so it is skipped. If it were sent, the bad token
  // would fail the request and clear the listing.
  run(boot.list(endpoint, "QQ=="));
  EXPECT_EQ(boot.listedPhone(), endpoint + " QQ==");
  // Without a token nothing is sent.
  state->session->token = std::nullopt;
  // With no token the new address is not sent, and the old listing stays.
  run(boot.list(endpoint, "Qg=="));
  EXPECT_EQ(boot.listedPhone(), endpoint + " QQ==");
  state->session->token = token;
  // The directory still holds QQ==, which confirms that the Qg== report never reached the service.
  auto found = run(findPhones(endpoint, token));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].addr, "QQ==");
}

TEST_F(PhoneBootTest, StopClosesThePhoneForGood) {
  auto state = restoredState();
  PhoneBoot& boot = bootOver(*state, true);
  signUp(*state, "Mony");
  ASSERT_TRUE(spinUntil([&] { return boot.handset().wire() == Wire::up; }));
  // After stop(), a later state notification must not boot the phone again, which the final check
  // confirms after 50 ms.
  boot.stop();
  ASSERT_TRUE(spinUntil([&] { return boot.handset().wire() == Wire::absent && hub_->users() == 0; }));
  state->notifyListeners();
  spin(50);
  EXPECT_EQ(boot.handset().wire(), Wire::absent);
}

// Works on a VoraState backed by in-memory preference and secret stores, with no service.
class PhoneLists : public ::testing::Test {
 protected:
  void SetUp() override { testing::ensureApp(); }
  // Builds distinct 52-character endpoints from i. Character 0 is alphabet[i % 32] and character 1
  // is alphabet[i / 32], so i = 40 uses alphabet[8] and alphabet[1]. Values of i up to 1023 give
  // different endpoints.
  static std::string endpoint(int i) {
    std::string e(52, 'y');
    e[0] = p2p::kZ32Alphabet[static_cast<size_t>(i) % 32];
    e[1] = p2p::kZ32Alphabet[static_cast<size_t>(i) / 32];
    return e;
  }
  testing::MemoryStore prefs, secrets;
  VoraState state{prefs, secrets};
};

TEST_F(PhoneLists, RememberMovesToTheFrontAndKeepsForty) {
  int notified = 0;
  QObject::connect(&state, &VoraState::changed, [&] { ++notified; });
  // Forty-one saves against a cap of forty: the newest goes to the front and the first one saved,
  // endpoint(0), is dropped from the back.
  for (int i = 0; i < 41; ++i) state.rememberPhone({endpoint(i), "QQ==", "n" + std::to_string(i)});
  ASSERT_EQ(state.phoneContacts.size(), 40u);
  EXPECT_EQ(state.phoneContacts.front().endpoint, endpoint(40));
  EXPECT_EQ(state.phoneContacts.back().endpoint, endpoint(1));  // the oldest was pushed out
  EXPECT_EQ(notified, 41);

  // Saving an endpoint that is already listed moves it to the front with its new address and name.
  // It keeps one entry and the size stays 40.
  state.rememberPhone({endpoint(20), "Qg==", "new name"});
  ASSERT_EQ(state.phoneContacts.size(), 40u);
  EXPECT_EQ(state.phoneContacts.front(), (PhoneContact{endpoint(20), "Qg==", "new name"}));
  EXPECT_EQ(std::count_if(state.phoneContacts.begin(), state.phoneContacts.end(),
                          [](const PhoneContact& c) { return c.endpoint == endpoint(20); }),
            1);
  // An invalid endpoint is not saved and sends no change, so the count of 42 comes from the move
  // above alone.
  state.rememberPhone({"not an endpoint", "QQ==", "x"});
  EXPECT_EQ(notified, 42);
}

TEST_F(PhoneLists, LogKeepsEveryCallNewestFirst) {
  // Forty-five calls against a cap of forty keep seconds 44 down to 5, newest first.
  for (int i = 0; i < 45; ++i) state.logPhone({endpoint(1), "", "Dara", CallWay::incoming, i, {}});
  ASSERT_EQ(state.phoneLog.size(), 40u);
  EXPECT_EQ(state.phoneLog.front().seconds, 44);
  EXPECT_EQ(state.phoneLog.back().seconds, 5);
  // An endpoint with an upper-case character is not valid, so nothing is logged and the newest
  // entry is unchanged.
  state.logPhone({"Y" + endpoint(1).substr(1), "", "", CallWay::missed, 0, {}});
  EXPECT_EQ(state.phoneLog.front().seconds, 44);
}

}  // namespace
}  // namespace vora
