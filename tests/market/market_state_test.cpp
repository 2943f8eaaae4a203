/*
 * Tests VoraState's market side: editing a single-kitchen cart, the money shown at checkout for a
 * cart or a booking, the chosen city and search radius, shop lookups, measuring how fast a
 * business replies, and keeping the rate card when the service cannot be reached. Each test gets a
 * fresh state backed by two in-memory stores, and a QSignalSpy on VoraState::changed counts
 * notifications so each test can assert which operations signal and which stay silent. Prices
 * assume the built-in card is the active, process-wide card.
 */
#include <ctime>

#include <QCoreApplication>
#include <QCoroTask>
#include <QSignalSpy>
#include <QTcpServer>

#include <gtest/gtest.h>

#include "app/core/vora_state.h"
#include "app/market/cart.h"
#include "app/market/rate_card.h"
#include "tests/support/fake_stores.h"

namespace vora {
namespace {

// Test shorthands: the id must exist in the catalogue, since the pointer from findDish or
// findKitchen is dereferenced directly.
const Dish& dish(std::string_view id) { return *findDish(id); }
const Kitchen& kitchen(std::string_view id) { return *findKitchen(id); }

class MarketState : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char arg0[] = "market_state_test";
    static char* argv[] = {arg0, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  }

  testing::MemoryStore prefs;
  testing::MemoryStore secrets;
  // Members are built in declaration order, so both stores exist before state takes them, and
  // state exists before the spy connects to it.
  VoraState state{prefs, secrets};
  QSignalSpy changes{&state, &VoraState::changed};
};

TEST_F(MarketState, AddingDishesDropsTheBookingAndKeepsOneKitchen) {
  state.booking = Booking{};
  // A cart and a booking do not coexist: the first added dish clears the booking, and each add
  // signals once, three signals in all below.
  state.addDish(dish("nbc_khmer"), kitchen("nom_banh_chok"));
  EXPECT_FALSE(state.booking);
  state.addDish(dish("nbc_khmer"), kitchen("nom_banh_chok"));
  state.addDish(dish("orange"), kitchen("nom_banh_chok"));
  EXPECT_EQ(changes.count(), 3);
  EXPECT_EQ(state.countOf("nbc_khmer"), 2);
  EXPECT_EQ(state.itemCount(), 3);
  EXPECT_DOUBLE_EQ(state.subtotalUsd(), 6.0);
  EXPECT_EQ(state.cartKitchen(), &kitchen("nom_banh_chok"));

  // A dish from another kitchen empties the cart first, leaving only that dish.
  state.addDish(dish("crab"), kitchen("kampot_grill"));
  EXPECT_EQ(state.qty, (Cart{{"crab", 1}}));
  // Removing a dish that is not in the cart changes nothing; removing the last one empties the
  // cart and clears its kitchen.
  state.removeDish(dish("amok"));
  EXPECT_EQ(state.qty, (Cart{{"crab", 1}}));
  state.removeDish(dish("crab"));
  EXPECT_TRUE(state.qty.empty());
  EXPECT_EQ(state.cartKitchen(), nullptr);
}

TEST_F(MarketState, CheckoutMoneyForACart) {
  state.addDish(dish("nbc_khmer"), kitchen("nom_banh_chok"));
  state.addDish(dish("nbc_khmer"), kitchen("nom_banh_chok"));
  state.addDish(dish("orange"), kitchen("nom_banh_chok"));
  // From the kitchen to Phnom Penh's centre: 2933 m, 9 minutes, 111 cents.
  EXPECT_EQ(state.deliveryFareKey(kitchen("nom_banh_chok")), "delivery:nom_banh_chok:2933:9");
  EXPECT_DOUBLE_EQ(state.deliveryUsd(), 1.11);
  EXPECT_DOUBLE_EQ(state.saleUsd(), 7.11);
  EXPECT_DOUBLE_EQ(state.feeUsd(), 0.36);  // 35.55 cents
  EXPECT_TRUE(state.acceptsTip());
  state.tipUsd = 1;
  // 8.47 is the 7.11 sale plus the 0.36 fee plus the 1.00 tip, the fee being 5 % of the sale
  // rounded to a whole cent.
  EXPECT_DOUBLE_EQ(state.totalUsd(), 8.47);

  // A bargained delivery fare replaces the quoted one.
  FareAsk ask;
  ask.key = "delivery:nom_banh_chok:2933:9";
  ask.appUsd = 1.11;
  ask.agreedUsd = 0.9;
  // The ask is looked up by the key deliveryFareKey builds for this kitchen, which holds the
  // kitchen id, the metres and the minutes.
  state.fareAsks[ask.key] = ask;
  EXPECT_DOUBLE_EQ(state.deliveryUsd(), 0.9);
  EXPECT_DOUBLE_EQ(state.saleUsd(), 6.9);
}

TEST_F(MarketState, CheckoutMoneyForABooking) {
  // With neither a cart nor a booking every amount is zero.
  EXPECT_EQ(state.saleUsd(), 0);
  EXPECT_EQ(state.totalUsd(), 0);
  EXPECT_EQ(state.deliveryUsd(), 0);

  Booking b;
  b.kind = BookKind::goods;
  b.amountUsd = 10.0;
  state.booking = b;
  state.tipUsd = 2;
  EXPECT_DOUBLE_EQ(state.saleUsd(), 10.0);
  // A goods booking pays the same 5 % fee, 0.50 on 10, and takes no tip, so the 2 USD tip is left
  // out of the 10.5 total.
  EXPECT_DOUBLE_EQ(state.feeUsd(), 0.5);
  EXPECT_FALSE(state.acceptsTip());
  EXPECT_DOUBLE_EQ(state.totalUsd(), 10.5);

  state.booking->kind = BookKind::ride;
  // A ride accepts the tip: 10 + 0.5 + 2.
  EXPECT_DOUBLE_EQ(state.totalUsd(), 12.5);
  state.booking->kind = BookKind::rent;
  state.booking->detail = "Car · self-drive";
  // A rent whose detail reads self-drive leaves the tip out again.
  EXPECT_DOUBLE_EQ(state.totalUsd(), 10.5);
}

TEST_F(MarketState, CityAndRadius) {
  EXPECT_EQ(state.city().id, "phnom_penh");
  const City& sr = city("siem_reap");
  // Without a fix the radius is measured from Phnom Penh's centre.
  EXPECT_TRUE(state.covers(11.5454, 104.9108));
  EXPECT_FALSE(state.covers(sr.latitude, sr.longitude));

  // Switching city moves the point the radius is measured from to that city's centre and signals
  // once.
  state.deliverToCity("siem_reap");
  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(state.city().id, "siem_reap");
  EXPECT_EQ(state.fix, (TripFix{sr.latitude, sr.longitude}));
  EXPECT_TRUE(state.covers(13.354, 103.855));
  // The delivery now starts at the kitchen and ends in Siem Reap.
  EXPECT_GT(state.deliveryQuoteOf(kitchen("nom_banh_chok")).meters, 200'000);

  // An unknown city id is ignored without a signal.
  state.deliverToCity("paris");
  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(state.cityId, "siem_reap");

  // 10.005 rounds to 10 km, the value already held, so nothing is signalled; NaN is ignored as
  // well.
  state.setRadius(10.005);
  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(state.radiusKm, 10);
  state.setRadius(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(changes.count(), 1);
  // 150 is clamped to 101 km, at which even a point thousands of kilometres away is covered; 0.2
  // is raised to the 1 km minimum.
  state.setRadius(150);
  EXPECT_EQ(changes.count(), 2);
  EXPECT_EQ(state.radiusKm, 101);
  EXPECT_TRUE(state.covers(-33.9, 151.2));
  state.setRadius(0.2);
  EXPECT_EQ(state.radiusKm, 1);
}

TEST_F(MarketState, ShopLookups) {
  ShopItem a{"item_1", "biz_1", "Soap", 1.5, {}, false};
  ShopItem gone{"item_2", "biz_1", "Old", 2, {}, true};
  ShopItem other{"item_3", "biz_2", "Tea", 1, {}, false};
  // itemsFor keeps only biz_1's items whose last flag is false, so item_2 is dropped.
  state.items = {a, gone, other};
  auto listed = state.itemsFor("biz_1");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].id, "item_1");

  ListedVehicle v;
  v.kind = "Motorcycle";
  EXPECT_DOUBLE_EQ(state.listedPrice(v), 900);
  v.kind = "boat";
  EXPECT_DOUBLE_EQ(state.listedPrice(v), 100);
}

// A local wall-clock time today.
Instant localToday(int hour, int minute) {
  // Keeps today's date and replaces only the clock time; tm_isdst = -1 lets mktime decide daylight
  // saving, so the result is that wall-clock time in the local zone.
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = 0;
  tm.tm_isdst = -1;
  return std::chrono::time_point_cast<std::chrono::microseconds>(
      std::chrono::system_clock::from_time_t(std::mktime(&tm)));
}

ChatMessage line(std::string place, bool asBusiness, Instant at) {
  ChatMessage m;
  m.placeId = std::move(place);
  m.asBusiness = asBusiness;
  m.at = at;
  m.text = "hi";
  return m;
}

TEST_F(MarketState, ReplyTimes) {
  EXPECT_EQ(state.hoursFor("pork_rice"), (WorkingHours{8, 21}));
  // Catalogue places report a reply time before any sample exists; an id with neither a catalogue
  // entry nor samples has none.
  EXPECT_EQ(state.replySecondsFor("pork_rice"), 900);
  EXPECT_EQ(state.replySecondsFor("nom_banh_chok"), 180);
  EXPECT_EQ(state.replySecondsFor("someone"), std::nullopt);

  BusinessListing shop;
  shop.id = "biz_1";
  shop.openHour = 7;
  shop.closeHour = 23;
  state.businesses = {shop};
  // A listed business takes its hours from openHour and closeHour.
  EXPECT_EQ(state.hoursFor("biz_1"), (WorkingHours{7, 23}));

  using std::chrono::seconds;
  Instant t = localToday(9, 0);
  // The rooms' messages, as a restored blob holds them.
  Json held = Json::array();
  // Each call appends one message and re-applies the whole array, so state always holds the full
  // history, as a restored blob would.
  auto hold = [&](const ChatMessage& m) {
    held.push_back(m.toJson());
    state.apply(Json{{"messages", held}});
  };
  hold(line("biz_1", false, t));
  hold(line("biz_1", false, t + seconds(40)));
  // Only a non-empty text sent as the business answers.
  state.recordReplySample("biz_1", false, MessageKind::text, "ok", t + seconds(100));
  state.recordReplySample("biz_1", true, MessageKind::voice, "ok", t + seconds(100));
  state.recordReplySample("biz_1", true, MessageKind::text, "  \n", t + seconds(100));
  EXPECT_TRUE(state.replySamples.empty());
  // Measured from the second customer message.
  state.recordReplySample("biz_1", true, MessageKind::text, "ok", t + seconds(100));
  EXPECT_EQ(state.replySamples["biz_1"], (std::vector<int64_t>{60}));

  hold(line("biz_1", true, t + seconds(100)));
  // The business already answered at t + 100, so no customer message is pending and this reply
  // adds no sample.
  state.recordReplySample("biz_1", true, MessageKind::text, "more", t + seconds(200));
  EXPECT_EQ(state.replySamples["biz_1"], (std::vector<int64_t>{60}));

  hold(line("biz_1", false, t + seconds(300)));
  // The customer line at t + 300 is answered 241 s later; the mean of 60 and 241 is truncated to
  // 150.
  state.recordReplySample("biz_1", true, MessageKind::text, "ok", t + seconds(541));
  EXPECT_EQ(state.replySecondsFor("biz_1"), 150);  // (60 + 241) / 2

  // A customer writing after closing time leaves no sample.
  hold(line("pork_rice", false, localToday(21, 30)));
  state.recordReplySample("pork_rice", true, MessageKind::text, "ok", localToday(21, 31));
  EXPECT_EQ(state.replySamples.count("pork_rice"), 0u);
  // Neither apply nor recordReplySample emitted changed anywhere in this test.
  EXPECT_EQ(changes.count(), 0);
}

TEST_F(MarketState, RefreshWithoutServiceKeepsTheCard) {
  // Listening on an ephemeral port and then closing it leaves a local address with nothing
  // listening, so the refresh cannot reach a service.
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost);
  qputenv("VORA_API_URL", QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort()).toUtf8());
  probe.close();
  QCoro::waitFor(state.refreshRateCard());
  qunsetenv("VORA_API_URL");
  // A failed refresh keeps the built-in card and signals nothing.
  EXPECT_EQ(activeCard().id, "zwhv-sq-2");
  EXPECT_EQ(changes.count(), 0);
}

}  // namespace
}  // namespace vora
