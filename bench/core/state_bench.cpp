// Restore and save of a large state blob, each beside the bare JSON work it cannot avoid.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <memory>

#include "app/core/vora_state.h"
#include "tests/support/fake_stores.h"

using namespace vora;

namespace {

std::string bigBlob() {
  static const std::string blob = [] {
    testing::MemoryStore prefs, secrets;
    VoraState s(prefs, secrets);
    auto at = *jr::parseDateTime("2026-05-01T08:00:00.123Z");
    for (int i = 0; i < 10000; ++i) {
      ChatMessage m;
      m.id = "m_" + std::to_string(i + 1);
      m.placeId = "front";
      m.text = "សួស្តី hello message number " + std::to_string(i);
      m.at = at;
      m.who = "0123456789abcdef";
      m.seq = i + 1;
      m.prev = std::string(64, 'a');
      m.proof = std::string(64, 'b');
      m.stamp = "2026-05-01T08:00:00.123Z";
      s.messages.push_back(m);
    }
    for (int i = 0; i < 1000; ++i) {
      ShopItem it;
      it.id = "item_" + std::to_string(i + 1);
      it.businessId = "b_1";
      it.description = "នំបុ័ង bread " + std::to_string(i);
      it.usd = 1.25 + i;
      it.photo = Bytes(64, static_cast<uint8_t>(i));
      s.items.push_back(it);
    }
    for (int i = 0; i < 40; ++i) {
      std::string ep(52, 'y');
      ep[i % 52] = 'b';
      s.phoneContacts.push_back(PhoneContact{ep, std::string(200, 'A'), "Contact " + std::to_string(i)});
      s.phoneLog.push_back(CallRecord{ep, "", "Caller", CallWay::incoming, i, at});
    }
    return s.toJson().dump();
  }();
  return blob;
}

void BM_BareParse(benchmark::State& st) {
  std::string text = bigBlob();
  for (auto _ : st) benchmark::DoNotOptimize(Json::parse(text));
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * text.size()));
}

void BM_Restore(benchmark::State& st) {
  std::string text = bigBlob();
  testing::MemoryStore prefs, secrets;
  prefs.values[kStateKey] = text;
  for (auto _ : st) {
    // Only the restore is timed: not the making of the state, nor the save that its end
    // schedules and teardown flushes.
    st.PauseTiming();
    auto s = std::make_unique<VoraState>(prefs, secrets);
    st.ResumeTiming();
    s->restore();
    benchmark::DoNotOptimize(s->messages.data());
    st.PauseTiming();
    s.reset();
    prefs.values[kStateKey] = text;
    st.ResumeTiming();
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * text.size()));
}

void BM_BareDump(benchmark::State& st) {
  Json doc = Json::parse(bigBlob());
  for (auto _ : st) benchmark::DoNotOptimize(doc.dump());
}

void BM_Save(benchmark::State& st) {
  testing::MemoryStore prefs, secrets;
  prefs.values[kStateKey] = bigBlob();
  VoraState s(prefs, secrets);
  s.restore();
  for (auto _ : st) s.save();
}

}  // namespace

BENCHMARK(BM_BareParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Restore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareDump)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
