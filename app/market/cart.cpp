/*
 * Implements the cart, checkout and radius rules over the Cart map of dish id to count. Counts and
 * sums use saturating adds, so huge values stop at the int64 limit instead of wrapping. addToCart
 * keeps the cart to one kitchen by emptying it when a dish from another kitchen arrives, and
 * cartKitchen recovers that kitchen by scanning the catalog. The delivery helpers turn a kitchen
 * and a drop-off point into a quote and a fare key, and the radius helpers filter and label places
 * against the user's chosen radius.
 */
#include "app/market/cart.h"

#include <algorithm>
#include <cctype>

#include "app/market/market_config.h"
#include "app/market/saturating.h"

namespace vora {

namespace {

// Casting each byte to unsigned char keeps the negative bytes of UTF-8 text out of std::tolower's
// undefined range.
std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

int64_t countOf(const Cart& cart, std::string_view dishId) {
  // Looking a dish up with find, not operator[], means a dish that is not in the cart counts 0 and
  // adds no key.
  auto it = cart.find(std::string(dishId));
  return it == cart.end() ? 0 : it->second;
}

int64_t itemCount(const Cart& cart) {
  int64_t sum = 0;
  for (const auto& [id, count] : cart) sum = sat::add(sum, count);
  return sum;
}

const Kitchen* cartKitchen(const Cart& cart) {
  // Walks the catalog rather than the cart, so a dish id the catalog lacks never names a kitchen.
  for (const Kitchen& k : kitchens())
    for (const Dish& d : k.dishes)
      if (countOf(cart, d.id) > 0) return &k;
  return nullptr;
}

double subtotalUsd(const Cart& cart) {
  double sum = 0;
  // Dishes missing from the catalog add nothing. For example, 2 × nbc_khmer at 2.5 plus 1 × orange
  // at 1.0 gives 6.0.
  for (const Kitchen& k : kitchens())
    for (const Dish& d : k.dishes) sum += d.priceUsd * static_cast<double>(countOf(cart, d.id));
  return sum;
}

void addToCart(Cart& cart, const Dish& dish, const Kitchen& kitchen) {
  const Kitchen* current = cartKitchen(cart);
  // Adding a pork_rice dish to a cart that holds nom_banh_chok dishes clears the cart, so the new
  // dish is the only one in it.
  if (current && current->id != kitchen.id) cart.clear();
  // A new dish gets a key at 0 here, which the add below raises to 1.
  int64_t& count = cart[std::string(dish.id)];
  count = sat::add(count, 1);
}

void removeFromCart(Cart& cart, std::string_view dishId) {
  auto it = cart.find(std::string(dishId));
  if (it == cart.end()) return;
  // A stored count of 1 or lower, including 0 or a negative value, removes the key instead of
  // decrementing.
  if (it->second <= 1)
    cart.erase(it);
  else
    --it->second;
}

TripQuote deliveryQuote(const Kitchen& kitchen, const TripFix& to) {
  return priceTrip("delivery", kitchen.latitude, kitchen.longitude, to.latitude, to.longitude);
}

std::string deliveryFareKey(std::string_view kitchenId, const TripQuote& quote) {
  // The key includes the quote's metres and minutes, so a different quote yields a different key.
  return "delivery:" + std::string(kitchenId) + ":" + std::to_string(quote.meters) + ":" +
         std::to_string(quote.minutes);
}

int64_t totalCents(double saleUsd, double feeUsd, double tipUsd) {
  // Each amount is rounded to cents on its own before the sum. For example, 10.125, 0.5 and 1 give
  // 1013 + 50 + 100 = 1163.
  return sat::add(sat::add(toCents(saleUsd), toCents(feeUsd)), toCents(tipUsd));
}

// Keeps the radius between 1 and 101 km, so a value at or above the top counts as country-wide.
double clampRadiusKm(double km) { return std::clamp(km, kMinRadiusKm, kCountryRadiusKm); }

bool radiusCovers(const TripFix& from, double radiusKm, double lat, double lng) {
  if (radiusKm >= kCountryRadiusKm) return true;
  return kmBetween(from.latitude, from.longitude, lat, lng) <= radiusKm;
}

std::string radiusText(double radiusKm, std::string_view locale) {
  bool km = isKhmerLocale(locale);
  if (radiusKm >= kCountryRadiusKm) return km ? "ទូទាំងកម្ពុជា" : "All of Cambodia";
  // The radius is rounded half away from zero: 4.5 km shows as "5 km".
  return std::to_string(roundHalfAway(radiusKm)) + (km ? " គីឡូម៉ែត្រ" : " km");
}

double listedPriceUsd(std::string_view vehicleKind) {
  std::string kind = lowerAscii(vehicleKind);
  for (const VehicleOffer& offer : regularVehicles())
    if (offer.id == kind || lowerAscii(offer.nameEn) == kind) return offer.shownSalePriceUsd();
  return 100;
}

}  // namespace vora
