/*
 * Recomputes a booking's fare from what it stores (card, kind, metres, minutes, hours, vehicle)
 * and accepts it only when it matches the stored proof. bookingQuote is the gate the others lean
 * on: automaticUsd and bookingFareKey give nothing when it fails. talkRoomOf names the chat room a
 * fare is bargained in, chatPriceBooking turns an agreed chat price into a goods booking, and
 * fastBonusCents asks a card for the driver's fast-trip tip.
 */
#include "app/pay/booking_quote.h"

#include <cmath>

#include "app/market/rate_card.h"

namespace vora {

std::optional<std::string> quoteKind(const Booking& booking) {
  switch (booking.kind) {
    case BookKind::ride:
      return "ride";
    case BookKind::rent:
      // A rental whose detail starts with "sale" is a sale and has no quote kind.
      if (booking.detail.starts_with("sale")) return std::nullopt;
      return booking.detail.find("self-drive") != std::string::npos ? "rent-self" : "rent";
    case BookKind::send:
      return "delivery";
    case BookKind::goods:
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<TripQuote> bookingQuote(const Booking& booking) {
  if (booking.proof.empty() || booking.meters <= 0) return std::nullopt;
  const std::optional<std::string> kind = quoteKind(booking);
  if (!kind) return std::nullopt;
  const RateCard* card = knownCard(booking.card);
  if (!card) return std::nullopt;
  TripQuote q;
  q.card = booking.card;
  q.kind = *kind;
  // Delivery quotes carry no vehicle, so a send booking is priced with an empty vehicle whatever
  // vehicleId it holds.
  q.vehicle = *kind == "delivery" ? std::string() : booking.vehicleId;
  q.meters = booking.meters;
  q.minutes = booking.minutes;
  q.hours = booking.hours;
  // Cents come from the card, not from the booking's amount, so checksOut compares a fresh price
  // with the stored proof.
  q.cents = card->fareCents(q.hours, q.kind, q.meters, q.minutes, q.vehicle);
  q.proof = booking.proof;
  q.routed = false;
  if (!q.checksOut()) return std::nullopt;
  return q;
}

std::optional<double> automaticUsd(const Booking& booking) {
  const std::optional<TripQuote> q = bookingQuote(booking);
  if (!q) return std::nullopt;
  return static_cast<double>(q->cents) / 100.0;
}

std::optional<std::string> talkRoomOf(const Booking& booking) {
  switch (booking.kind) {
    case BookKind::ride:
      return "ride:" + booking.vehicleId;
    case BookKind::rent:
      return "rent:" + booking.vehicleId;
    case BookKind::send:
      return "send:" + booking.detail;
    case BookKind::goods:
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> bookingFareKey(const Booking& booking) {
  const std::optional<std::string> room = talkRoomOf(booking);
  if (!room || !bookingQuote(booking)) return std::nullopt;
  // A ride on vehicle "v7" over 4200 m and 12 minutes gives "ride:v7:4200:12".
  return *room + ":" + std::to_string(booking.meters) + ":" + std::to_string(booking.minutes);
}

std::optional<Booking> chatPriceBooking(std::string_view room, double agreedUsd, std::string title) {
  // The negation also turns away NaN and zero.
  if (!(agreedUsd > 0)) return std::nullopt;
  Booking b;
  b.kind = BookKind::goods;
  b.title = std::move(title);
  b.amountUsd = agreedUsd;
  b.detail = std::string(room);
  b.card = std::string(RateCard::kBuiltInId);
  return b;
}

int64_t fastBonusCents(const Booking& booking) {
  if (booking.meters <= 0 || booking.minutes <= 0) return 0;
  const std::optional<std::string> kind = quoteKind(booking);
  if (!kind) return 0;
  const RateCard* known = knownCard(booking.card);
  // An unknown card does not zero the bonus here, unlike bookingQuote; the active card prices it
  // instead.
  const RateCard& card = known ? *known : activeCard();
  // The agreed amount goes to whole cents with halves away from zero: 3.455 dollars would round
  // from 345.5 to 346.
  const auto fareCents = static_cast<int64_t>(std::llround(booking.amountUsd * 100.0));
  return card.companyFastTipCents(booking.minutes, fareCents, *kind, booking.meters, booking.vehicleId);
}

}  // namespace vora
