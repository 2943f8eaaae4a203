// Writing a message into rooms that already hold many lines.
#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include "app/core/vora_state.h"
#include "tests/support/fake_stores.h"

namespace vora {
namespace {

// A state whose room "front" holds `lines` chained lines, plus `others` lines in other rooms.
std::unique_ptr<VoraState> stateWith(testing::MemoryStore& store, int lines, int others) {
  auto state = std::make_unique<VoraState>(store, store);
  for (int i = 0; i < others; ++i) {
    state->sendMessage(false, MessageKind::text, "Vibol", "shop_" + std::to_string(i % 50), "earlier", "");
  }
  for (int i = 0; i < lines; ++i) {
    state->sendMessage(false, MessageKind::text, "Dara", "front", "line " + std::to_string(i), state->who());
  }
  return state;
}

void BM_SendMessage(benchmark::State& bench) {
  testing::MemoryStore store;
  auto state = stateWith(store, static_cast<int>(bench.range(0)), static_cast<int>(bench.range(1)));
  const std::string who = state->who();
  for (auto _ : bench) {
    state->sendMessage(false, MessageKind::text, "Dara", "front", "សួស្តី, is the tuk-tuk near?", who);
  }
  bench.counters["stored"] = static_cast<double>(state->messageCount());
  if (!state->talkOk("front")) bench.SkipWithError("chain broken");
}
// Each run adds at most 2000 lines to the room it measures.
BENCHMARK(BM_SendMessage)
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({100000, 0})
    ->Args({10000, 90000})
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vora

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
