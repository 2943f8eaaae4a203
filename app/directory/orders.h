// What the directory's screens sell: the bookings handed to checkout for SIM lines, hotspots,
// fixed lines, seats, ambulances and goods shipped between provinces, with the searches and the
// reading of the mobile networks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/records.h"
#include "app/directory/directory.h"

namespace vora {

// Which network a SIM's data is on. Data follows the fastest network when first read and when
// the city changes; every new reading moves the boost on, so data may move with it.
struct NetReading {
  std::string cityId;               // the city of the last reading
  std::optional<std::string> data;  // nothing until first read
  int64_t tick = 0;

  // Reads again for `city` when it is not the city read last or nothing was read yet.
  void follow(std::string_view city);
  // A new reading: the tick goes up and data goes to the fastest network.
  void recheck(std::string_view city);
  MultiNet read(std::string_view city) const { return multiNet(city, data, tick); }
};

// The host network of an id, or nothing for an unknown one.
const HostNet* hostNet(std::string_view id);

// "VORA-M30-000001 → VORA-M30-000003 · 3".
std::string issuedRange(const IssuedLines& lines);
// SIM lines of a plan with data on a network.
Booking linesBooking(std::string_view lang, const MobilePlan& plan, const HostNet& data, int64_t count);
Booking hotspotBooking(std::string_view lang, const HomeHotspot& hotspot, int64_t quantity);
Booking fiberBooking(std::string_view lang, const FiberPlan& plan, int64_t quantity);
// A plan matches an empty search, or one its English or Khmer name contains (lower case).
bool fiberMatches(const FiberPlan& plan, std::string_view search);

// Seats on a passage.
Booking seatsBooking(std::string_view lang, const Passage& passage, int64_t seats);

// The chosen care site, or the one nearest to the point while none (or an unknown one) is chosen.
CareSite careSiteFor(std::string_view chosenId, double lat, double lng);
// "Ambulance · <site>", or "3 ambulances · <site>".
std::string ambulanceTitle(std::string_view lang, const CareSite& site, int64_t count);
// One quote's price for each of `count` ambulances.
double ambulancesUsd(const TripQuote& quote, int64_t count);
Booking ambulanceBooking(std::string_view lang, const CareSite& site, const TripQuote& quote,
                         int64_t count);

// A good matches an empty search, or one its titles and sellers contain (lower case).
bool goodMatches(const ShelfGood& good, std::string_view search);
// The price of one delivery run of a shipping quote.
double runUsd(const TripQuote& quote);
// "3 runs · $4.50 each" / "ដឹក 3 ជើង · $4.50 ក្នុងមួយជើង".
std::string runsLine(std::string_view lang, int64_t runs, double runUsd);
// Goods shipped from the seller's city: `key` is "shelf:<good>" or "shop:<item>".
Booking shelfBooking(std::string_view title, std::string_view key, int64_t quantity,
                     double unitUsd, const TripQuote& quote);

}  // namespace vora
