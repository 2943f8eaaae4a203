// The booking screens' offers: which vehicles are listed, ride keys, rental lengths and the
// booking an order makes, checked against the checkout's own repricing.
#include <gtest/gtest.h>

#include "app/market/booking_offers.h"
#include "app/pay/booking_quote.h"

namespace vora {
namespace {

// Tests the offers behind the booking screens: which rides rideOffers lists, how a listed vehicle
// maps to an offer kind and price, the ride key and length texts, and the Booking that bookingFor
// builds. The last test joins them. quoteAskFor turns an offer into a quote request, quoteOf
// prices it with priceTrip over one fixed route, and bookingFor copies the quote into the booking.
// automaticUsd must then reprice that booking to the quote's cents. Because the route is fixed at
// 314,000 m and 365 minutes, every quoted booking is expected to carry those two numbers.
TripQuote quoteOf(const QuoteAsk& ask) {
  // Phnom Penh to Siem Reap on a road route of 314 km and 365 minutes.
  return priceTrip(ask.kind, 11.5564, 104.9282, 13.3671, 103.8448, ask.hours, 314000, 365, ask.vehicle);
}

// A known vehicle gives exactly one ride with no note. An empty or unknown vehicle, such as
// "boat", gives all six regular rides in table order, and only then does the motorcycle carry the
// noTrailer note. Every ride has a driver, and the driver is fixed.
TEST(BookingOffers, RidesNarrowToOneVehicleOnlyWhenItExists) {
  struct Case {
    const char* vehicle;
    std::vector<std::string> ids;
    bool motorcycleNote;
  } cases[] = {
      {"motorcycle", {"ride:motorcycle"}, false},
      {"car", {"ride:car"}, false},
      {"", {"ride:motorcycle", "ride:tuktuk", "ride:bicycle", "ride:remorque", "ride:car", "ride:van6"}, true},
      {"boat", {"ride:motorcycle", "ride:tuktuk", "ride:bicycle", "ride:remorque", "ride:car", "ride:van6"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vehicle);
    const std::vector<Offer> offers = rideOffers(c.vehicle);
    std::vector<std::string> ids;
    for (const Offer& o : offers) {
      ids.push_back(o.id);
      EXPECT_TRUE(o.withDriver && o.driverFixed);
      EXPECT_EQ(o.note, o.vehicle == "motorcycle" && c.motorcycleNote ? OfferNote::noTrailer : OfferNote::none);
    }
    EXPECT_EQ(ids, c.ids);
  }
  EXPECT_EQ(rideOffers("tuktuk")[0].nameFor("km"), "ទូកទូក");
  EXPECT_EQ(rideOffers("van6")[0].bookingTitle, "6-person car");
}

// The kind is lowercased, and known names are mapped, so "6-Person Car" becomes van6. Unknown
// kinds such as "Boat" or "tuk tuk" pass through lowercased and are priced at 100. The id is rent:
// or sale: followed by listed: and the vehicle id, and nameEn keeps the spelling as listed.
TEST(BookingOffers, ListedVehiclesTakeTheOfferTheirKindNames) {
  struct Case {
    const char* kind;
    const char* offerKind;
    double usd;
  } cases[] = {
      {"Motorcycle", "motorcycle", 900},  {"TUKTUK", "tuktuk", 2500}, {"6-Person Car", "van6", 1200},
      {"remorque", "remorque", 720},     {"Boat", "boat", 100},      {"tuk tuk", "tuk tuk", 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(listedOfferKind(c.kind), c.offerKind);
    ListedVehicle v;
    v.id = "v_3";
    v.kind = c.kind;
    v.withDriver = false;
    for (bool sale : {false, true}) {
      const Offer o = listedOffer(v, sale);
      EXPECT_EQ(o.id, std::string(sale ? "sale" : "rent") + ":listed:v_3");
      EXPECT_EQ(o.vehicle, c.offerKind);
      EXPECT_EQ(o.nameEn, c.kind);
      EXPECT_DOUBLE_EQ(o.baseUsd, c.usd);
      EXPECT_FALSE(o.withDriver);
      EXPECT_FALSE(o.driverFixed);
    }
  }
}

// Without a quote the key is just the offer id. With one, driver or self is appended, then meters,
// minutes and hours, so changing the trip or the driver choice changes the key.
TEST(BookingOffers, RideKeyNamesTheDriverChoiceAndTheTrip) {
  TripQuote q;
  q.meters = 314000;
  q.minutes = 365;
  q.hours = 24;
  EXPECT_EQ(rideKey("send", true, std::nullopt), "send");
  EXPECT_EQ(rideKey("sale:car", false, std::nullopt), "sale:car");
  EXPECT_EQ(rideKey("rent:car", true, q), "rent:car:driver:314000:365:24");
  EXPECT_EQ(rideKey("rent:car", false, q), "rent:car:self:314000:365:24");
}

// Below 24 hours the length is in hours. From 24 it is in whole days rounded down, so 167 h gives
// 6 days. From 168 it is in whole weeks, so 400 h gives 2 weeks.
TEST(BookingOffers, RentalLengthsInHoursDaysAndWeeks) {
  struct Case {
    int64_t hours;
    const char* en;
    const char* km;
  } cases[] = {
      {1, "1 h", "1 ម៉ោង"},    {4, "4 h", "4 ម៉ោង"},       {23, "23 h", "23 ម៉ោង"},
      {24, "1 day", "1 ថ្ងៃ"}, {72, "3 day", "3 ថ្ងៃ"},     {167, "6 day", "6 ថ្ងៃ"},
      {168, "1 week", "1 សប្តាហ៍"}, {400, "2 week", "2 សប្តាហ៍"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hours);
    EXPECT_EQ(rentalLengthText(c.hours, "en"), c.en);
    EXPECT_EQ(rentalLengthText(c.hours, "km"), c.km);
  }
}

// Metres become kilometres with one decimal: 12345 gives 12.3 and 500 gives 0.5.
TEST(BookingOffers, TripLengthInKilometresWithOneDecimal) {
  TripQuote q;
  q.meters = 12345;
  q.minutes = 25;
  EXPECT_EQ(tripLengthText(q, "en"), "12.3 km · 25 min");
  EXPECT_EQ(tripLengthText(q, "km"), "12.3 គ.ម · 25 នាទី");
  q.meters = 500;
  q.minutes = 2;
  EXPECT_EQ(tripLengthText(q, "en"), "0.5 km · 2 min");
}

// Every order's booking, and the checkout pricing a quoted one again to the same fare.
TEST(BookingOffers, OrdersBuildTheBookingTheCheckoutRepricesAlike) {
  ListedVehicle mine;
  mine.id = "v_1";
  mine.kind = "Tuk-tuk";
  mine.withDriver = true;
  // The fifth trade offer is taken to be the car, as the cases' titles expect.
  const auto car = [](bool sale) { return tradeOffers(sale)[4]; };
  struct Case {
    const char* name;
    Offer offer;
    bool withDriver;
    BookKind kind;
    const char* title;
    const char* detail;
    const char* vehicle;
    std::optional<QuoteAsk> ask;
  } cases[] = {
      {"send", sendOffer(), true, BookKind::send, "Send anything", "open-delivery", "",
       QuoteAsk{"delivery", "", 0}},
      {"motorcycle ride", rideOffers("motorcycle")[0], true, BookKind::ride, "Motorcycle", "with-driver",
       "motorcycle", QuoteAsk{"ride", "motorcycle", 0}},
      {"self-drive ride", rideOffers()[1], false, BookKind::ride, "Tuktuk", "self-drive", "tuktuk",
       QuoteAsk{"ride", "tuktuk", 0}},
      {"rental", car(false), true, BookKind::rent, "Car", "rent · with-driver", "car",
       QuoteAsk{"rent", "car", 72}},
      {"self-drive rental", car(false), false, BookKind::rent, "Car", "rent · self-drive", "car",
       QuoteAsk{"rent-self", "car", 72}},
      {"sale", car(true), true, BookKind::rent, "Car", "sale · with-driver", "car", std::nullopt},
      {"listed rental", listedOffer(mine, false), false, BookKind::rent, "Tuk-tuk", "rent · self-drive",
       "tuk-tuk", QuoteAsk{"rent-self", "tuk-tuk", 72}},
      {"listed sale", listedOffer(mine, true), true, BookKind::rent, "Tuk-tuk", "sale · with-driver",
       "tuk-tuk", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every offer is asked with 72 hours. Send and rides come back with 0 hours, rentals keep 72,
    // self-drive rentals ask for rent-self, and sales ask for nothing.
    const std::optional<QuoteAsk> ask = quoteAskFor(c.offer, c.withDriver, 72);
    ASSERT_EQ(ask, c.ask);
    const std::optional<TripQuote> quote = ask ? std::optional(quoteOf(*ask)) : std::nullopt;
    const Booking b = bookingFor(c.offer, 41.25, c.withDriver, quote);
    Booking expected;
    expected.kind = c.kind;
    expected.title = c.title;
    expected.amountUsd = 41.25;
    expected.detail = c.detail;
    expected.vehicleId = c.vehicle;
    // A quoted booking takes the quote's metres, minutes, proof and card. It takes hours only for
    // rentals.
    if (quote) {
      expected.meters = 314000;
      expected.minutes = 365;
      expected.hours = c.kind == BookKind::rent ? 72 : 0;
      expected.proof = quote->proof;
      expected.card = quote->card;
    }
    EXPECT_EQ(b, expected);
    // The checkout trusts the fare only when its own repricing gives the quote again.
    const std::optional<double> automatic = automaticUsd(b);
    // A quoted booking reprices to exactly its cents divided by 100. An unquoted one gets no
    // automatic price, a fixed card id and an empty proof.
    if (quote) {
      ASSERT_TRUE(automatic);
      EXPECT_DOUBLE_EQ(*automatic, static_cast<double>(quote->cents) / 100.0);
    } else {
      EXPECT_FALSE(automatic);
      EXPECT_EQ(b.card, "zwhv-sq-2");
      EXPECT_EQ(b.proof, "");
    }
  }
}

}  // namespace
}  // namespace vora
