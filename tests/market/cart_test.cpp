/*
 * Tests the food catalog and the cart built on it: five kitchens and their dishes, a cart that
 * holds one kitchen's dish ids with counts, its totals, the delivery quote and fare key, checkout
 * rounding, the search radius and listed-vehicle prices. findDish and findKitchen return null for
 * unknown ids. The dish and kitchen helpers dereference them, so they take only ids the catalog
 * has.
 */
#include <gtest/gtest.h>

#include "app/market/cart.h"

namespace vora {
namespace {

const Dish& dish(std::string_view id) { return *findDish(id); }
const Kitchen& kitchen(std::string_view id) { return *findKitchen(id); }

TEST(Catalog, KitchensAndDishes) {
  auto all = kitchens();
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[0].id, "nom_banh_chok");
  EXPECT_EQ(all[4].id, "old_market_cafe");
  size_t dishes = 0;
  for (const Kitchen& k : all) {
    for (const Dish& d : k.dishes) {
      // Matching kitchen addresses show that each dish id is found in exactly one kitchen.
      EXPECT_EQ(kitchenOfDish(d.id), &k) << d.id;  // dish ids are unique across kitchens
      ++dishes;
    }
    EXPECT_NE(findCity(k.cityId), nullptr) << k.id;
  }
  EXPECT_EQ(dishes, 12u);
  EXPECT_EQ(kitchen("pork_rice").replySeconds, 900);
  EXPECT_EQ(kitchen("kampot_grill").nameFor("en"), "Kampot pepper grill");
  EXPECT_EQ(dish("crab").nameFor("km"), "ក្តាមឆាម្រេចកំពត");
  EXPECT_DOUBLE_EQ(dish("amok").priceUsd, 4.25);
  EXPECT_EQ(findDish("pizza"), nullptr);
  EXPECT_EQ(kitchenOfDish("pizza"), nullptr);
}

// Adding a dish from another kitchen empties the cart first, so nbc_khmer is gone once crab is
// added.
TEST(Cart, OneKitchenAtATime) {
  Cart cart;
  addToCart(cart, dish("nbc_khmer"), kitchen("nom_banh_chok"));
  addToCart(cart, dish("crab"), kitchen("kampot_grill"));
  EXPECT_EQ(cart, (Cart{{"crab", 1}}));
  EXPECT_EQ(cartKitchen(cart), &kitchen("kampot_grill"));
  addToCart(cart, dish("crab"), kitchen("kampot_grill"));
  addToCart(cart, dish("beef_pepper"), kitchen("kampot_grill"));
  EXPECT_EQ(cart, (Cart{{"crab", 2}, {"beef_pepper", 1}}));  // in the order added
}

// Removing takes one away and drops the entry at zero. An id not in the cart is ignored.
TEST(Cart, Remove) {
  Cart cart{{"crab", 2}};
  removeFromCart(cart, "amok");
  EXPECT_EQ(cart, (Cart{{"crab", 2}}));
  removeFromCart(cart, "crab");
  EXPECT_EQ(cart, (Cart{{"crab", 1}}));
  removeFromCart(cart, "crab");
  EXPECT_TRUE(cart.empty());
}

TEST(Cart, Getters) {
  Cart cart{{"nbc_khmer", 2}, {"orange", 1}};
  // Two nbc_khmer plus one orange come to 6.0 USD across 3 items.
  EXPECT_DOUBLE_EQ(subtotalUsd(cart), 6.0);
  EXPECT_EQ(itemCount(cart), 3);
  EXPECT_EQ(countOf(cart, "orange"), 1);
  EXPECT_EQ(countOf(cart, "crab"), 0);
  EXPECT_EQ(cartKitchen(cart), &kitchen("nom_banh_chok"));
  EXPECT_EQ(cartKitchen(Cart{}), nullptr);
  // A dish id the catalog does not know counts as an item but prices nothing.
  Cart stale{{"gone", 2}};
  EXPECT_EQ(cartKitchen(stale), nullptr);
  EXPECT_DOUBLE_EQ(subtotalUsd(stale), 0);
  // The item count stops at INT64_MAX instead of wrapping.
  EXPECT_EQ(itemCount(Cart{{"a", INT64_MAX}, {"b", 5}}), INT64_MAX);
}

TEST(Delivery, QuoteAndFareKey) {
  // 2.256 km straight, 2933 m by road, 9 minutes: 40 + 53 + 18 cents
  TripQuote q = deliveryQuote(kitchen("nom_banh_chok"), TripFix{});
  EXPECT_EQ(q.meters, 2933);
  EXPECT_EQ(q.minutes, 9);
  EXPECT_EQ(q.cents, 111);
  EXPECT_EQ(q.vehicle, "");
  EXPECT_EQ(q.hours, 0);
  EXPECT_FALSE(q.routed);
  // The fare key joins the kitchen id, the metres and the minutes, so a new route gives a new key.
  EXPECT_EQ(deliveryFareKey("nom_banh_chok", q), "delivery:nom_banh_chok:2933:9");
}

// Each part is rounded to cents before adding. 0.125, 0.005 and 0.005 give 13 + 1 + 1 = 15, while
// rounding the sum 0.135 would give 14.
TEST(Checkout, TotalCentsRoundsEachPart) {
  struct Case {
    double sale, fee, tip;
    int64_t cents;
  } cases[] = {
      {10.0, 0.5, 0, 1050},
      {6.0 + 1.11, 0.36, 1.0, 711 + 36 + 100},
      {0.125, 0.005, 0.005, 13 + 1 + 1},
      {0, 0, 0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(totalCents(c.sale, c.fee, c.tip), c.cents) << c.sale;
}

TEST(Radius, ClampCoverAndText) {
  // The radius is clamped to between 1 and 101 km.
  EXPECT_EQ(clampRadiusKm(150), 101);
  EXPECT_EQ(clampRadiusKm(0.2), 1);
  EXPECT_EQ(clampRadiusKm(10.005), 10.005);

  TripFix pp{};
  const City& sr = city("siem_reap");
  // 101 stands for no limit: it reaches Siem Reap, while 100 does not.
  EXPECT_TRUE(radiusCovers(pp, 101, sr.latitude, sr.longitude));
  EXPECT_FALSE(radiusCovers(pp, 100, sr.latitude, sr.longitude));
  EXPECT_TRUE(radiusCovers(pp, 3, 11.5454, 104.9108));   // 2.26 km away
  EXPECT_FALSE(radiusCovers(pp, 2, 11.5454, 104.9108));

  struct Case {
    double km;
    const char* en;
    const char* kh;
  } cases[] = {{101, "All of Cambodia", "ទូទាំងកម្ពុជា"},
               {120, "All of Cambodia", "ទូទាំងកម្ពុជា"},
               {10, "10 km", "10 គីឡូម៉ែត្រ"},
               {12.5, "13 km", "13 គីឡូម៉ែត្រ"},
               {100.4, "100 km", "100 គីឡូម៉ែត្រ"}};
  // From 101 km up the text says the whole country. Below that it rounds to whole kilometres, so
  // 12.5 gives 13.
  for (const auto& c : cases) {
    EXPECT_EQ(radiusText(c.km, "en"), c.en) << c.km;
    EXPECT_EQ(radiusText(c.km, "km"), c.kh) << c.km;
  }
}

TEST(ListedPrice, MatchesRegularOffers) {
  struct Case {
    const char* kind;
    double usd;
  } cases[] = {{"Motorcycle", 900}, {"remorque", 720}, {"6-Person Car", 1200},
               {"van6", 1200},      {"boat", 100},     {"", 100}};
  // These match the baseUsd of the listed offers, and an empty kind falls to 100.
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(listedPriceUsd(c.kind), c.usd) << c.kind;
}

}  // namespace
}  // namespace vora
