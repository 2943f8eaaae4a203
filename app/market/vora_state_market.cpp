// The market operations and getters of the state: city and radius, cart, delivery and checkout
// money, shop lookups and reply times.
#include <cmath>

#include <QPointer>

#include "app/core/text.h"
#include "app/core/vora_state.h"
#include "app/market/cart.h"
#include "app/market/rate_card.h"
#include "app/market/service_pricing.h"

namespace vora {

// Fetches a rate card and adopts it only when the fetch gave one whose id differs from the active
// card's, then wakes market listeners; a failed fetch or the same id changes nothing.
QCoro::Task<> VoraState::refreshRateCard() {
  QPointer<VoraState> self(this);
  std::optional<RateCard> card = co_await fetchRateCard();
  // The state may be destroyed while the fetch is awaited, so the guarded pointer is checked
  // before anything touches members.
  if (!self || !card || card->id == activeCard().id) co_return;
  adoptCard(std::move(*card));
  notifyListeners(Change::market);
}

const City& VoraState::city() const { return vora::city(cityId); }

// An unknown city id is ignored without notifying anyone; a known one also moves the delivery fix
// to that city's own coordinates.
void VoraState::deliverToCity(std::string_view id) {
  const City* c = findCity(id);
  if (!c) return;
  cityId = std::string(c->id);
  fix = TripFix{c->latitude, c->longitude};
  notifyListeners(Change::market);
}

bool VoraState::covers(double latitude, double longitude) const {
  return radiusCovers(originOf(*this), radiusKm, latitude, longitude);
}

void VoraState::setRadius(double km) {
  double next = clampRadiusKm(km);
  // Changes below 0.01 km are dropped without notifying (radius 5.00, asked 5.004 gives a
  // difference of 0.004, so nothing happens); written as a negation so a NaN result is never
  // stored either.
  if (!(std::abs(next - radiusKm) >= 0.01)) return;
  radiusKm = next;
  notifyListeners(Change::market);
}

int64_t VoraState::countOf(std::string_view dishId) const { return vora::countOf(qty, dishId); }

int64_t VoraState::itemCount() const { return vora::itemCount(qty); }

const Kitchen* VoraState::cartKitchen() const { return vora::cartKitchen(qty); }

void VoraState::addDish(const Dish& dish, const Kitchen& kitchen) {
  // Adding a dish drops any pending booking, so saleUsd prices the cart from then on; removing a
  // dish leaves the booking alone.
  booking.reset();
  addToCart(qty, dish, kitchen);
  notifyListeners(Change::cart | Change::booking);
}

void VoraState::removeDish(const Dish& dish) {
  removeFromCart(qty, dish.id);
  notifyListeners(Change::cart);
}

TripQuote VoraState::deliveryQuoteOf(const Kitchen& kitchen) const {
  return deliveryQuote(kitchen, originOf(*this));
}

std::string VoraState::deliveryFareKey(const Kitchen& kitchen) const {
  return vora::deliveryFareKey(kitchen.id, deliveryQuoteOf(kitchen));
}

double VoraState::subtotalUsd() const { return vora::subtotalUsd(qty); }

// 0 with an empty cart; otherwise the delivery quote from the cart's kitchen to the state's
// origin, replaced by an agreed fare when one exists under that kitchen's fare key.
double VoraState::deliveryUsd() const {
  const Kitchen* kitchen = cartKitchen();
  if (!kitchen) return 0;
  TripQuote quote = deliveryQuoteOf(*kitchen);
  return payable(vora::deliveryFareKey(kitchen->id, quote), fromCents(quote.cents));
}

// A non-empty cart wins over a booking; with neither the sale is 0.
double VoraState::saleUsd() const {
  if (itemCount() > 0) return subtotalUsd() + deliveryUsd();
  return booking ? booking->amountUsd : 0;
}

double VoraState::feeUsd() const { return saleFeeUsd(saleUsd()); }

// The tip joins the total only when the purchase accepts one, and the sum goes through whole cents
// before it comes back as dollars.
double VoraState::totalUsd() const {
  return fromCents(totalCents(saleUsd(), feeUsd(), acceptsTip() ? tipUsd : 0));
}

// Only an ask whose price has been agreed overrides; an ask still open leaves the quoted amount.
double VoraState::payable(std::string_view key, double usd) const {
  auto it = fareAsks.find(std::string(key));
  if (it != fareAsks.end() && it->second.agreedUsd) return *it->second.agreedUsd;
  return usd;
}

// Goods and any booking whose detail mentions self-drive never take a tip; of the rest only ride,
// send and rent do.
bool VoraState::takesTip(const std::optional<Booking>& b) {
  if (!b || b->kind == BookKind::goods) return false;
  if (b->detail.find("self-drive") != std::string::npos) return false;
  return b->kind == BookKind::ride || b->kind == BookKind::send || b->kind == BookKind::rent;
}

bool VoraState::acceptsTip() const { return itemCount() > 0 || takesTip(booking); }

// Copies the business's items, skipping those marked removed.
std::vector<ShopItem> VoraState::itemsFor(std::string_view businessId) const {
  std::vector<ShopItem> out;
  for (const ShopItem& item : items)
    if (item.businessId == businessId && !item.removed) out.push_back(item);
  return out;
}

double VoraState::listedPrice(const ListedVehicle& vehicle) const {
  return listedPriceUsd(vehicle.kind);
}

// The first listing with a matching id gives the hours; an unknown key yields default hours.
WorkingHours VoraState::hoursFor(std::string_view key) const {
  for (const BusinessListing& b : businesses)
    if (b.id == key) return {b.openHour, b.closeHour};
  return {};
}

// Measured reply samples win when averageSeconds gives a value; otherwise the kitchen's listed
// reply time, and nothing for a key that is neither.
std::optional<int64_t> VoraState::replySecondsFor(std::string_view key) const {
  auto it = replySamples.find(std::string(key));
  if (it != replySamples.end())
    if (auto average = averageSeconds(it->second)) return average;
  if (const Kitchen* kitchen = findKitchen(key)) return kitchen->replySeconds;
  return std::nullopt;
}

// Only a non-blank text sent as the business counts, and only when a customer message is pending
// in that thread; the delay inHoursDelay gives from that message to now, under the place's hours,
// feeds the samples replySecondsFor averages.
void VoraState::recordReplySample(std::string_view placeId, bool asBusiness,
                                  MessageKind kind, std::string_view text, Instant now) {
  if (!asBusiness || kind != MessageKind::text || text::trim(text).empty()) return;
  const ChatMessage* pending = pendingCustomerMessage(thread(placeId), placeId);
  if (!pending) return;
  WorkingHours hours = hoursFor(placeId);
  if (auto delay = inHoursDelay(pending->at, hours.open, hours.close, now))
    replySamples[std::string(placeId)].push_back(*delay);
}

}  // namespace vora
