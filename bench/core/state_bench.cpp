// Saves, restores and new chat lines of a state with a long chat history, through the desktop's
// real file stores (preferences with the blob in its own file, the rooms' logs) in a temporary
// folder. The history sits in the rooms' logs: 0, 10,000 or 100,000 lines.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFileInfo>

#include <memory>

#include "app/chat/talk_log.h"
#include "app/core/vora_state.h"
#include "app/platform/file_stores.h"
#include "bench/support/stored_history.h"
#include "tests/support/fake_stores.h"

using namespace vora;

namespace {

// The stored history, and a blob carrying 1,000 listed items and full phone lists.
struct Stored : bench::StoredHistory {
  explicit Stored(int lines) : StoredHistory(lines) {
    const Instant at = *jr::parseDateTime("2026-05-01T08:00:00.123Z");
    testing::MemoryStore secrets;
    FilePreferencesStore prefs(prefsPath());
    FileTalkLogs logs(roomsDir());
    VoraState s(prefs, secrets, &logs);
    s.restore();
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
    s.notifyListeners();
    s.dispose();
  }
};

Stored& stored(int lines) {
  static std::map<int, std::unique_ptr<Stored>> made;
  auto& s = made[lines];
  if (!s) s = std::make_unique<Stored>(lines);
  return *s;
}

// One run of the app on the stored folder.
struct Run {
  explicit Run(Stored& s) : prefs(s.prefsPath()), logs(s.roomsDir()), state(prefs, secrets, &logs) {}
  testing::MemoryStore secrets;
  FilePreferencesStore prefs;
  FileTalkLogs logs;
  VoraState state;
};

// From making the state to `loaded` (restore reads the blob; no room's log).
void BM_StartToLoaded(benchmark::State& st) {
  Stored& s = stored(static_cast<int>(st.range(0)));
  for (auto _ : st) {
    auto run = std::make_unique<Run>(s);
    run->state.restore();
    benchmark::DoNotOptimize(run->state.loaded);
    st.PauseTiming();
    run->state.dispose();
    run.reset();
    st.ResumeTiming();
  }
}

// Showing the front room after start: its newest page is read from its log.
void BM_OpenFrontRoom(benchmark::State& st) {
  Stored& s = stored(static_cast<int>(st.range(0)));
  for (auto _ : st) {
    st.PauseTiming();
    auto run = std::make_unique<Run>(s);
    run->state.restore();
    st.ResumeTiming();
    benchmark::DoNotOptimize(run->state.thread("front").size());
    st.PauseTiming();
    run->state.dispose();
    run.reset();
    st.ResumeTiming();
  }
}

// One save on the UI thread: the blob built and handed to the store's writer. `blob_bytes` is
// what the writer then puts on the disk per save.
void BM_Save(benchmark::State& st) {
  Stored& s = stored(static_cast<int>(st.range(0)));
  Run run(s);
  run.state.restore();
  run.state.flushSave();
  int n = 0;
  for (auto _ : st) {
    run.state.note = std::to_string(++n);
    run.state.save();
  }
  run.prefs.flush();
  st.counters["blob_bytes"] = static_cast<double>(QFileInfo(run.prefs.statePath()).size());
}

// The same save waited for until it is on the disk (on the writer's thread in the app).
void BM_SaveToDisk(benchmark::State& st) {
  Stored& s = stored(static_cast<int>(st.range(0)));
  Run run(s);
  run.state.restore();
  int n = 0;
  for (auto _ : st) {
    run.state.note = std::to_string(++n);
    run.state.save();
    run.prefs.flush();
  }
}

// A line arriving in the front room, then the save it schedules; `bytes_per_line` counts every
// byte the folder grew by, `log_bytes_per_line` the room's log alone.
void BM_NewLine(benchmark::State& st) {
  Stored& s = stored(static_cast<int>(st.range(0)));
  Run run(s);
  run.state.restore();
  run.state.thread("front");
  run.state.flushSave();
  run.prefs.flush();
  const QString log = QString::fromStdString(run.logs.pathOf("front", ".log"));
  const qint64 logBefore = QFileInfo(log).size();
  const qint64 blob = QFileInfo(run.prefs.statePath()).size();
  const std::string who = run.state.who();
  for (auto _ : st) {
    run.state.sendMessage(false, MessageKind::text, "Dara", "front", "សួស្តី, is the tuk-tuk near?", who);
    run.state.save();
  }
  run.prefs.flush();
  const double lines = static_cast<double>(st.iterations());
  st.counters["log_bytes_per_line"] = static_cast<double>(QFileInfo(log).size() - logBefore) / lines;
  st.counters["blob_bytes_per_save"] = static_cast<double>(blob);
  if (!run.state.talkOk("front")) st.SkipWithError("chain broken");
}

}  // namespace

BENCHMARK(BM_StartToLoaded)->Arg(0)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenFrontRoom)->Arg(0)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save)->Arg(0)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveToDisk)->Arg(0)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NewLine)->Arg(0)->Arg(100000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
