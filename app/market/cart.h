// Cart, delivery and checkout money rules over the cart map (dish id to count).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "app/core/ordered_map.h"
#include "app/core/records.h"
#include "app/market/catalog.h"
#include "app/market/trip_quote.h"

namespace vora {

// Insertion order, as the blob keeps it.
using Cart = OrderedMap<int64_t>;

inline constexpr double kMinRadiusKm = 1;
inline constexpr double kCountryRadiusKm = 101;  // this radius or more covers the whole country

int64_t countOf(const Cart& cart, std::string_view dishId);
// The sum of all counts (saturating).
int64_t itemCount(const Cart& cart);
// The first kitchen in catalog order with a dish counted above 0; nullptr for an empty cart.
const Kitchen* cartKitchen(const Cart& cart);
// Price times count summed over the catalog's dishes, in catalog order.
double subtotalUsd(const Cart& cart);

// One more of the dish; a cart holding another kitchen's dishes is emptied first.
void addToCart(Cart& cart, const Dish& dish, const Kitchen& kitchen);
// One less of the dish; the key goes when the count would drop below 1.
void removeFromCart(Cart& cart, std::string_view dishId);

// The delivery quote from the kitchen to the user: kind "delivery", no route, no traffic, no
// vehicle, 0 hours.
TripQuote deliveryQuote(const Kitchen& kitchen, const TripFix& to);
// "delivery:" + kitchen id + ":" + quoted metres + ":" + quoted minutes.
std::string deliveryFareKey(std::string_view kitchenId, const TripQuote& quote);

// round(sale x 100) + round(fee x 100) + round(tip x 100), each half away from zero.
int64_t totalCents(double saleUsd, double feeUsd, double tipUsd);

double clampRadiusKm(double km);
// True for a country-wide radius, else when the point lies within the radius of `from`.
bool radiusCovers(const TripFix& from, double radiusKm, double lat, double lng);
// "All of Cambodia" for a country-wide radius, else the whole kilometres and " km".
std::string radiusText(double radiusKm, std::string_view locale);

// The shown sale price of a listed vehicle kind: the regular offer matched by id or English
// name (case-insensitive), else 100 dollars.
double listedPriceUsd(std::string_view vehicleKind);

}  // namespace vora
