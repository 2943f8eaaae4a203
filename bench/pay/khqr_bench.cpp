// Building a KHQR payload for an order and encoding it as a QR symbol.
#include <benchmark/benchmark.h>

#include "app/pay/khqr.h"
#include "app/pay/qr_matrix.h"

namespace vora {
namespace {

// One payment rail shared by both benchmarks, so their only difference is the QR encoding step.
const QrRail kRail{RailKind::khqr, {"vora_market@abaakhpp", "ABA Bank"}};

void BM_KhqrPayload(benchmark::State& state) {
  double amount = 3.5;
  for (auto _ : state) {
    auto payload = QrFactory::build("Phnom Penh", "Table 4", "VORA0101120000A1B2C3D4", kRail,
                                    "Morning Nom Banh Chok", amount);
    benchmark::DoNotOptimize(payload);
    // Nudging the amount by a cent each pass means every iteration builds a payload from new input
    // rather than repeating one.
    amount += 0.01;
  }
}
BENCHMARK(BM_KhqrPayload);

void BM_KhqrPayloadAndQr(benchmark::State& state) {
  double amount = 3.5;
  for (auto _ : state) {
    auto payload = QrFactory::build("Phnom Penh", "Table 4", "VORA0101120000A1B2C3D4", kRail,
                                    "Morning Nom Banh Chok", amount);
    // The same build as above plus encoding its text, so subtracting BM_KhqrPayload leaves roughly
    // the encoding cost.
    auto matrix = encodeQr(payload.text);
    benchmark::DoNotOptimize(matrix);
    amount += 0.01;
  }
}
BENCHMARK(BM_KhqrPayloadAndQr)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vora

BENCHMARK_MAIN();
