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

// The chat room a booking's partner talks in: "ride:", "rent:" + the vehicle, "send:" + the
// detail; none for goods.
std::optional<std::string> talkRoomOf(const Booking& booking);

// The key the booking's fare is bargained under in its room: the room, the metres and the
// minutes joined by ":"; none without a room or an automatic quote.
std::optional<std::string> bookingFareKey(const Booking& booking);

// The goods booking that pays a price agreed in a chat room (the room is its detail); nothing
// while no price above 0 is agreed.
std::optional<Booking> chatPriceBooking(std::string_view room, double agreedUsd, std::string title);

// What the company adds for the driver of `booking` when the trip beats the card's average
// time: priced with the booking's own card, or the active card when that one is unknown. 0 for
// a booking without a distance, a time or a quote kind.
int64_t fastBonusCents(const Booking& booking);

}  // namespace vora
