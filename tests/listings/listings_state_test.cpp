/*
 * Drives VoraState's listing operations against in-memory preference and secret stores. It checks
 * both the resulting lists and how often the changed signal fires. The fixture creates one
 * QCoreApplication for the whole suite, for the event loop the coroutine waits need, then builds a
 * fresh state with a spy attached for each test. openBusiness and listVehicle return tasks that
 * QCoro::waitFor runs to completion. The item, sale and report calls run synchronously, and the
 * item and sale calls return an optional refusal code.
 */
#include <QCoreApplication>
#include <QSignalSpy>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include "app/core/vora_state.h"
#include "app/directory/directory.h"
#include "app/listings/cambodia_rules.h"
#include "tests/support/fake_stores.h"

namespace vora {
namespace {

using testing::MemoryStore;

// Any non-empty byte string passes the photo check; an empty one is refused.
const Bytes kPhoto = {0x89, 'P', 'N', 'G'};

class ListingsStateTest : public ::testing::Test {
 protected:
  // argc and argv are static because QCoreApplication keeps a reference to them for its whole
  // lifetime. The application is created once and never deleted.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char arg0[] = "listings_state_test";
    static char* argv[] = {arg0, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  }

  // Counts the changed signals emitted since this fixture was built.
  int notified() const { return static_cast<int>(changes.count()); }

  // Builds an item for business b_1 with a Khmer description, a price of 1 and the test photo.
  // removed marks it as taken down.
  ShopItem item(std::string id, bool removed = false) {
    return ShopItem{std::move(id), "b_1", "ស", 1, kPhoto, removed};
  }

  MemoryStore prefs, secrets;
  // Members are constructed in declaration order. The stores therefore exist before the state that
  // uses them, and the spy is attached before any test call.
  VoraState state{prefs, secrets};
  QSignalSpy changes{&state, &VoraState::changed};
};

// openBusiness sets supplyBusy before it first suspends and clears it when it finishes. It trims
// every field, uses 8 and 21 as the opening and closing hours, takes the location from state.fix,
// and numbers businesses b_1, b_2. One successful opening notifies exactly twice.
TEST_F(ListingsStateTest, OpenBusinessWaitsChecksAndCountsIds) {
  state.cityId = "siem_reap";
  state.fix = TripFix{13.36, 103.86};
  auto task = state.openBusiness(" Cafe ", " Dara Coffee ", " near the market ", "ID-123456",
                                 " Dara ", "012 345 678");
  EXPECT_TRUE(state.supplyBusy);  // the wait is running
  EXPECT_FALSE(state.supplyError);
  QCoro::waitFor(std::move(task));
  EXPECT_FALSE(state.supplyBusy);
  EXPECT_FALSE(state.supplyError);
  ASSERT_EQ(state.businesses.size(), 1u);
  const BusinessListing& b = state.businesses[0];
  EXPECT_EQ(b.id, "b_1");
  EXPECT_EQ(b.kind, "Cafe");
  EXPECT_EQ(b.name, "Dara Coffee");
  EXPECT_EQ(b.note, "near the market");
  EXPECT_EQ(b.cityId, "siem_reap");
  EXPECT_EQ(b.openHour, 8);
  EXPECT_EQ(b.closeHour, 21);
  EXPECT_EQ(b.sellerName, "Dara");
  EXPECT_EQ(b.sellerId, "ID-123456");
  EXPECT_EQ(b.latitude, 13.36);
  EXPECT_EQ(b.longitude, 103.86);
  EXPECT_TRUE(state.owns("b_1"));
  EXPECT_FALSE(state.owns("b_2"));
  EXPECT_EQ(notified(), 2);

  // Without a fix, the business is placed at the default coordinates.
  state.fix.reset();
  QCoro::waitFor(state.openBusiness("Shop", "Two", "", "123456", "Ra", "12345678"));
  ASSERT_EQ(state.businesses.size(), 2u);
  EXPECT_EQ(state.businesses[1].id, "b_2");
  EXPECT_EQ(state.businesses[1].latitude, kDefaultLatitude);
  EXPECT_EQ(state.businesses[1].longitude, kDefaultLongitude);
}

// The business fields are checked before the seller. Each refusal leaves supplyError set,
// supplyBusy false and nothing listed.
TEST_F(ListingsStateTest, OpenBusinessRefusals) {
  struct Case { const char* kind; const char* name; const char* phone; const char* code; };
  const std::vector<Case> cases = {
      {"  ", "Dara Coffee", "012345678", "business_invalid"},
      {"Cafe", "", "", "business_invalid"},  // checked before the seller
      {"Cafe", "Dara Coffee", "0123456", "seller_kyc"},
  };
  for (const Case& c : cases) {
    QCoro::waitFor(state.openBusiness(c.kind, c.name, "", "ID-123456", "Dara", c.phone));
    EXPECT_EQ(state.supplyError, c.code) << c.kind << "/" << c.name;
    EXPECT_FALSE(state.supplyBusy);
  }
  EXPECT_TRUE(state.businesses.empty());
  state.clearSupplyError();
  EXPECT_FALSE(state.supplyError);
  // A second clearSupplyError with nothing to clear emits no change.
  const int before = notified();
  state.clearSupplyError();
  EXPECT_EQ(notified(), before);
}

// Ownership must be confirmed and the kind must be non-blank. Accepted kinds and notes are trimmed
// but not normalised, and ids run v_1, v_2, v_3.
TEST_F(ListingsStateTest, ListVehicle) {
  QCoro::waitFor(state.listVehicle("tuktuk", "", false, true));
  EXPECT_EQ(state.supplyError, "owner_required");
  QCoro::waitFor(state.listVehicle("   ", "", true, true));
  EXPECT_EQ(state.supplyError, "vehicle_invalid");
  for (const char* kind : {" Tuk Tuk ", "car", "moto"}) {
    QCoro::waitFor(state.listVehicle(kind, " night rides ", true, false));
    EXPECT_FALSE(state.supplyError);
  }
  ASSERT_EQ(state.vehicles.size(), 3u);
  EXPECT_EQ(state.vehicles[0].id, "v_1");
  EXPECT_EQ(state.vehicles[2].id, "v_3");
  EXPECT_EQ(state.vehicles[0].kind, "Tuk Tuk");
  EXPECT_EQ(state.vehicles[0].note, "night rides");
  EXPECT_TRUE(state.vehicles[0].owner);
  EXPECT_FALSE(state.vehicles[0].autonomous);
  EXPECT_FALSE(state.vehicles[0].withDriver);
}

// A new id takes the smallest number not yet used, and removed items still hold their numbers.
// With item_1 and a removed item_3 present, the next ids are item_2 and then item_4. Prices are
// rounded to the cent, so 0.005 becomes 0.01. One addItems call adds all its rows and notifies
// once, so three calls give three notifications.
TEST_F(ListingsStateTest, AddItemTakesTheSmallestFreeId) {
  state.items = {item("item_1"), item("item_3", true)};
  EXPECT_FALSE(state.addItem("b_1", "  នំបញ្ចុក Noodles ", kPhoto, 2.5));
  EXPECT_FALSE(state.addItem("b_1", "ការ៉េម", kPhoto, 0.005));
  ASSERT_EQ(state.items.size(), 4u);
  EXPECT_EQ(state.items[2].id, "item_2");
  EXPECT_EQ(state.items[2].description, "នំបញ្ចុក Noodles");
  EXPECT_EQ(state.items[2].usd, 2.5);
  EXPECT_EQ(state.items[2].photo, kPhoto);
  EXPECT_FALSE(state.items[2].removed);
  EXPECT_EQ(state.items[3].id, "item_4");
  EXPECT_EQ(state.items[3].usd, 0.01);

  EXPECT_FALSE(state.addItems("b_1", kPhoto, {{"កាហ្វេ", 1.25}, {" តែ ", 1}, {"ទឹក", 0.5}}));
  ASSERT_EQ(state.items.size(), 7u);
  EXPECT_EQ(state.items[4].id, "item_5");
  EXPECT_EQ(state.items[5].id, "item_6");
  EXPECT_EQ(state.items[5].description, "តែ");
  EXPECT_EQ(state.items[6].id, "item_7");
  EXPECT_EQ(notified(), 3);
}

TEST_F(ListingsStateTest, ItemRefusalsAddNothing) {
  struct Case { const char* what; std::optional<std::string> got; const char* want; };
  // Every call runs while the vector is built, and each is tried against the same empty list.
  // Prices that round to zero cents, NaN, a missing photo, blank text or no rows give
  // item_invalid, and text without Khmer gives item_khmer. In a bulk call, rows are checked in
  // order and the first bad row decides the code.
  const std::vector<Case> cases = {
      {"sub-cent price", state.addItem("b_1", "ស", kPhoto, 0.004), "item_invalid"},
      {"no photo", state.addItem("b_1", "ស", {}, 1), "item_invalid"},
      {"blank", state.addItem("b_1", "  ", kPhoto, 1), "item_invalid"},
      {"NaN", state.addItem("b_1", "ស", kPhoto, std::nan("")), "item_invalid"},
      {"English only", state.addItem("b_1", "Mango", kPhoto, 1), "item_khmer"},
      {"no rows", state.addItems("b_1", kPhoto, {}), "item_invalid"},
      {"bulk no photo", state.addItems("b_1", {}, {{"ស", 1}}), "item_invalid"},
      {"third row English", state.addItems("b_1", kPhoto, {{"ស", 1}, {"ក", 2}, {"Mango", 3}}),
       "item_khmer"},
      {"first failure wins",
       state.addItems("b_1", kPhoto, {{"Mango", 1}, {"ស", 0.001}}), "item_khmer"},
      {"bad price before English",
       state.addItems("b_1", kPhoto, {{"ស", 0}, {"Mango", 1}}), "item_invalid"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  EXPECT_TRUE(state.items.empty());
  EXPECT_EQ(notified(), 0);
}

TEST_F(ListingsStateTest, ListSaleChecksInOrder) {
  struct Case {
    const char* what;
    const char* kind;
    const char* title;
    double usd;
    bool owner;
    const char* phone;
    const char* note;
    const char* want;
  };
  // The kind is checked before anything else, ownership before the seller, and the seller before
  // the Khmer note. A refused sale is never stored.
  const std::vector<Case> cases = {
      {"bike before anything", "bike", "", 0, false, "", "", "sale_kind"},
      {"no title", "car", " ", 900, true, "012345678", "ឡាន", "sale_invalid"},
      {"no price", "car", "Camry", 0.001, true, "012345678", "ឡាន", "sale_invalid"},
      {"not the owner", "car", "Camry", 900, false, "012", "English", "owner_required"},
      {"seller", "car", "Camry", 900, true, "012", "English", "seller_kyc"},
      {"English note last", "car", "Camry", 900, true, "012345678", "Good car", "item_khmer"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(state.listSale(c.kind, c.note, c.owner, "ID123456", "Dara", c.usd, c.phone, c.title),
              c.want)
        << c.what;
  }
  EXPECT_TRUE(state.sales.empty());

  // An accepted sale stores the canonical kind from saleKind, trimmed text and a price rounded to
  // the cent, so 1200.005 becomes 1200.01. Only the note needs Khmer; the title may be Latin
  // script.
  EXPECT_FALSE(state.listSale("Auto", " ឡានល្អ ", true, " ID123456 ", " Dara ", 1200.005,
                              " 012345678 ", " Camry 2010 "));
  EXPECT_FALSE(state.listSale("moto", "ម៉ូតូ", true, "ID123456", "Dara", 800, "012345678", "Dream"));
  ASSERT_EQ(state.sales.size(), 2u);
  const VehicleSale& s = state.sales[0];
  EXPECT_EQ(s.id, "sale_1");
  EXPECT_EQ(s.kind, "car");
  EXPECT_EQ(s.title, "Camry 2010");
  EXPECT_EQ(s.note, "ឡានល្អ");
  EXPECT_EQ(s.usd, 1200.01);
  EXPECT_EQ(s.sellerName, "Dara");
  EXPECT_EQ(s.sellerPhone, "012345678");
  EXPECT_EQ(s.sellerId, "ID123456");
  EXPECT_EQ(state.sales[1].id, "sale_2");
  EXPECT_EQ(state.sales[1].kind, "motorcycle");

  // Removing an unknown id changes nothing and emits no signal. Removing sale_1 frees its number,
  // and the next sale takes it.
  const int before = notified();
  state.removeSale("sale_9");
  EXPECT_EQ(notified(), before);
  state.removeSale("sale_1");
  EXPECT_EQ(notified(), before + 1);
  ASSERT_EQ(state.sales.size(), 1u);
  EXPECT_FALSE(state.listSale("tuk", "តុកតុក", true, "ID123456", "Dara", 900, "012345678", "T"));
  EXPECT_EQ(state.sales.back().id, "sale_1");  // the freed id is used again
}

// takeDownItem marks the item removed rather than deleting it, and files one takedown report.
// Repeating it on the same item, or calling it with an unknown id, does nothing, so only one
// signal fires. Report ids also take the smallest free number: r_1 here, because only r_2 exists.
TEST_F(ListingsStateTest, TakeDownLeavesTheItemAndOneReport) {
  state.items = {item("item_1"), item("item_2")};
  state.reports = {PlatformReport{"r_2", "consumer", "complaint", "b_1", "recorded", "", ""}};
  state.takeDownItem("item_2");
  state.takeDownItem("item_2");
  state.takeDownItem("item_9");
  EXPECT_EQ(notified(), 1);
  EXPECT_TRUE(state.items[1].removed);
  EXPECT_FALSE(state.items[0].removed);
  ASSERT_EQ(state.reports.size(), 2u);
  EXPECT_EQ(state.reports[1],
            (PlatformReport{"r_1", "takedown", "listing", "item_2", "removed", "", ""}));
}

TEST_F(ListingsStateTest, ConsumerReport) {
  // A blank item id files nothing. Otherwise the text is trimmed, trailing newline included, and
  // filed as a consumer complaint with status "recorded".
  state.fileConsumerReport("  ", "bad");
  EXPECT_TRUE(state.reports.empty());
  state.fileConsumerReport("item_4", "  cold soup \n");
  ASSERT_EQ(state.reports.size(), 1u);
  EXPECT_EQ(state.reports[0],
            (PlatformReport{"r_1", "consumer", "complaint", "item_4", "recorded", "cold soup", ""}));
}

// Builds a ride booking. syncRideMatch uses vehicleId as the requested kind, or the title when
// vehicleId is empty.
Booking ride(std::string vehicleId, std::string title = "Ride") {
  Booking b;
  b.kind = BookKind::ride;
  b.vehicleId = std::move(vehicleId);
  b.title = std::move(title);
  return b;
}

// syncRideMatch leaves rideMatch empty when there is no booking or the booking is not a ride, and
// otherwise matches on the booking's kind. It keeps the current card while the subject and plate
// are unchanged, so edits such as nameEn survive. Once the plate differs, it rebuilds the card.
TEST_F(ListingsStateTest, SyncRideMatchFollowsTheRideBooking) {
  state.syncRideMatch();
  EXPECT_FALSE(state.rideMatch);
  state.booking = ride("car");
  state.syncRideMatch();
  EXPECT_EQ(state.rideMatch->subjectId, "p_car");
  state.booking = ride("", "Tuk-Tuk");
  state.syncRideMatch();
  EXPECT_EQ(state.rideMatch->subjectId, "p_tuktuk");

  // Same partner and plate: the kept card stays as it is.
  state.rideMatch->nameEn = "Kept";
  state.syncRideMatch();
  EXPECT_EQ(state.rideMatch->nameEn, "Kept");
  state.rideMatch->plate = "other";
  state.syncRideMatch();
  EXPECT_EQ(state.rideMatch->plate, "1A-8830");
  EXPECT_NE(state.rideMatch->nameEn, "Kept");

  Booking rent = ride("car");
  rent.kind = BookKind::rent;
  state.booking = rent;
  state.syncRideMatch();
  EXPECT_FALSE(state.rideMatch);
}

}  // namespace
}  // namespace vora
