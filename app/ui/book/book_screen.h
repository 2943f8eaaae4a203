// The booking screen of one kind: rides (all vehicles, or one), renting and buying vehicles, or
// sending anything. Under the title: the market's reach, the kind's introduction and its offers.
// Every order stores its booking and opens the pay screen.
#pragma once

#include "app/ui/page.h"

namespace vora {

namespace kit {
class TextStack;
}

class BookScreen : public Page {
  Q_OBJECT

 public:
  // The lines of the header under the title ("book_header"), in order.
  enum HeaderLine { kRadiusLine, kIntroLine };

  BookScreen(AppContext& ctx, const route::Booking& booking, QWidget* parent = nullptr);

  const route::Booking& booking() const { return booking_; }

 protected:
  void refresh() override;

 private:
  route::Booking booking_;
  kit::TextStack* header_;
};

// Adds the booking screens to the routes.
void addBookScreens(RouteTable& routes);

}  // namespace vora
