// The goods booking of a shop order, for the quantities a buyer can choose and beyond them.
#include <gtest/gtest.h>

#include "app/listings/shop_order.h"

namespace vora {
namespace {

// Builds the booking a goods order is expected to produce; every case gets the same card value, so
// only the title, amount and detail differ between cases.
Booking goods(std::string title, double usd, std::string detail) {
  Booking b;
  b.kind = BookKind::goods;
  b.title = std::move(title);
  b.amountUsd = usd;
  b.detail = std::move(detail);
  b.card = "zwhv-sq-2";
  return b;
}

// The cases pin down several rules. The quantity is clamped to 1..1000000, so 0 and -4 both act as
// 1 and 5000000 acts as 1000000. " × n" is added to the title only above one. The amount is the
// price rounded to cents, then multiplied: 0.333 becomes 0.33, and ×3 gives 0.99, while
// 0.01×1000000 gives 10000.
TEST(ShopOrder, BookingOfAQuantity) {
  const struct Case {
    const char* name;
    double usd;
    int64_t quantity;
    Booking expected;
  } cases[] = {
      {"one: the bare description", 2.25, 1, goods("នំបញ្ចុក noodles", 2.25, "item_7 x1")},
      {"two", 2.25, 2, goods("នំបញ្ចុក noodles × 2", 4.5, "item_7 x2")},
      {"three at 2.25", 2.25, 3, goods("នំបញ្ចុក noodles × 3", 6.75, "item_7 x3")},
      {"the price is rounded to cents first", 0.333, 3, goods("នំបញ្ចុក noodles × 3", 0.99, "item_7 x3")},
      {"none is one", 2.5, 0, goods("នំបញ្ចុក noodles", 2.5, "item_7 x1")},
      {"below none is one", 2.5, -4, goods("នំបញ្ចុក noodles", 2.5, "item_7 x1")},
      {"the most", 0.01, 1000000, goods("នំបញ្ចុក noodles × 1000000", 10000, "item_7 x1000000")},
      {"above the most", 0.01, 5000000, goods("នំបញ្ចុក noodles × 1000000", 10000, "item_7 x1000000")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the price changes from case to case; the item id, business id and title stay fixed, so
    // the detail always starts with item_7.
    const ShopItem item{"item_7", "b_1", "នំបញ្ចុក noodles", c.usd, {0x89, 0x50}, false};
    EXPECT_EQ(shopOrderBooking(item, c.quantity), c.expected);
  }
}

}  // namespace
}  // namespace vora
