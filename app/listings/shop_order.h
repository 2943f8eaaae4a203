// What ordering from a shop books: the goods booking of a quantity of one item.
#pragma once

#include <cstdint>

#include "app/core/records.h"

namespace vora {

// The most of one item a single order takes.
inline constexpr int64_t kMostShopOrder = 1000000;

// The goods booking of `quantity` of `item`, the quantity kept within 1 … kMostShopOrder: the
// description as title (" × " and the quantity after it above one), the item id, " x" and the
// quantity as detail, and the price rounded to cents times the quantity as amount.
Booking shopOrderBooking(const ShopItem& item, int64_t quantity);

}  // namespace vora
