// Where the shell's controls lead. Each screen registers the destinations it serves from its
// own source file, once, at load:
//
//   const bool kPhoneRoute = registerScreen(Dest::phone, [](AppContext& c) -> Screen* {
//     return new PhoneScreen(c);
//   });
//
// A control whose destination has no screen registered stays disabled.
#pragma once

#include <functional>
#include <string>

namespace vora {

class AppContext;
class Screen;

enum class Dest {
  care,       // care screen
  frontChat,  // the chat of room "front" opened from the header (pay action only)
  account,    // account screen
  signIn,     // sign-in screen
  phone,      // phone screen
  moto,       // booking, kind ride, vehicle "motorcycle"
  rides,      // booking, kind ride
  rent,       // booking, kind rent
  send,       // booking, kind send
  sale,       // vehicle sale screen
  link,       // mobile and internet screen
  travel,     // travel screen
  trade,      // trade screen
  charter,    // charter screen
  map,        // two-person map
  business,   // business screen (open a business)
  vehicleListing,  // vehicle listing screen (list a vehicle)
};

// Screens about one place of the user's (a business): its shop screen, and the chat of its room
// (the place id as room, its name as title, no fare).
enum class PlaceDest { shop, chat };

using ScreenFactory = std::function<Screen*(AppContext&)>;

// Makes `factory` the maker of the screen for `dest`; returns true so that it can initialise a
// constant at namespace scope.
bool registerScreen(Dest dest, ScreenFactory factory);
// The maker for `dest`, or nullptr when no screen serves it.
const ScreenFactory* screenFactory(Dest dest);

using PlaceScreenFactory =
    std::function<Screen*(AppContext&, const std::string& placeId, const std::string& title)>;
bool registerPlaceScreen(PlaceDest dest, PlaceScreenFactory factory);
const PlaceScreenFactory* placeScreenFactory(PlaceDest dest);

}  // namespace vora
