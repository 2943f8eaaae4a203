// Safety reports and the trust refresh, signed out and against the real vora-service.
#include <QCoreApplication>
#include <QSignalSpy>

#include <QCoro/QCoroTask>

#include <cstdlib>

#include <gtest/gtest.h>

#include "app/core/vora_state.h"
#include "app/identity/auth_api.h"
#include "tests/support/fake_location.h"
#include "tests/support/fake_stores.h"
#include "tests/support/service_process.h"


namespace vora {
namespace {

using testing::MemoryStore;

// Builds a ride booking for `vehicleId`, leaving every other booking field at its default.
Booking ride(std::string vehicleId) {
  Booking b;
  b.kind = BookKind::ride;
  b.vehicleId = std::move(vehicleId);
  return b;
}

// The fixture's members are built in declaration order: the stores, then `state`, which uses them,
// then the spy on `state`.
class TrustTest : public ::testing::Test {
 protected:
  // The signal spy and the awaited tasks need a QCoreApplication. One is created on first use and
  // never deleted. argc and argv are static because Qt keeps referring to them for the
  // application's lifetime.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char arg0[] = "trust_test";
    static char* argv[] = {arg0, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  }

  // Counts how many times `changed` has been emitted since the fixture was built.
  int notified() const { return static_cast<int>(changes.count()); }

  MemoryStore prefs, secrets;
  VoraState state{prefs, secrets};
  QSignalSpy changes{&state, &VoraState::changed};
};

// Signed out: no request is made.
TEST_F(TrustTest, SafetyReportSignedOutSuspendsAndMatchesAnother) {
  // With no booking there is no ride match, so the report has no subject and is dropped.
  QCoro::waitFor(state.fileSafetyReport("harassment"));  // no partner matched
  EXPECT_TRUE(state.reports.empty());
  state.booking = ride("moto");
  state.syncRideMatch();
  ASSERT_EQ(state.rideMatch->subjectId, "p_moto");
  // A matched partner is not enough: the "other" category records nothing and emits no change.
  QCoro::waitFor(state.fileSafetyReport("other"));
  EXPECT_TRUE(state.reports.empty());
  EXPECT_EQ(notified(), 0);

  // Signed out, the report is recorded locally with the id "r_1" and the partner is suspended at
  // once. The match then moves to the next partner, p_tuktuk, with a single change emitted.
  QCoro::waitFor(state.fileSafetyReport("harassment"));
  ASSERT_EQ(state.reports.size(), 1u);
  EXPECT_EQ(state.reports[0],
            (PlatformReport{"r_1", "safety", "harassment", "p_moto", "suspended", "", ""}));
  EXPECT_TRUE(state.suspendedPartnerIds.contains("p_moto"));
  EXPECT_EQ(state.rideMatch->subjectId, "p_tuktuk");
  EXPECT_EQ(notified(), 1);
}

TEST_F(TrustTest, ShareTripWritesTheShareTextAndCountsIt) {
  testing::FakeLocation location;
  state.cityId = "siem_reap";
  state.booking = ride("moto");
  state.syncRideMatch();
  ASSERT_TRUE(state.rideMatch);
  // The location provider is handed to the state. The coordinates expected below are the position
  // it supplies.
  state.setPlatform({.location = &location});
  const std::string shared = QCoro::waitFor(state.shareTrip("family"));
  // The share text starts with the matched subject id, then driver, plate, staff id and the city's
  // display name. It is followed by a time ending in "Z", then the position to five decimals and
  // the audience.
  const std::string start = "Vora live trip p_moto\nDriver: " + state.rideMatch->nameEn + "\nPlate: " +
                            state.rideMatch->plate + "\nStaff ID: " + state.rideMatch->staffId +
                            "\nCity: Siem Reap\nTime: ";
  EXPECT_EQ(shared.substr(0, start.size()), start);
  EXPECT_TRUE(shared.ends_with("Z\nLocation: 13.36000, 103.86000\nFor: family")) << shared;
  // Each share is counted and emits exactly one change.
  EXPECT_EQ(state.tripShares.size(), 1u);
  EXPECT_EQ(notified(), 1);

  // No position and no partner: the lines say so.
  location.position.reset();
  state.rideMatch.reset();
  const std::string bare = QCoro::waitFor(state.shareTrip("authorities"));
  // Without a match, each partner field becomes "-". Without a position, the location line reads
  // "unavailable".
  EXPECT_TRUE(bare.starts_with("Vora live trip -\nDriver: -\nPlate: -\nStaff ID: -\nCity: Siem Reap")) << bare;
  EXPECT_TRUE(bare.ends_with("Location: unavailable\nFor: authorities")) << bare;
  EXPECT_EQ(state.tripShares.size(), 2u);
  // The count is not kept in the blob.
  EXPECT_FALSE(state.toJson().contains("tripShares"));
}

// The own profile takes part in matching. Reporting it suspends the profile locally, marks its
// review "local", stops driving, and moves the match to another partner.
TEST_F(TrustTest, ReportingTheOwnProfileSuspendsIt) {
  DriverProfile me;
  me.legalName = "Sok Chea";
  me.vehicleKind = "bicycle";
  me.independentPartner = me.trained = true;
  me.staffId = "VORA-KH-9001";
  state.driver = me;
  state.driving = true;
  // The booking's "bike" does not match the profile's "bicycle", so the match is p_moto, another
  // partner.
  state.booking = ride("bike");  // kinds are compared as written, once normalized
  state.syncRideMatch();
  EXPECT_EQ(state.rideMatch->subjectId, "p_moto");
  // Once normalized, "Bi-cycle" matches the own profile, which is matched under its staff id.
  state.booking = ride("Bi-cycle");
  state.syncRideMatch();
  ASSERT_EQ(state.rideMatch->subjectId, "VORA-KH-9001");

  QCoro::waitFor(state.fileSafetyReport("violence"));
  EXPECT_TRUE(state.driver->suspended);
  EXPECT_EQ(state.driver->review, "local");
  EXPECT_FALSE(state.driving);
  EXPECT_EQ(state.rideMatch->subjectId, "p_bike");
  EXPECT_EQ(state.reports.back().subjectId, "VORA-KH-9001");
}

// Each test starts its own service process and exports its address as VORA_API_URL before the test
// body runs. TearDown removes the variable again.
class TrustServiceTest : public TrustTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service.start()) << service.error();
    // The final 1 overwrites any VORA_API_URL already in the environment.
    setenv("VORA_API_URL", service.baseUrl().c_str(), 1);
  }
  void TearDown() override { unsetenv("VORA_API_URL"); }

  // Registers an e-mail account and signs the state in with it.
  void signIn(const std::string& email) {
    // Each test registers a fresh account. The session is then built from the returned user id and
    // token, with "email" as its provider.
    Json answer = QCoro::waitFor(AuthApi::post(
        "/v1/auth/email/register",
        Json::object({{"email", email}, {"password", "correct horse battery"}, {"name", "Dara"}})));
    state.session = Session{jr::textForm(answer["user"], "id"), "email", "Dara", "dara",
                            jr::textForm(answer, "token")};
  }

  // Runs the service's admin review of a partner.
  void review(const std::string& partner, const std::string& verdict, const std::string& note) {
    // Runs the service binary's admin review against this service's data directory with the shell,
    // discarding its output. Any nonzero exit fails the test and prints the command.
    std::string cmd = test::serviceBinary() +
                      " admin --data-dir '" +
                      service.dataDir() + "' review '" + partner + "' " + verdict + " --note '" +
                      note + "' > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }

  void rideOn(const std::string& vehicle) {
    state.booking = ride(vehicle);
    state.syncRideMatch();
  }

  test::ServiceProcess service;
};

// Signed in, the report takes its id from the service rather than the local "r_1", and the partner
// is still suspended locally.
TEST_F(TrustServiceTest, SignedInReportCarriesTheServiceIdAndIsSharedAsASuspension) {
  signIn("rider@example.com");
  rideOn("car");
  ASSERT_EQ(state.rideMatch->subjectId, "p_car");
  QCoro::waitFor(state.fileSafetyReport("intoxication"));
  ASSERT_EQ(state.reports.size(), 1u);
  const PlatformReport filed = state.reports[0];
  EXPECT_NE(filed.id, "r_1");
  EXPECT_FALSE(filed.id.empty());
  EXPECT_EQ(filed.kind, "safety");
  EXPECT_EQ(filed.category, "intoxication");
  EXPECT_EQ(filed.subjectId, "p_car");
  EXPECT_EQ(filed.status, "suspended");
  EXPECT_TRUE(state.suspendedPartnerIds.contains("p_car"));
  EXPECT_EQ(state.rideMatch->subjectId, "p_moto");

  // Another device (signed out, fresh) learns the suspension from the service.
  MemoryStore otherPrefs, otherSecrets;
  // A second state with its own stores stands for another device. Its stale suspension must be
  // replaced, not merged, by the service's list, and its match must be rebuilt from its car
  // booking.
  VoraState other{otherPrefs, otherSecrets};
  other.suspendedPartnerIds.insert("p_stale");
  other.booking = ride("car");
  QCoro::waitFor(other.refreshTrust());
  EXPECT_EQ(other.suspendedPartnerIds.items(), std::vector<std::string>{"p_car"});
  EXPECT_EQ(other.rideMatch->subjectId, "p_moto");

  // The reporter's refresh brings the review's outcome onto its own report, in place.
  state.reports.insert(state.reports.begin(),
                       PlatformReport{"r_1", "consumer", "complaint", "b_1", "recorded", "", ""});
  // After the partner is approved, the refresh updates the filed report by its id and keeps the
  // local "r_1" report in its place. It also lifts the suspension, so the car partner matches
  // again.
  review("p_car", "approved", "checked");
  QCoro::waitFor(state.refreshTrust());
  ASSERT_EQ(state.reports.size(), 2u);
  EXPECT_EQ(state.reports[0].id, "r_1");
  EXPECT_EQ(state.reports[1].id, filed.id);
  EXPECT_NE(state.reports[1].status, "suspended");
  EXPECT_FALSE(state.suspendedPartnerIds.contains("p_car"));
  EXPECT_EQ(state.rideMatch->subjectId, "p_car");
}

TEST_F(TrustServiceTest, DriverStatusUpdatesTheOwnProfile) {
  signIn("driver@example.com");
  DriverProfile me;
  me.legalName = "Sok Chea";
  me.vehicleKind = "bicycle";
  me.independentPartner = me.trained = true;
  me.staffId = "VORA-KH-9001";
  me.plate = "kept";
  state.driver = me;
  state.driving = true;

  // No review yet ("none"): the profile stays as it is.
  QCoro::waitFor(state.refreshTrust());
  // With no review yet, the refresh leaves the profile equal to what it was and driving stays on.
  EXPECT_EQ(state.driver, me);
  EXPECT_TRUE(state.driving);

  // The driver is reviewed under the account's session id.
  review(state.session->id, "rejected", "licence unreadable");
  QCoro::waitFor(state.refreshTrust());
  EXPECT_TRUE(state.driver->suspended);
  EXPECT_EQ(state.driver->review, "rejected");
  EXPECT_EQ(state.driver->reviewNote, "licence unreadable");
  // Only the review fields are taken from the answer; the rest of the profile, such as the plate,
  // is kept.
  EXPECT_EQ(state.driver->plate, "kept");
  EXPECT_FALSE(state.driving);

  review(state.session->id, "approved", "ok now");
  QCoro::waitFor(state.refreshTrust());
  EXPECT_FALSE(state.driver->suspended);  // an answer without "suspended" true lifts it
  EXPECT_EQ(state.driver->review, "approved");
  EXPECT_EQ(state.driver->reviewNote, "ok now");
}

// With the service stopped, a report records nothing and suspends nobody. A refresh keeps the
// suspended set and the driver's review as they were.
TEST_F(TrustServiceTest, FailuresKeepWhatWasThere) {
  signIn("later@example.com");
  rideOn("moto");
  state.suspendedPartnerIds.insert("p_tuktuk");
  state.driver = DriverProfile{};
  state.driver->review = "approved";
  service.stop();

  QCoro::waitFor(state.fileSafetyReport("violence"));
  EXPECT_TRUE(state.reports.empty());  // the request failed: nothing recorded
  EXPECT_FALSE(state.suspendedPartnerIds.contains("p_moto"));
  EXPECT_EQ(state.rideMatch->subjectId, "p_moto");

  const int before = static_cast<int>(changes.count());
  rideOn("tuktuk");  // the match is still brought up to date by the refresh
  state.rideMatch.reset();
  // The refresh fails, yet the match is rebuilt from the tuktuk booking. p_tuktuk is suspended, so
  // the match falls to p_moto, and exactly one change is emitted.
  QCoro::waitFor(state.refreshTrust());
  EXPECT_EQ(state.suspendedPartnerIds.items(), std::vector<std::string>{"p_tuktuk"});
  EXPECT_EQ(state.driver->review, "approved");
  ASSERT_TRUE(state.rideMatch);
  EXPECT_EQ(state.rideMatch->subjectId, "p_moto");
  EXPECT_EQ(changes.count(), before + 1);
}

}  // namespace
}  // namespace vora
