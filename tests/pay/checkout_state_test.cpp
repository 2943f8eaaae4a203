// Checkout and tip operations on the real state.
#include <cmath>
#include <limits>

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "app/core/vora_state.h"
#include "app/market/cart.h"
#include "tests/support/fake_stores.h"

namespace vora {
namespace {

// These lookups dereference without a check, so every id used below must exist in the catalog.
const Dish& dish(std::string_view id) { return *findDish(id); }
const Kitchen& kitchen(std::string_view id) { return *findKitchen(id); }

Booking booking(BookKind kind, std::string title, double usd, std::string detail = "") {
  Booking b;
  b.kind = kind;
  b.title = std::move(title);
  b.amountUsd = usd;
  b.detail = std::move(detail);
  return b;
}

// Each test gets a fresh VoraState on in-memory preference and secret stores, plus a spy counting
// its changed signal, so tests can check how many notifications an operation sends.
class CheckoutState : public ::testing::Test {
 protected:
  // Creates a QCoreApplication only if none exists and never deletes it; argc and argv are static
  // because QCoreApplication keeps referring to them.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char arg0[] = "checkout_state_test";
    static char* argv[] = {arg0, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  }

  // nbc_khmer and orange (3.50) with the delivery fare agreed at 0.50: a sale of 4.00.
  void fourDollarCart() {
    state.addDish(dish("nbc_khmer"), kitchen("nom_banh_chok"));
    state.addDish(dish("orange"), kitchen("nom_banh_chok"));
    // The fare is agreed by storing a FareAsk directly under the kitchen's delivery fare key, with
    // the app's own quote as appUsd. The agreed 0.50 is then counted in saleUsd.
    const std::string key = state.deliveryFareKey(kitchen("nom_banh_chok"));
    FareAsk agreed;
    agreed.key = key;
    agreed.appUsd = state.deliveryQuoteOf(kitchen("nom_banh_chok")).cents / 100.0;
    agreed.agreedUsd = 0.5;
    state.fareAsks[key] = agreed;
  }

  testing::MemoryStore prefs;
  testing::MemoryStore secrets;
  // state is built from prefs and secrets, so they must be declared above it; members are
  // constructed in declaration order.
  VoraState state{prefs, secrets};
  // Declared after state so the spy connects to an object that already exists.
  QSignalSpy changes{&state, &VoraState::changed};
};

// The default rail is aba, a KHQR rail; each accepted setRail emits changed once.
TEST_F(CheckoutState, RailSwitching) {
  EXPECT_EQ(state.rail().id, "aba");
  EXPECT_EQ(state.rail().kind, RailKind::khqr);

  state.setRail("cash");
  EXPECT_EQ(state.railId, "cash");
  EXPECT_EQ(state.rail().kind, RailKind::cash);
  state.setRail("visa");
  EXPECT_EQ(state.rail().kind, RailKind::stripe);
  state.setRail("wingbank");
  EXPECT_EQ(state.rail().bankName, "Wing Bank");
  EXPECT_EQ(changes.count(), 3);

  state.setRail("paris");  // not a rail: nothing changes, nobody is told
  EXPECT_EQ(state.railId, "wingbank");
  EXPECT_EQ(changes.count(), 3);

  state.railId = "gone";  // however an unknown id got there, paying uses the first rail
  EXPECT_EQ(state.rail().id, "aba");
}

// With nothing to pay, the label falls back to "Vora"; a booking is labelled by its title and a
// cart by its kitchen.
TEST_F(CheckoutState, WhatIsPayableAndWhoIsPaid) {
  EXPECT_FALSE(state.hasPayable());
  EXPECT_EQ(state.payableLabel(), "Vora");

  state.setBooking(booking(BookKind::ride, "Ride to the Royal Palace", 3));
  EXPECT_TRUE(state.hasPayable());
  EXPECT_EQ(state.payableLabel(), "Ride to the Royal Palace");

  state.addDish(dish("amok"), kitchen("angkor_khmer"));  // drops the booking
  EXPECT_TRUE(state.hasPayable());
  EXPECT_EQ(state.payableLabel(), "Angkor Khmer kitchen");

  state.clearCart();
  EXPECT_FALSE(state.hasPayable());

  // A restored cart of dishes the catalog no longer has names no kitchen.
  state.qty = {{"retired_dish", 2}};
  // The booking's title wins over the kitchen-less cart; once the booking is gone the cart is
  // still payable but falls back to "Vora".
  state.booking = booking(BookKind::send, "Parcel to Takeo", 5);
  EXPECT_EQ(state.payableLabel(), "Parcel to Takeo");
  state.booking.reset();
  EXPECT_TRUE(state.hasPayable());
  EXPECT_EQ(state.payableLabel(), "Vora");
}

// setBooking empties the cart and the ride match and emits one change. The tip survives only if
// the new booking takes one: a ride or send keeps it, while a self-drive rental or goods set it to
// 0.
TEST_F(CheckoutState, SettingABookingReplacesTheCartAndKeepsOnlyATakenTip) {
  state.addDish(dish("crab"), kitchen("kampot_grill"));
  state.rideMatch = RidePartner{};
  state.setTip(2);
  // Drops the notifications from setup so only setBooking's own change is counted.
  changes.clear();

  state.setBooking(booking(BookKind::ride, "Ride", 4));
  EXPECT_TRUE(state.qty.empty());
  EXPECT_EQ(state.booking->title, "Ride");
  EXPECT_FALSE(state.rideMatch);
  EXPECT_EQ(state.tipUsd, 2);
  EXPECT_EQ(changes.count(), 1);

  state.setBooking(booking(BookKind::rent, "Scooter", 12, "Scooter, self-drive, 1 day"));
  EXPECT_EQ(state.tipUsd, 0);

  state.setTip(1);
  state.setBooking(booking(BookKind::goods, "Rice, 50 kg", 30));
  EXPECT_EQ(state.tipUsd, 0);

  state.setTip(1);
  state.setBooking(booking(BookKind::send, "Parcel", 6));
  EXPECT_EQ(state.tipUsd, 1);
}

// clearCart resets dishes, booking, ride match, note, tip and rail in a single notification and
// marks a save as pending, but it keeps the city.
TEST_F(CheckoutState, ClearingTheCartResetsEverythingBeingPaid) {
  state.addDish(dish("crab"), kitchen("kampot_grill"));
  state.booking = booking(BookKind::ride, "Ride", 4);
  state.rideMatch = RidePartner{};
  state.setNote("no chilli");
  state.setRail("cash");
  state.setTip(5);
  state.cityId = "kep";
  changes.clear();

  state.clearCart();
  EXPECT_TRUE(state.qty.empty());
  EXPECT_FALSE(state.booking);
  EXPECT_FALSE(state.rideMatch);
  EXPECT_EQ(state.note, "");
  EXPECT_EQ(state.tipUsd, 0);
  EXPECT_EQ(state.railId, "aba");
  EXPECT_EQ(state.cityId, "kep");  // not part of the purchase
  EXPECT_EQ(changes.count(), 1);
  EXPECT_TRUE(state.savePending());
}

// setNote stores the text untrimmed, Khmer and surrounding spaces included, and toJson writes it
// back unchanged.
TEST_F(CheckoutState, NoteIsKeptAsTyped) {
  state.setNote("  Table 4 · តុ ៤ ");
  EXPECT_EQ(state.note, "  Table 4 · តុ ៤ ");
  EXPECT_EQ(state.toJson()["note"], "  Table 4 · តុ ៤ ");
  EXPECT_EQ(changes.count(), 1);
}

// setTip keeps whole cents, rounding the value times 100 half away from zero: 1.005 gives just
// under 100.5, so 1.00, and 0.005 gives 0.01. Negative, NaN and infinite tips store 0.
TEST_F(CheckoutState, TipIsWholeCentsOrNothing) {
  struct Case {
    double usd;
    double stored;
  };
  const Case cases[] = {
      {1.005, 1.00},  // 1.005 x 100 is just below 100.5
      {0.015, 0.02},
      {0.004, 0},
      {0.005, 0.01},
      {2.5, 2.5},
      {-2, 0},
      {-0.004, 0},
      {std::numeric_limits<double>::quiet_NaN(), 0},
      {std::numeric_limits<double>::infinity(), 0},
  };
  for (const Case& c : cases) {
    // Set directly, with no signal, so each setTip starts from 7 and the spy counts only setTip's
    // own notifications.
    state.tipUsd = 7;
    state.setTip(c.usd);
    EXPECT_EQ(state.tipUsd, c.stored) << c.usd;
  }
  EXPECT_EQ(changes.count(), std::size(cases));
}

// takesTip judges a booking alone: rides, sends and rentals with a driver take a tip, while
// anything self-drive, goods or no booking do not. acceptsTip follows the same rule unless the
// cart holds dishes.
TEST_F(CheckoutState, WhichPurchasesTakeATip) {
  struct Case {
    std::optional<Booking> booking;
    bool takes;
  };
  const Case cases[] = {
      {std::nullopt, false},
      {booking(BookKind::ride, "Ride", 3), true},
      {booking(BookKind::send, "Parcel", 3), true},
      {booking(BookKind::rent, "Tuktuk with driver", 20, "Tuktuk, with driver"), true},
      {booking(BookKind::rent, "Scooter", 12, "Scooter, self-drive"), false},
      {booking(BookKind::ride, "Ride", 3, "self-drive"), false},
      {booking(BookKind::goods, "Rice", 30), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VoraState::takesTip(c.booking), c.takes) << (c.booking ? c.booking->title : "none");
    // The cart is emptied first so that acceptsTip depends on the booking alone.
    state.qty.clear();
    state.booking = c.booking;
    EXPECT_EQ(state.acceptsTip(), c.takes);
    state.qty["nbc_khmer"] = 1;  // a food cart always takes one
    EXPECT_TRUE(state.acceptsTip());
  }
}

// The sale is the 3.50 of dishes plus the agreed 0.50 delivery. The fee here is 5 percent of the
// sale: 400 cents give 20.
TEST_F(CheckoutState, LedgerLineOfAFoodCart) {
  fourDollarCart();
  state.setTip(1);
  EXPECT_DOUBLE_EQ(state.saleUsd(), 4.0);

  Json line = state.ledgerLineFor("VORA0314091530A1B2C3D4");
  Json expected = {{"id", "VORA0314091530A1B2C3D4"},
                   {"kind", "cart"},
                   {"from", state.guestId},
                   {"to", "Morning Nom Banh Chok"},
                   {"cents", 400},
                   {"feeCents", 20},
                   {"tipCents", 100},
                   {"memo", ""}};
  EXPECT_EQ(line.dump(), expected.dump());
  // The line must match the rounded total: 400 + 20 + 100 = 520 cents for a total of 5.20.
  EXPECT_EQ(line["cents"].get<int64_t>() + line["feeCents"].get<int64_t>() +
                line["tipCents"].get<int64_t>(),
            std::llround(state.totalUsd() * 100));

  // Once a session exists, the payer is its account rather than guestId.
  state.session = Session{"acct_42", "email", "Dara", "dara@example.com", "token"};
  EXPECT_EQ(state.ledgerLineFor("VORA1")["from"], "acct_42");
}

// A tip restored onto a self-drive rental is not charged: tipCents stays 0 although tipUsd is 2.
TEST_F(CheckoutState, LedgerLineOfBookings) {
  state.setBooking(booking(BookKind::rent, "Scooter rental", 12, "Scooter, self-drive, 1 day"));
  state.tipUsd = 2;  // a tip left from before, as a restored blob may hold
  Json line = state.ledgerLineFor("VORA2");
  EXPECT_EQ(line["kind"], "rent");
  EXPECT_EQ(line["to"], "Scooter rental");
  EXPECT_EQ(line["memo"], "Scooter, self-drive, 1 day");
  EXPECT_EQ(line["cents"], 1200);
  EXPECT_EQ(line["feeCents"], 60);
  EXPECT_EQ(line["tipCents"], 0);

  // A blank title is paid to "vora". The total is 10 for the sale, 0.50 for the fee and 2 for the
  // tip, so 12.5.
  state.setBooking(booking(BookKind::ride, "  ", 10, "Moto, 3.2 km"));
  state.setTip(2);
  line = state.ledgerLineFor("VORA3");
  EXPECT_EQ(line["kind"], "ride");
  EXPECT_EQ(line["to"], "vora");
  EXPECT_EQ(line["cents"], 1000);
  EXPECT_EQ(line["feeCents"], 50);
  EXPECT_EQ(line["tipCents"], 200);
  EXPECT_DOUBLE_EQ(state.totalUsd(), 12.5);
}

// The static wrapper gives 22-character ids starting with "VORA", and two quick calls must still
// differ.
TEST_F(CheckoutState, OrderIdsFromTheState) {
  const std::string a = VoraState::newOrderId();
  const std::string b = VoraState::newOrderId();
  EXPECT_EQ(a.size(), 22u);
  EXPECT_EQ(a.substr(0, 4), "VORA");
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace vora
