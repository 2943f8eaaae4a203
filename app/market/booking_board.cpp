/*
 * Holds a booking board's choices and fetches the road route to the drop-off, then turns offers
 * into quotes, prices and bookings through the offer helpers and the state. appear starts the
 * first route request on a zero-delay timer, while setDropoff asks again at once. generation_ tags
 * each request so that only the newest answer is kept, and pending_ counts requests until their
 * answers arrive.
 */
#include "app/market/booking_board.h"

#include <QCoroTask>
#include <QPointer>
#include <QTimer>

#include "app/core/vora_state.h"
#include "app/market/service_pricing.h"

namespace vora {

BookingBoard::BookingBoard(VoraState& state, Kind kind, std::string vehicle, QObject* parent)
    : QObject(parent), state_(state), kind_(kind), vehicle_(std::move(vehicle)), dropoff_(state.cityId) {}

void BookingBoard::appear() {
  // Once asked_ is set, appear does nothing. A sale shows no drop-off, so no route is asked for,
  // and leaving sale mode calls appear again.
  if (asked_ || !showsDropoff()) return;
  // Asked once the frame that shows the board is out: making the request costs a good part of
  // that frame, and the answer takes longer than a frame anyway. It counts as pending meanwhile.
  asked_ = true;
  ++pending_;
  QTimer::singleShot(0, this, [this] {
    --pending_;
    // A setDropoff before the timer fires has already raised generation_ and asked, so no second
    // request is made. pending_ is raised for the wait, so routesPending stays nonzero throughout.
    if (generation_ == 0) loadRoute();  // unless a drop-off chosen meanwhile asked already
  });
}

void BookingBoard::setDropoff(const std::string& cityId) {
  // An empty or unchanged city is ignored. Otherwise the old route is cleared before the new
  // request, so quotes made meanwhile use no route.
  if (cityId.empty() || cityId == dropoff_) return;
  dropoff_ = cityId;
  route_.reset();
  loadRoute();
  emit changed();
}

void BookingBoard::setSaleMode(bool sale) {
  if (kind_ != Kind::trade || sale == sale_) return;
  sale_ = sale;
  emit changed();
  appear();
}

void BookingBoard::setHours(int64_t hours) {
  if (hours == hours_) return;
  hours_ = hours;
  emit changed();
}

void BookingBoard::loadRoute() {
  // Marks the route as asked, so a later appear does not ask again.
  asked_ = true;
  const uint64_t generation = ++generation_;
  ++pending_;
  // The answer is awaited in a lambda coroutine that holds only a QPointer to the board; the task
  // it returns is not kept. The roadTo task is created here and awaited inside it.
  [](QPointer<BookingBoard> self, uint64_t generation, QCoro::Task<std::optional<RoadRoute>> ask)
      -> QCoro::Task<> {
    std::optional<RoadRoute> route = co_await std::move(ask);
    if (!self) co_return;
    --self->pending_;
    if (self->generation_ != generation) co_return;  // another drop-off was chosen meanwhile
    self->route_ = route;
    emit self->changed();
  }(QPointer<BookingBoard>(this), generation, roadTo(state_, dropoff_));
}

std::vector<Offer> BookingBoard::offers() const {
  switch (kind_) {
    case Kind::rides:
      return rideOffers(vehicle_);
    case Kind::send:
      return {sendOffer()};
    case Kind::trade:
      return tradeOffers(sale_);
  }
  return {};
}

std::vector<Offer> BookingBoard::listedOffers() const {
  std::vector<Offer> offers;
  // Only trade boards list the user's vehicles, and only those the state covers at their
  // coordinates.
  if (kind_ != Kind::trade) return offers;
  for (const ListedVehicle& v : state_.vehicles)
    if (state_.covers(v.latitude, v.longitude)) offers.push_back(listedOffer(v, sale_));
  return offers;
}

std::optional<TripQuote> BookingBoard::quote(const Offer& offer, bool withDriver) const {
  const std::optional<QuoteAsk> ask = quoteAskFor(offer, withDriver, hours_);
  if (!ask) return std::nullopt;
  return routeQuote(state_, dropoff_, ask->kind, route_, ask->vehicle, ask->hours);
}

std::optional<TripQuote> BookingBoard::headerQuote() const {
  const std::vector<Offer> all = offers();
  if (all.empty()) return std::nullopt;
  // Quotes the first offer with that offer's own driver setting.
  return quote(all.front(), all.front().withDriver);
}

BookingBoard::Price BookingBoard::price(const Offer& offer, bool withDriver) const {
  Price p;
  p.quote = quote(offer, withDriver);
  // Quote cents become dollars, so 1250 cents is 12.5 USD. Without a quote, the offer's base price
  // stands.
  p.appUsd = p.quote ? static_cast<double>(p.quote->cents) / 100.0 : offer.baseUsd;
  // The key carries the quote's figures, so a price agreed in chat holds only for that route,
  // driver choice and length.
  p.key = rideKey(offer.id, withDriver, p.quote);
  const std::optional<FareAsk> ask = state_.askFor(p.key);
  p.agreed = ask && ask->agreedUsd.has_value();
  p.payableUsd = state_.payable(p.key, p.appUsd);
  p.proofChecks = p.quote && p.quote->checksOut();
  return p;
}

Booking BookingBoard::order(const Offer& offer, bool withDriver) {
  const Price p = price(offer, withDriver);
  Booking booking = bookingFor(offer, p.payableUsd, withDriver, p.quote);
  state_.setBooking(booking);
  return booking;
}

}  // namespace vora
