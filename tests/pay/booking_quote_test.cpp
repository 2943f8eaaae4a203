// The automatic quote of a booking, priced again from its own card and proof.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "app/driver/driver_rules.h"
#include "app/market/rate_card.h"
#include "app/market/trip_quote.h"
#include "app/pay/booking_quote.h"

namespace vora {
namespace {

// A booking carrying the quote of a real trip across Phnom Penh.
Booking booked(BookKind kind, std::string_view quoteKind, std::string detail, std::string vehicle,
               int64_t hours = 0) {
  // A delivery is priced without a vehicle, while vehicleId below still keeps the one given, so
  // the send case checks that bookingQuote ignores it for deliveries.
  const TripQuote q = priceTrip(quoteKind, 11.5564, 104.9282, 11.5880, 104.8910, hours, std::nullopt,
                                std::nullopt, quoteKind == "delivery" ? std::string_view() : vehicle);
  Booking b;
  b.kind = kind;
  b.title = "trip";
  // The quote's whole cents become dollars, and automaticUsd must later give back exactly this
  // amount.
  b.amountUsd = static_cast<double>(q.cents) / 100.0;
  b.detail = std::move(detail);
  b.vehicleId = std::move(vehicle);
  // Distance, time, hours, proof and card are copied from the quote so bookingQuote can price the
  // trip again and compare; the failing cases below each change one of these after quoting.
  b.meters = q.meters;
  b.minutes = q.minutes;
  b.hours = hours;
  b.proof = q.proof;
  b.card = q.card;
  return b;
}

// quoteKind picks the priceTrip kind from BookKind and the detail text. A rent whose detail starts
// with "sale:" gets none, and "self-drive" in a rental's detail selects rent-self. Goods get none.
TEST(BookingQuote, KindsFollowTheBooking) {
  struct Case {
    const char* name;
    BookKind kind;
    const char* detail;
    std::optional<std::string> quoteKind;
  } cases[] = {
      {"ride", BookKind::ride, "tuktuk", "ride"},
      {"rental with a driver", BookKind::rent, "rent:car with driver", "rent"},
      {"self-drive rental", BookKind::rent, "rent:car self-drive", "rent-self"},
      {"a sale is not a trip", BookKind::rent, "sale:car self-drive", std::nullopt},
      {"send", BookKind::send, "parcel", "delivery"},
      {"goods", BookKind::goods, "mvno:plan", std::nullopt},
  };
  for (const Case& c : cases) {
    // SCOPED_TRACE puts the case name into any failure message from this iteration.
    SCOPED_TRACE(c.name);
    Booking b;
    b.kind = c.kind;
    b.detail = c.detail;
    EXPECT_EQ(quoteKind(b), c.quoteKind);
  }
}

// bookingQuote prices the booking again from its stored card, kind, vehicle, distance, time and
// hours. A quote is expected only when that matches the stored proof. Each unpriced case breaks
// one field of an otherwise good booking; a sale gives no quote at all.
TEST(BookingQuote, OnlyAFareThatChecksOutIsAutomatic) {
  struct Case {
    const char* name;
    Booking booking;
    bool priced;
  } cases[] = {
      {"ride", booked(BookKind::ride, "ride", "ride", "tuktuk"), true},
      {"rental for hours", booked(BookKind::rent, "rent", "rent:car", "car", 5), true},
      {"self-drive rental", booked(BookKind::rent, "rent-self", "rent:car self-drive", "car", 24), true},
      {"send ignores the vehicle", booked(BookKind::send, "delivery", "send", "motorcycle"), true},
      {"no proof", [] { auto b = booked(BookKind::ride, "ride", "", "car"); b.proof.clear(); return b; }(),
       false},
      {"no distance", [] { auto b = booked(BookKind::ride, "ride", "", "car"); b.meters = 0; return b; }(),
       false},
      {"unknown card", [] { auto b = booked(BookKind::ride, "ride", "", "car"); b.card = "old-card"; return b; }(),
       false},
      {"minutes changed after quoting",
       [] { auto b = booked(BookKind::ride, "ride", "", "car"); b.minutes += 30; return b; }(), false},
      {"vehicle changed after quoting",
       [] { auto b = booked(BookKind::ride, "ride", "", "car"); b.vehicleId = "motorcycle"; return b; }(), false},
      {"a sale", booked(BookKind::rent, "rent", "sale:car", "car"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<TripQuote> q = bookingQuote(c.booking);
    // ASSERT ends the whole test on a mismatch, since the checks that follow assume priced and
    // quoted agree.
    ASSERT_EQ(q.has_value(), c.priced);
    if (!q) {
      // automaticUsd must agree with bookingQuote: with no quote that checks out, there is no
      // automatic amount.
      EXPECT_FALSE(automaticUsd(c.booking));
      continue;
    }
    EXPECT_FALSE(q->routed);
    EXPECT_EQ(q->proof, c.booking.proof);
    EXPECT_DOUBLE_EQ(*automaticUsd(c.booking), c.booking.amountUsd);
  }
}

// The company's bonus for a fast trip: a ride of 10 km booked at 20 minutes beats the card's
// 30-minute average inside the car's town speed limit.
// A booking is bargained in the room its partner waits in, under its trip's key.
TEST(BookingQuote, RoomsAndFareKeysFollowTheBooking) {
  // A fare key is the room followed by ":meters:minutes", so a trip of 5400 m and 17 minutes in
  // room ride:bicycle would get ride:bicycle:5400:17.
  const auto trip = [](const Booking& b) { return ":" + std::to_string(b.meters) + ":" + std::to_string(b.minutes); };
  const Booking ride = booked(BookKind::ride, "ride", "with-driver", "bicycle");
  // Rooms are named from kind and vehicle, not from the detail; a delivery, whose vehicle is empty
  // here, is expected under send:open-delivery.
  const Booking rental = booked(BookKind::rent, "rent", "rent · with-driver", "car", 24);
  const Booking delivery = booked(BookKind::send, "delivery", "open-delivery", "");
  // A copy of the ride whose proof cannot check out keeps its room but gets no fare key.
  Booking unproven = ride;
  unproven.proof = "not-a-proof";
  // Goods carry the ride's fields yet are never bargained, so they get neither room nor key.
  Booking goods = ride;
  goods.kind = BookKind::goods;
  struct Case {
    const char* name;
    Booking booking;
    std::optional<std::string> room;
    std::optional<std::string> fareKey;
  } cases[] = {
      {"ride", ride, "ride:bicycle", "ride:bicycle" + trip(ride)},
      {"rental", rental, "rent:car", "rent:car" + trip(rental)},
      {"delivery", delivery, "send:open-delivery", "send:open-delivery" + trip(delivery)},
      {"a fare that does not check out", unproven, "ride:bicycle", std::nullopt},
      {"goods", goods, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(talkRoomOf(c.booking), c.room);
    EXPECT_EQ(bookingFareKey(c.booking), c.fareKey);
  }
  // The driver of the ride's vehicle waits in that room.
  DriverProfile driver;
  // The profile spells the kind "Bicycle", yet driverRooms must list the ride's "ride:bicycle", so
  // it has to match that lowercase room name.
  driver.vehicleKind = "Bicycle";
  const std::vector<std::string> rooms = driverRooms(driver, {});
  EXPECT_NE(std::find(rooms.begin(), rooms.end(), *talkRoomOf(ride)), rooms.end());
}

TEST(BookingQuote, FastBonusNeedsAFastTripOfAQuotedKind) {
  // Builds a base ride of 10 km in 20 minutes for 5 USD on the built-in card, then lets each case
  // change the booking before it is returned.
  const auto ride = [](auto&& change) {
    Booking b;
    b.kind = BookKind::ride;
    b.detail = "with-driver";
    b.vehicleId = "car";
    b.amountUsd = 5;
    b.meters = 10000;
    b.minutes = 20;
    b.card = std::string(RateCard::kBuiltInId);
    change(b);
    return b;
  };
  // Only a positive bonus is required here; its exact cents depend on the card's figures.
  const int64_t fast = fastBonusCents(ride([](Booking&) {}));
  EXPECT_GT(fast, 0);
  // An unknown card id must yield the same bonus as the built-in card.
  EXPECT_EQ(fastBonusCents(ride([](Booking& b) { b.card = "retired-card"; })), fast)
      << "an unknown card falls back to the active one";
  // Each change removes one condition of the bonus: a time not below the 30-minute average, a
  // missing time or distance, a kind that is not quoted, a sale, or nothing to pay. Each must give
  // 0 cents.
  struct Case {
    const char* name;
    std::function<void(Booking&)> change;
  } none[] = {
      {"at the average time", [](Booking& b) { b.minutes = 30; }},
      {"no minutes", [](Booking& b) { b.minutes = 0; }},
      {"no distance", [](Booking& b) { b.meters = 0; }},
      {"goods", [](Booking& b) { b.kind = BookKind::goods; }},
      {"a sale", [](Booking& b) { b.kind = BookKind::rent; b.detail = "sale · with-driver"; }},
      {"nothing to pay", [](Booking& b) { b.amountUsd = 0; }},
  };
  for (const Case& c : none) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fastBonusCents(ride(c.change)), 0);
  }
}

}  // namespace
}  // namespace vora
