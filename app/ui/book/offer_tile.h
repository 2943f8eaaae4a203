// One priced offer as a card: the title, the mode and whether the price is the app's or an
// agreed one, the payable amount, the trip's length and fare proof, the driver choice, the
// fare bargain for its ride key, and Order. And the column of such cards a booking screen shows.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/market/booking_offers.h"
#include "app/ui/kit/growing_column.h"
#include "app/ui/kit/text_stack.h"

class QCheckBox;
class QLabel;

namespace vora {

class BookingBoard;
class FareNegotiate;
class Screen;

namespace kit {
class Button;
}

class OfferTile : public kit::TextStack {
  Q_OBJECT

 public:
  // The lines of the tile's text, in order; a line not shown is empty.
  enum TextLine { kTitleLine, kNoteLine, kModeLine, kAmountLine, kLengthLine, kFixedModeLine };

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

  QLabel* proof_;
  QCheckBox* driver_ = nullptr;
  FareNegotiate* fare_ = nullptr;
  kit::Button* order_;
};

// A tile per offer. The tiles that fit the window are made with the screen and the others right
// after its first frame, so opening a screen of many offers costs a screenful of them.
class OfferList : public kit::GrowingColumn {
  Q_OBJECT

 public:
  // `onOrder` is called with the offer and the driver choice when its Order is pressed.
  OfferList(Screen& owner, BookingBoard& board, std::function<void(const Offer&, bool withDriver)> onOrder,
            QWidget* parent = nullptr);

  // Lists `offers`; when they differ from those listed, with fresh tiles, each starting from its
  // offer's driver choice.
  void setOffers(const std::vector<Offer>& offers);

 private:
  QWidget* makeTile(const std::string& id, QWidget* parent);

  Screen& owner_;
  BookingBoard& board_;
  std::function<void(const Offer&, bool)> onOrder_;
  std::vector<Offer> offers_;
};

}  // namespace vora
