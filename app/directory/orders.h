// What the directory's screens sell: the bookings handed to checkout for seats, ambulances and
// goods shipped between provinces, and the goods search.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/records.h"
#include "app/directory/directory.h"

namespace vora {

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
