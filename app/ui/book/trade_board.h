// The rent and sale board: rent or buy, the drop-off and rental length when renting, a tile per
// regular vehicle, a tile per own listed vehicle within the market radius, and the note that the
// vehicles are partners'.
#pragma once

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "app/market/booking_board.h"

class QLabel;

namespace vora {

class ChoiceChips;
class Dropoff;
class OfferList;
class Screen;

class TradeBoard : public QWidget {
  Q_OBJECT

 public:
  TradeBoard(Screen& owner, std::function<void()> onOrdered, QWidget* parent = nullptr);

  BookingBoard& board() const { return *board_; }

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void refresh();

  Screen& owner_;
  std::function<void()> onOrdered_;
  BookingBoard* board_;
  ChoiceChips* mode_;
  QWidget* rentBox_;
  Dropoff* dropoff_;
  ChoiceChips* hours_;
  QLabel* regularTitle_;
  OfferList* regular_;
  QLabel* listedTitle_;
  OfferList* listed_;
};

}  // namespace vora
