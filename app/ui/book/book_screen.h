// The booking screen of one kind: rides (all vehicles, or one), renting and buying vehicles, or
// sending anything. Under the title: the market's reach, the kind's introduction and its offers.
// Every order stores its booking and opens the pay screen.
#pragma once

#include "app/ui/page.h"

namespace vora {

class BookScreen : public Page {
  Q_OBJECT

 public:
  BookScreen(AppContext& ctx, const route::Booking& booking, QWidget* parent = nullptr);

  const route::Booking& booking() const { return booking_; }

 protected:
  void refresh() override;

 private:
  route::Booking booking_;
  class QLabel* radius_;
};

// Adds the booking screens to the routes.
void addBookScreens(RouteTable& routes);

}  // namespace vora
