// Where the shell's controls lead: one route value that carries its parameters, and the table
// of screens that serve them. Each feature folder adds its screens to the table in one function
// the frame calls at start:
//
//   void addPhoneScreens(RouteTable& routes) {
//     routes.add<route::Phone>([](AppContext& c, const route::Phone&) -> Screen* {
//       return new PhoneScreen(c);
//     });
//   }
//
// A control whose route has no screen stays disabled.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <variant>

#include "app/core/records.h"

namespace vora {

class AppContext;
class Screen;

namespace route {

struct Home {};       // the market's home screen
struct FrontChat {};  // the chat of room "front" opened from the header (pay action only)
struct Account {};
struct SignIn {};
struct Phone {};
struct Care {};
// The booking screen of one kind; `vehicle` narrows a ride to one vehicle kind ("motorcycle").
struct Booking {
  BookKind kind = BookKind::ride;
  std::string vehicle;
};
struct Sale {};  // vehicle sale screen
struct SellVehicle {};  // listing a vehicle for sale
struct Link {};  // mobile and internet screen
struct Travel {};
struct Trade {};
struct Charter {};
struct Map {};  // the two-person map
struct Pay {};  // paying for the cart or the booking
struct Business {};        // opening a business
struct VehicleListing {};  // listing a vehicle
// Adding items to one of the user's businesses.
struct AddItem {
  std::string businessId;
};
// One of the user's businesses: its shop screen, and the chat of its room (the place id as
// room, its name as title, no fare).
struct Shop {
  std::string businessId;
  std::string title;
};
struct PlaceChat {
  std::string placeId;
  std::string title;
};
// A kitchen of the catalog: its restaurant screen, and its chat (the kitchen id as room, its
// name as title, the delivery fare as the price to bargain over).
struct Kitchen {
  std::string id;
};
struct KitchenChat {
  std::string kitchenId;
};
// The "Drive with Vora" form: the user's own driver profile, sent for review.
struct Drive {};
// A room where customers' Talk buttons land for the driver ("ride:motorcycle"), bargained in
// under the room itself; `title` is already in the language shown.
struct DriverRoom {
  std::string room;
  std::string title;
};

}  // namespace route

using Route = std::variant<route::Home, route::FrontChat, route::Account, route::SignIn,
                           route::Phone, route::Care, route::Booking, route::Sale, route::SellVehicle, route::Link,
                           route::Travel, route::Trade, route::Charter, route::Map, route::Pay,
                           route::Business, route::VehicleListing, route::AddItem, route::Shop,
                           route::PlaceChat, route::Kitchen, route::KitchenChat, route::Drive,
                           route::DriverRoom>;

// The makers of the screens, one per route alternative at most.
class RouteTable {
 public:
  using Maker = std::function<Screen*(AppContext&, const Route&)>;

  // Makes `make` the maker of the screen for every route of alternative R.
  template <typename R>
  void add(std::function<Screen*(AppContext&, const R&)> make) {
    makers_[Route(R{}).index()] = [make = std::move(make)](AppContext& c, const Route& r) {
      return make(c, std::get<R>(r));
    };
  }
  // Whether a screen serves `route`.
  bool serves(const Route& route) const { return static_cast<bool>(makers_[route.index()]); }
  // A new screen for `route`, or nullptr when none serves it.
  Screen* make(AppContext& ctx, const Route& route) const {
    const Maker& m = makers_[route.index()];
    return m ? m(ctx, route) : nullptr;
  }

 private:
  std::array<Maker, std::variant_size_v<Route>> makers_;
};

// The screens of the shell itself (the home screen and the header's chat).
void addShellScreens(RouteTable& routes);

}  // namespace vora
