// Costs on the peer receive path: framing a talk stream into lines and taking swarm frames in,
// each beside a plain baseline over the same bytes.
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/chat/swarm.h"
#include "app/peer/line_framer.h"

namespace vora {
namespace {

// A stream of swarm-sized lines cut into the 4096-byte chunks a stream read gives.
std::vector<std::string> streamChunks(size_t lineBytes, size_t totalBytes) {
  std::string stream;
  while (stream.size() < totalBytes) stream += std::string(lineBytes, 'x') + "\n";
  std::vector<std::string> chunks;
  for (size_t at = 0; at < stream.size(); at += 4096) chunks.push_back(stream.substr(at, 4096));
  return chunks;
}

void BM_LineFramer(benchmark::State& state) {
  const auto chunks = streamChunks(static_cast<size_t>(state.range(0)), 1 << 20);
  size_t bytes = 0;
  for (const auto& c : chunks) bytes += c.size();
  for (auto _ : state) {
    LineFramer framer;
    size_t lines = 0;
    for (const auto& c : chunks) framer.feed(c, [&](std::string) { ++lines; });
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_LineFramer)->Arg(200)->Arg(64 * 1024);

// Baseline: finding the line feeds alone.
void BM_LineFeedScan(benchmark::State& state) {
  const auto chunks = streamChunks(static_cast<size_t>(state.range(0)), 1 << 20);
  size_t bytes = 0;
  for (const auto& c : chunks) bytes += c.size();
  for (auto _ : state) {
    size_t lines = 0;
    for (const auto& c : chunks) {
      for (const char* p = c.data(); (p = static_cast<const char*>(std::memchr(p, '\n', c.data() + c.size() - p)));
           ++p) {
        ++lines;
      }
    }
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_LineFeedScan)->Arg(200)->Arg(64 * 1024);

// New chat frames arriving on one link and forwarded to another, with the seen list full.
void BM_SwarmReceive(benchmark::State& state) {
  TalkSwarm swarm("me", "front");
  size_t forwarded = 0;
  swarm.link("mesh", [&](const std::string&) { ++forwarded; });
  swarm.link("relay", [&](const std::string&) {});
  std::vector<std::string> frames;
  for (int i = 0; i < 4096; ++i) {
    frames.push_back(SwarmMessage{"front", "id" + std::to_string(i), "text", "Is the tuk-tuk near the market?",
                                  "other", "Dara", "0123456789abcdef", {}}
                         .encode());
  }
  size_t i = 0;
  for (auto _ : state) {
    SwarmEffect e = swarm.receive("relay", frames[i++ % frames.size()]);
    benchmark::DoNotOptimize(e);
  }
  benchmark::DoNotOptimize(forwarded);
}
BENCHMARK(BM_SwarmReceive);

// Baseline: decoding the same frames without the swarm.
void BM_SwarmDecode(benchmark::State& state) {
  const std::string frame = SwarmMessage{"front", "id1", "text", "Is the tuk-tuk near the market?", "other", "Dara",
                                         "0123456789abcdef", {}}
                                .encode();
  for (auto _ : state) benchmark::DoNotOptimize(SwarmMessage::decode(frame));
}
BENCHMARK(BM_SwarmDecode);

void BM_SwarmBroadcast(benchmark::State& state) {
  TalkSwarm swarm("me", "front");
  swarm.link("mesh", [](const std::string&) {});
  for (auto _ : state) benchmark::DoNotOptimize(swarm.broadcast("text", "Dara", "Is the tuk-tuk near?", "0123456789abcdef"));
}
BENCHMARK(BM_SwarmBroadcast);

}  // namespace
}  // namespace vora

BENCHMARK_MAIN();
