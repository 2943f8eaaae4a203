// The chain check against hashing the same line bodies alone.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <sodium.h>

#include "app/chat/talk_chain.h"

namespace vora {
namespace {

// Both benchmarks walk this many lines per iteration, so items processed is iterations times this
// count.
constexpr int kLines = 100000;

// Builds the lines once, on first call, and both benchmarks share them, so the second one pays
// nothing to build them.
const std::vector<TalkLine>& chain() {
  static const std::vector<TalkLine> lines = [] {
    std::vector<TalkLine> out;
    out.reserve(kLines);
    TalkHead head;
    Instant t = *jr::parseDateTime("2026-03-05T07:04:09.045Z");
    for (int i = 0; i < kLines; ++i) {
      out.push_back(talkAppend(t + std::chrono::seconds(i), i % 7 == 0 ? "price" : "text",
                               "Sok Dara", head, "front",
                               "សួស្តី message number " + std::to_string(i) + " on its way",
                               talkWho("guest:g1234567890")));
      // Advancing the head after each append is what the next line is built on; leaving it out
      // would give lines that talkChecks rejects.
      head.advance(out.back());
    }
    return out;
  }();
  return lines;
}

void BM_TalkChecks(benchmark::State& state) {
  const auto& lines = chain();
  for (auto _ : state) {
    // A false result skips the run with an error, so a broken chain is never timed.
    bool ok = talkChecks(lines);
    if (!ok) state.SkipWithError("chain does not check");
    benchmark::DoNotOptimize(ok);
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_TalkChecks)->Unit(benchmark::kMillisecond);

void BM_Sha256OfBodiesAlone(benchmark::State& state) {
  std::vector<std::string> bodies;
  bodies.reserve(kLines);
  // The bodies are made before the timed loop, so only the hashing itself is measured.
  for (const TalkLine& line : chain()) bodies.push_back(talkBody(line));
  unsigned char digest[crypto_hash_sha256_BYTES];
  for (auto _ : state) {
    for (const std::string& body : bodies) {
      // The digest is overwritten on each line, and DoNotOptimize keeps the hash from being
      // dropped.
      crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(body.data()), body.size());
      benchmark::DoNotOptimize(digest);
    }
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_Sha256OfBodiesAlone)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vora

BENCHMARK_MAIN();
