/*
 * Builds the offers a board lists: the regular vehicles for rides and trade, the single send
 * offer, and the user's listed vehicles. It then maps each offer to its quote request, its ride
 * key and the booking it makes. Offer ids carry a kind prefix (ride:, rent:, sale:, rent:listed:,
 * sale:listed:), which rideKey extends with the quote's figures. The text helpers format rental
 * and trip lengths in Khmer or English.
 */
#include "app/market/booking_offers.h"

#include <cctype>
#include <cstdio>

#include "app/market/cart.h"

namespace vora {

namespace {

std::string lowerAscii(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char keeps bytes above 127 valid input for std::tolower.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

const char* driveMode(bool withDriver) { return withDriver ? "with-driver" : "self-drive"; }

Offer regularOffer(const VehicleOffer& v, OfferKind kind, std::string id) {
  Offer o;
  o.kind = kind;
  o.id = std::move(id);
  o.nameKm = v.nameKm;
  o.nameEn = v.nameEn;
  o.bookingTitle = v.nameEn;
  o.vehicle = v.id;
  return o;
}

const char* tradeMode(bool sale) { return sale ? "sale" : "rent"; }

}  // namespace

// A sale gets no quote. A rent asks for "rent" with a driver and "rent-self" without one, and only
// rents carry the rental hours.
std::optional<QuoteAsk> quoteAskFor(const Offer& offer, bool withDriver, int64_t rentalHours) {
  switch (offer.kind) {
    case OfferKind::send:
      return QuoteAsk{"delivery", "", 0};
    case OfferKind::ride:
      return QuoteAsk{"ride", offer.vehicle, 0};
    case OfferKind::rent:
      return QuoteAsk{withDriver ? "rent" : "rent-self", offer.vehicle, rentalHours};
    case OfferKind::sale:
      return std::nullopt;
  }
  return std::nullopt;
}

Offer sendOffer() {
  Offer o;
  o.kind = OfferKind::send;
  o.id = "send";
  o.nameKm = "ផ្ញើឥឡូវ";
  o.nameEn = "Send now";
  o.bookingTitle = "Send anything";
  o.note = OfferNote::anythingLawful;
  return o;
}

std::vector<Offer> rideOffers(std::string_view vehicle) {
  std::vector<const VehicleOffer*> chosen;
  // An empty or unknown vehicle falls back to every regular vehicle.
  for (const VehicleOffer& v : regularVehicles())
    if (!vehicle.empty() && v.id == vehicle) chosen.push_back(&v);
  if (chosen.empty())
    for (const VehicleOffer& v : regularVehicles()) chosen.push_back(&v);
  std::vector<Offer> offers;
  for (const VehicleOffer* v : chosen) {
    Offer o = regularOffer(*v, OfferKind::ride, "ride:" + std::string(v->id));
    // The no-trailer note shows only when the motorcycle is listed alongside other vehicles.
    if (v->id == "motorcycle" && chosen.size() > 1) o.note = OfferNote::noTrailer;
    offers.push_back(std::move(o));
  }
  return offers;
}

std::vector<Offer> tradeOffers(bool sale) {
  std::vector<Offer> offers;
  for (const VehicleOffer& v : regularVehicles()) {
    Offer o = regularOffer(v, sale ? OfferKind::sale : OfferKind::rent,
                           std::string(tradeMode(sale)) + ":" + std::string(v.id));
    // Rent and sale offers alike take the shown sale price as their base price.
    o.baseUsd = v.shownSalePriceUsd();
    o.driverFixed = false;
    offers.push_back(std::move(o));
  }
  return offers;
}

Offer listedOffer(const ListedVehicle& vehicle, bool sale) {
  Offer o;
  o.kind = sale ? OfferKind::sale : OfferKind::rent;
  o.id = std::string(tradeMode(sale)) + ":listed:" + vehicle.id;
  o.nameKm = vehicle.kind;
  o.nameEn = vehicle.kind;
  o.bookingTitle = vehicle.kind;
  // The kind is matched to a regular vehicle id for quoting, and listedPriceUsd gives the base
  // price from the same kind.
  o.vehicle = listedOfferKind(vehicle.kind);
  o.baseUsd = listedPriceUsd(vehicle.kind);
  o.withDriver = vehicle.withDriver;
  o.driverFixed = false;
  return o;
}

std::string listedOfferKind(std::string_view vehicleKind) {
  std::string kind = lowerAscii(vehicleKind);
  for (const VehicleOffer& v : regularVehicles())
    if (v.id == kind || lowerAscii(v.nameEn) == kind) return std::string(v.id);
  return kind;
}

std::string rideKey(std::string_view offerId, bool withDriver, const std::optional<TripQuote>& quote) {
  std::string key(offerId);
  // Without a quote the key is the offer id alone. With one, offer "send" with a driver, 5200 m,
  // 14 min and 0 h gives send:driver:5200:14:0.
  if (quote) {
    key += withDriver ? ":driver:" : ":self:";
    key += std::to_string(quote->meters) + ":" + std::to_string(quote->minutes) + ":" +
           std::to_string(quote->hours);
  }
  return key;
}

Booking bookingFor(const Offer& offer, double amountUsd, bool withDriver,
                   const std::optional<TripQuote>& quote) {
  Booking b;
  b.title = offer.bookingTitle;
  b.amountUsd = amountUsd;
  b.vehicleId = offer.vehicle;
  switch (offer.kind) {
    case OfferKind::send:
      b.kind = BookKind::send;
      b.detail = "open-delivery";
      break;
    case OfferKind::ride:
      b.kind = BookKind::ride;
      b.detail = driveMode(withDriver);
      break;
    case OfferKind::rent:
    case OfferKind::sale:
      // Sale offers are booked as the rent kind; their detail tells a sale from a rent.
      b.kind = BookKind::rent;
      b.detail = std::string(tradeMode(offer.kind == OfferKind::sale)) + " · " + driveMode(withDriver);
      break;
  }
  if (quote) {
    b.meters = quote->meters;
    b.minutes = quote->minutes;
    // Hours are kept only on rent bookings.
    b.hours = b.kind == BookKind::rent ? quote->hours : 0;
    b.proof = quote->proof;
    b.card = quote->card;
  }
  return b;
}

std::string rentalLengthText(int64_t hours, std::string_view locale) {
  const bool km = isKhmerLocale(locale);
  // Counts whole units rounded down, so 30 h shows 1 day and 200 h shows 1 week.
  if (hours < 24) return std::to_string(hours) + (km ? " ម៉ោង" : " h");
  if (hours < 168) return std::to_string(hours / 24) + (km ? " ថ្ងៃ" : " day");
  return std::to_string(hours / 168) + (km ? " សប្តាហ៍" : " week");
}

std::string tripLengthText(const TripQuote& quote, std::string_view locale) {
  char km[32];
  // Metres become kilometres with one decimal, so 5240 m prints 5.2.
  std::snprintf(km, sizeof km, "%.1f", static_cast<double>(quote.meters) / 1000.0);
  const bool khmer = isKhmerLocale(locale);
  return std::string(km) + (khmer ? " គ.ម · " : " km · ") + std::to_string(quote.minutes) +
         (khmer ? " នាទី" : " min");
}

}  // namespace vora
