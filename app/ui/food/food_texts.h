// The texts of the desk home, the kitchen tiles and the restaurant screen.
#pragma once

#include "app/l10n/l10n.h"

namespace vora::food_text {

// The desk home's intro line, shown faint at the top of the seller's block.
inline constexpr Text kIntro{
    "គ្រប់គ្រងទំនិញ តម្លៃ និងហាង។ កុំព្យូទ័រនេះអាចទទួលការដឹកបាន។ វាមិនចេញទៅដឹកទេ។",
    "Manage products, prices, and shops. This computer can receive a delivery. It does not go out "
    "and make one."};
inline constexpr Text kGetDelivery{"ទទួលការដឹក", "Get a delivery"};
inline constexpr Text kDeliverTo{"ដឹកទៅ", "Deliver to"};
inline constexpr Text kSearchHint{"ស្វែងរកម្ហូប ឬភោជនីយដ្ឋាន", "Search dishes or kitchens"};
inline constexpr Text kLoading{"កំពុងផ្ទុកភោជនីយដ្ឋាន…", "Loading kitchens…"};
inline constexpr Text kLoadFailed{"មិនអាចផ្ទុកភោជនីយដ្ឋានបានទេ។", "Could not load kitchens."};
inline constexpr Text kTryAgain{"ព្យាយាមម្ដងទៀត", "Try again"};
inline constexpr Text kNothingMatches{"រកមិនឃើញ", "Nothing matches"};
// Used as the detail under kNothingMatches when no kitchen matches the search.
inline constexpr Text kNothingInRadius{"គ្មានអ្វីក្នុងរង្វង់នេះទេ។ បង្កើនចំនួនគីឡូម៉ែត្រ។",
                                       "Nothing in this radius. Increase the kilometres."};
// The leading and trailing spaces are part of the text, because kitchenLine joins these pieces
// with no separators, as in "25" + " min" and "Delivery " + price.
inline constexpr Text kMinutes{" នាទី", " min"};
inline constexpr Text kDelivery{"ដឹក ", "Delivery "};
inline constexpr Text kAdd{"បន្ថែម", "Add"};
// Follows the item count in the order bar, as in "3" + " items".
inline constexpr Text kItems{" មុខ", " items"};
inline constexpr Text kOrder{"បញ្ជាទិញ", "Order"};

}  // namespace vora::food_text
