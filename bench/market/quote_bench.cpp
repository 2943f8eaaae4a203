// Quotes are recomputed on every screen rebuild; these measure what one costs.
#include <benchmark/benchmark.h>

#include "app/market/cart.h"
#include "app/market/rate_card.h"
#include "app/market/trip_quote.h"

namespace vora {
namespace {

void BM_PriceTrip(benchmark::State& s) {
  for (auto _ : s) {
    TripQuote q = priceTrip("ride", 11.5564, 104.9282, 13.3633, 103.8564, 0, 314'000, 320, "car");
    benchmark::DoNotOptimize(q);
  }
}
BENCHMARK(BM_PriceTrip);

void BM_ChecksOut(benchmark::State& s) {
  TripQuote q = priceTrip("rent", 11.5564, 104.9282, 11.6, 104.95, 3, {}, {}, "tuktuk");
  for (auto _ : s) benchmark::DoNotOptimize(q.checksOut());
}
BENCHMARK(BM_ChecksOut);

void BM_FareCents(benchmark::State& s) {
  const RateCard& card = activeCard();
  for (auto _ : s) benchmark::DoNotOptimize(card.fareCents(2, "rent", 5000, 10, "car"));
}
BENCHMARK(BM_FareCents);

// The whole food checkout: subtotal, delivery quote and fee for a three-dish cart.
void BM_CartCheckout(benchmark::State& s) {
  Cart cart{{"nbc_khmer", 2}, {"orange", 1}};
  for (auto _ : s) {
    const Kitchen* k = cartKitchen(cart);
    TripQuote q = deliveryQuote(*k, TripFix{});
    double sale = subtotalUsd(cart) + fromCents(q.cents);
    benchmark::DoNotOptimize(totalCents(sale, saleFeeUsd(sale), 0));
  }
}
BENCHMARK(BM_CartCheckout);

}  // namespace
}  // namespace vora

BENCHMARK_MAIN();
