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
class QVBoxLayout;

namespace vora {

class ChoiceChips;
class Dropoff;
class Screen;

class TradeBoard : public QWidget {
  Q_OBJECT

 public:
  TradeBoard(Screen& owner, std::function<void()> onOrdered, QWidget* parent = nullptr);

  BookingBoard& board() const { return *board_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void refresh();
  // Puts a tile per offer into `list` when the offers differ from those shown there.
  void showOffers(QVBoxLayout* list, std::vector<Offer>& shown, const std::vector<Offer>& offers);

  Screen& owner_;
  std::function<void()> onOrdered_;
  BookingBoard* board_;
  ChoiceChips* mode_;
  QWidget* rentBox_;
  Dropoff* dropoff_;
  ChoiceChips* hours_;
  QLabel* regularTitle_;
  QVBoxLayout* regular_;
  std::vector<Offer> regularShown_;
  QLabel* listedTitle_;
  QVBoxLayout* listed_;
  std::vector<Offer> listedShown_;
};

}  // namespace vora
