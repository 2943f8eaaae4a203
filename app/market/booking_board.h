// The decisions behind a trip list (rides or send) or a trade board (rent or sale): the drop-off
// and its road route, the sale mode and rental length, the offers listed, and for each offer its
// quote, ride key, price and order. The widgets only show what it says and forward choices.
//
// Route: asked once when the board first shows a drop-off (`appear`), and again for every new
// drop-off, which clears the old route at once. Each request carries a generation; an answer
// for an older one, or one arriving after the board is gone, is dropped.
#pragma once

#include <QObject>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/market/booking_offers.h"
#include "app/market/trip_quote.h"

namespace vora {

class VoraState;

class BookingBoard : public QObject {
  Q_OBJECT

 public:
  enum class Kind { rides, send, trade };

  // `vehicle` narrows rides to one vehicle.
  BookingBoard(VoraState& state, Kind kind, std::string vehicle = {}, QObject* parent = nullptr);

  Kind kind() const { return kind_; }
  const std::string& dropoff() const { return dropoff_; }
  const std::optional<RoadRoute>& route() const { return route_; }
  bool saleMode() const { return sale_; }
  int64_t hours() const { return hours_; }
  // Whether the drop-off (and with it the rental lengths) is shown: everywhere but a sale.
  bool showsDropoff() const { return !sale_; }
  // Route requests sent and not yet answered (answered ones include dropped ones).
  int routesPending() const { return pending_; }

  // The board shows: the first time a drop-off is shown, its route is asked for, right after
  // the events at hand.
  void appear();
  void setDropoff(const std::string& cityId);
  void setSaleMode(bool sale);
  void setHours(int64_t hours);

  // The regular offers, and the user's own vehicles within the market radius (trade only).
  std::vector<Offer> offers() const;
  std::vector<Offer> listedOffers() const;

  // The offer's quote for the driver choice; nothing for a sale.
  std::optional<TripQuote> quote(const Offer& offer, bool withDriver) const;
  // The trip list's distance line: the first offer's quote.
  std::optional<TripQuote> headerQuote() const;

  struct Price {
    std::optional<TripQuote> quote;
    double appUsd = 0;     // the quote's fare, else the offer's base price
    std::string key;       // the ride key
    bool agreed = false;   // a price was agreed in chat under the key
    double payableUsd = 0; // the agreed price, else the app price
    bool proofChecks = false;
  };
  Price price(const Offer& offer, bool withDriver) const;
  // Stores the booking the order makes for the payable price and returns it.
  Booking order(const Offer& offer, bool withDriver);

 signals:
  // The route, the mode, the drop-off or the rental length changed.
  void changed();

 private:
  void loadRoute();

  VoraState& state_;
  Kind kind_;
  std::string vehicle_;
  std::string dropoff_;
  std::optional<RoadRoute> route_;
  bool sale_ = false;
  int64_t hours_ = kDefaultRentalHours;
  bool asked_ = false;
  uint64_t generation_ = 0;
  int pending_ = 0;
};

}  // namespace vora
