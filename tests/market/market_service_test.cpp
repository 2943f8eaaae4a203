// The rate card fetch and road routes against the real service.
#include <filesystem>
#include <fstream>

#include <QCoreApplication>
#include <QCoroTask>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "app/core/vora_state.h"
#include "app/market/service_pricing.h"
#include "tests/support/fake_stores.h"
#include "tests/support/service_process.h"

namespace vora {
namespace {

class MarketService : public ::testing::Test {
 protected:
  // QCoro::waitFor and QSignalSpy need a QCoreApplication, which is created once per process; argc
  // and argv are static because Qt requires them to outlive the application object.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char arg0[] = "market_service_test";
    static char* argv[] = {arg0, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  }

  // Starts the local service and points the app at it through VORA_API_URL; each test calls this
  // before any request, and TearDown clears the variable again.
  void use(test::ServiceProcess& service) {
    ASSERT_TRUE(service.start()) << service.error();
    qputenv("VORA_API_URL", QByteArray::fromStdString(service.baseUrl()));
  }

  // The active rate card is process-wide, so any card a test adopted is replaced by the built-in
  // one here to keep the next test's prices predictable.
  void TearDown() override {
    qunsetenv("VORA_API_URL");
    adoptCard(RateCard::builtIn());
  }
};

TEST_F(MarketService, FetchesThePublishedCard) {
  test::ServiceProcess service;
  use(service);
  // A service started without options publishes the built-in card, so the fetched card compares
  // equal to it.
  std::optional<RateCard> card = QCoro::waitFor(fetchRateCard());
  ASSERT_TRUE(card);
  EXPECT_EQ(*card, RateCard::builtIn());

  // The same id as the active card: nothing changes and nothing is saved.
  testing::MemoryStore prefs, secrets;
  VoraState state(prefs, secrets);
  QSignalSpy changes(&state, &VoraState::changed);
  QCoro::waitFor(state.refreshRateCard());
  EXPECT_EQ(changes.count(), 0);
}

TEST_F(MarketService, RefreshAdoptsANewCardOnce) {
  RateCard published = RateCard::builtIn();
  published.id = "svc-card-7";
  published.minCents = 75;
  // The card is written to a temporary file whose path reaches the service process through
  // VORA_SERVICE_CARD_FILE, so the service publishes this card instead of its default.
  std::string path = (std::filesystem::temp_directory_path() / "vora-market-card.json").string();
  std::ofstream(path) << published.toJson().dump();
  test::ServiceProcess::Options options;
  options.env = {{"VORA_SERVICE_CARD_FILE", path}};
  test::ServiceProcess service(options);
  use(service);

  testing::MemoryStore prefs, secrets;
  VoraState state(prefs, secrets);
  QSignalSpy changes(&state, &VoraState::changed);
  QCoro::waitFor(state.refreshRateCard());
  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(activeCard(), published);
  // New quotes carry the new card and still check out.
  TripQuote q = priceTrip("delivery", 11.5564, 104.9282, 11.5564, 104.9282);
  EXPECT_EQ(q.card, "svc-card-7");
  EXPECT_EQ(q.cents, 75);
  EXPECT_TRUE(q.checksOut());

  // A second refresh sees the id it already adopted and signals nothing more.
  QCoro::waitFor(state.refreshRateCard());
  EXPECT_EQ(changes.count(), 1);
  std::filesystem::remove(path);
}

TEST_F(MarketService, RoadRoutes) {
  test::ServiceProcess service;
  use(service);
  testing::MemoryStore prefs, secrets;
  VoraState state(prefs, secrets);

  std::optional<RoadRoute> drive = QCoro::waitFor(roadTo(state, "siem_reap"));
  ASSERT_TRUE(drive);
  EXPECT_GE(drive->minutes, 1);
  // By road it is longer than the 232 km straight line, and not absurdly so.
  EXPECT_GT(drive->distanceMeters, 232'000);
  EXPECT_LT(drive->distanceMeters, 2 * 232'000);

  const City& sr = city("siem_reap");
  TripFix to{sr.latitude, sr.longitude};
  // TripFix{} as origin with the mode "WALK" asks the service for a walking route to the same
  // destination.
  std::optional<RoadRoute> walk = QCoro::waitFor(roadRoute(TripFix{}, to, "", "WALK"));
  ASSERT_TRUE(walk);
  EXPECT_GT(walk->minutes, drive->minutes);
  EXPECT_EQ(QCoro::waitFor(trafficMinutes(TripFix{}, to, "")), drive->minutes);

  TripQuote q = routeQuote(state, "siem_reap", "ride", drive, "car");
  EXPECT_TRUE(q.routed);
  EXPECT_EQ(q.meters, drive->distanceMeters);
  // Quote minutes are clamped to a day, 1440, the same cap pricedLeg applies to traffic minutes.
  EXPECT_EQ(q.minutes, std::min<int64_t>(drive->minutes, 1440));
  EXPECT_TRUE(q.checksOut());
}

}  // namespace
}  // namespace vora
