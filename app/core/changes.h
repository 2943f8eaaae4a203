// What a state notification changed. Every operation of the state names the parts it touched,
// and a listener redoes only what shows one of them.
#pragma once

#include <QFlags>

namespace vora {

enum class Change : unsigned {
  loaded = 1u << 0,     // the restore finished
  locale = 1u << 1,     // the language
  session = 1u << 2,    // the session, the sign-in in progress and its error, the key name
  market = 1u << 3,     // the rate card, the city and position, the market radius
  cart = 1u << 4,       // the dishes in the cart
  booking = 1u << 5,    // the booking being paid for and its ride match
  checkout = 1u << 6,   // the note, the rail and the tip
  messages = 1u << 7,   // chat messages and reply times
  chat = 1u << 8,       // the chat face and radius
  fares = 1u << 9,      // fare bargains
  phone = 1u << 10,     // phone contacts and the call log
  listings = 1u << 11,  // businesses, items, vehicles, sales and the supply progress
  trust = 1u << 12,     // reports, suspended partners and the driver's profile
  drive = 1u << 13,     // driving and the drive note
};

Q_DECLARE_FLAGS(Changes, Change)

// Every part: what a notification means when its caller does not say.
inline constexpr Changes kAllChanges = Changes::fromInt(~0u);

}  // namespace vora

Q_DECLARE_OPERATORS_FOR_FLAGS(vora::Changes)
