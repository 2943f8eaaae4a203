// The fare a booking carries, checked again on the device: the automatic price the pay screen
// compares an agreed price with.
#pragma once

#include <optional>
#include <string>

#include "app/core/records.h"
#include "app/market/trip_quote.h"

namespace vora {

// The rate-card kind a booking is priced as: "ride"; "rent", "rent-self" for a self-drive
// rental, nothing for a sale; "delivery" for send; nothing for goods.
std::optional<std::string> quoteKind(const Booking& booking);

// The booking's fare priced again with its own card, when it has a proof, a distance, a quote
// kind and a card this process knows, and only when that quote checks out.
std::optional<TripQuote> bookingQuote(const Booking& booking);

// The automatic quote in dollars.
std::optional<double> automaticUsd(const Booking& booking);

}  // namespace vora
