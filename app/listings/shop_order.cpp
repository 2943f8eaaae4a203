/*
 * Builds the goods booking for an order of one shop item: the clamped count names the title and
 * detail, and bulkUsd turns the count and the item's price into the amount.
 */
#include "app/listings/shop_order.h"

#include <algorithm>
#include <string>

#include "app/directory/directory.h"

namespace vora {

Booking shopOrderBooking(const ShopItem& item, int64_t quantity) {
  // Zero or negative quantities order one, and 2,000,000 orders kMostShopOrder.
  const int64_t n = std::clamp<int64_t>(quantity, 1, kMostShopOrder);
  const std::string count = std::to_string(n);
  Booking b;  // no vehicle, trip or proof
  b.kind = BookKind::goods;
  b.title = n == 1 ? item.description : item.description + " × " + count;
  b.amountUsd = bulkUsd(n, item.usd);
  b.detail = item.id + " x" + count;
  b.card = "zwhv-sq-2";
  return b;
}

}  // namespace vora
