// One priced offer as a card: the title, the mode and whether the price is the app's or an
// agreed one, the payable amount, the trip's length and fare proof, the driver choice, the
// fare bargain for its ride key, and Order.
#pragma once

#include <QFrame>

#include <functional>
#include <string>

#include "app/market/booking_offers.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vora {

class BookingBoard;
class FareNegotiate;
class Screen;

class OfferTile : public QFrame {
  Q_OBJECT

 public:
  // `onOrder` is called with the driver choice when Order is pressed.
  OfferTile(Screen& owner, BookingBoard& board, Offer offer, std::function<void(bool withDriver)> onOrder,
            QWidget* parent = nullptr);

  const Offer& offer() const { return offer_; }
  bool withDriver() const { return withDriver_; }
  // The ride key the bargain shown is kept under.
  const std::string& rideKey() const { return key_; }

  void refresh();

 private:
  Screen& owner_;
  BookingBoard& board_;
  Offer offer_;
  std::function<void(bool)> onOrder_;
  bool withDriver_;
  std::string key_;
  std::string fareKey_;
  double fareAppUsd_ = -1;

  QLabel* title_;
  QLabel* note_;
  QLabel* mode_;
  QLabel* amount_;
  QLabel* length_;
  QLabel* proof_;
  QLabel* fixedMode_ = nullptr;
  QCheckBox* driver_ = nullptr;
  QVBoxLayout* fareHolder_;
  FareNegotiate* fare_ = nullptr;
  QPushButton* order_;
};

}  // namespace vora
