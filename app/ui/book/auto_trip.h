// The trip list of the ride and send screens: the drop-off, the trip's length and whether it
// follows the road, and one offer tile per vehicle (one tile to send anything).
#pragma once

#include <QWidget>

#include <functional>
#include <string>

#include "app/market/booking_board.h"

namespace vora {

class Dropoff;
class Screen;

namespace kit {
class TextStack;
}

class AutoTrip : public QWidget {
  Q_OBJECT

 public:
  // The lines of the trip's text ("trip_lines"), in order; a line not shown is empty.
  enum TripLine { kLengthLine, kTrafficLine };

  // Rides narrowed to `vehicle` when it names one, or sending; `onOrdered` follows each order.
  AutoTrip(Screen& owner, BookingBoard::Kind kind, std::string vehicle, std::function<void()> onOrdered,
           QWidget* parent = nullptr);

  BookingBoard& board() const { return *board_; }

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void refresh();

  Screen& owner_;
  BookingBoard* board_;
  Dropoff* dropoff_;
  kit::TextStack* lines_;
};

}  // namespace vora
