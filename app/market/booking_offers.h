// The offers of the booking screens: which vehicles a ride, rental or sale lists, how each
// offer is priced, the ride key its fare is bargained under, and the booking its order makes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/records.h"
#include "app/market/market_config.h"
#include "app/market/trip_quote.h"

namespace vora {

// What an offer's order books: a delivery of anything, a ride, a rental or a vehicle sale.
enum class OfferKind { send, ride, rent, sale };

// A line under an offer's title.
enum class OfferNote { none, noTrailer, anythingLawful };

struct Offer {
  OfferKind kind = OfferKind::ride;
  // "send", "ride:" + vehicle, or ("rent" | "sale") + ":" + vehicle or ":listed:" + listed id.
  std::string id;
  // The shown title in each language, and the booking's title.
  std::string nameKm;
  std::string nameEn;
  std::string bookingTitle;
  // The vehicle priced and booked: a regular offer's id, a listed vehicle's offer kind, or ""
  // for a delivery.
  std::string vehicle;
  OfferNote note = OfferNote::none;
  double baseUsd = 0;  // the price without a quote
  bool withDriver = true;
  bool driverFixed = true;

  const std::string& nameFor(std::string_view locale) const {
    return isKhmerLocale(locale) ? nameKm : nameEn;
  }
  bool operator==(const Offer&) const = default;
};

// The priced kind, vehicle and hours of an offer's quote; a sale has no quote.
struct QuoteAsk {
  std::string kind;  // "delivery", "ride", "rent" or "rent-self"
  std::string vehicle;
  int64_t hours = 0;
  bool operator==(const QuoteAsk&) const = default;
};
std::optional<QuoteAsk> quoteAskFor(const Offer& offer, bool withDriver, int64_t rentalHours);

// The one delivery offer.
Offer sendOffer();
// One offer per regular vehicle, narrowed to `vehicle` when that names one (all six otherwise);
// the motorcycle says it has no trailer when it is not alone.
std::vector<Offer> rideOffers(std::string_view vehicle = {});
// One rental or sale offer per regular vehicle, at its shown sale price, with a driver to start.
std::vector<Offer> tradeOffers(bool sale);
// The offer of one of the user's own listed vehicles.
Offer listedOffer(const ListedVehicle& vehicle, bool sale);

// The regular offer a listed vehicle's kind names (by id or English name, any case, first in
// table order), else the lower-cased kind itself.
std::string listedOfferKind(std::string_view vehicleKind);

// The key a fare is bargained and paid under: the offer id, and with a quote ":" + "driver" or
// "self" + ":" + metres + ":" + minutes + ":" + hours.
std::string rideKey(std::string_view offerId, bool withDriver, const std::optional<TripQuote>& quote);

// The booking an order of `offer` makes for `amountUsd`.
Booking bookingFor(const Offer& offer, double amountUsd, bool withDriver,
                   const std::optional<TripQuote>& quote);

// The rental lengths offered, in hours.
inline constexpr std::array<int64_t, 5> kRentalHours{1, 4, 24, 72, 168};
inline constexpr int64_t kDefaultRentalHours = 24;
// "4 h", "3 day", "1 week" (Khmer "4 ម៉ោង", "3 ថ្ងៃ", "1 សប្តាហ៍"); the words are not pluralised.
std::string rentalLengthText(int64_t hours, std::string_view locale);

// The quote's distance and time: "12.3 km · 25 min" (Khmer "12.3 គ.ម · 25 នាទី").
std::string tripLengthText(const TripQuote& quote, std::string_view locale);

}  // namespace vora
