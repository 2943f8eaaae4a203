// Start-up and rebuild costs of the app frame, each start beside an empty Qt Widgets window's
// start in the same run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QToolButton>

#include <chrono>

#include "app/chat/talk_chain.h"
#include "app/chat/talk_lines.h"
#include "app/chat/talk_log.h"
#include "app/platform/file_stores.h"
#include "app/core/vora_state.h"
#include "app/ui/entry.h"
#include "app/ui/front_gate.h"
#include "app/ui/navigator.h"
#include "app/ui/qt_process.h"
#include "app/ui/screen.h"
#include "bench/support/frame_bench.h"
#include "bench/support/stored_history.h"

using namespace vora;
using bench::PaintWatch;
using bench::Platform;
using bench::runUntil;

namespace {

// Nanoseconds from creating an empty window to its first paint.
double emptyWindowFirstFrame() {
  QElapsedTimer t;
  t.start();
  QWidget w;
  PaintWatch watch;
  w.installEventFilter(&watch);
  w.resize(1024, 720);
  w.show();
  runUntil([&] { return watch.paints > 0; });
  return static_cast<double>(t.nsecsElapsed());
}

// A stored state with 10,000 chat messages.
const std::string& bigBlob() {
  static const std::string blob = [] {
    testing::MemoryStore prefs, secrets;
    VoraState s(prefs, secrets);
    const Instant at = *jr::parseDateTime("2026-05-01T08:00:00.123Z");
    Json messages = Json::array();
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
      messages.push_back(m.toJson());
    }
    s.apply(Json{{"messages", messages}});
    return s.exportBlob().dump();
  }();
  return blob;
}

// From creating the app frame to its first paint (the front gate waiting).
void BM_StartToFirstFrame(benchmark::State& st) {
  double empty = 0, vora = 0;
  for (auto _ : st) {
    empty += emptyWindowFirstFrame();
    Platform platform;
    QElapsedTimer t;
    t.start();
    std::unique_ptr<AppFrame> frame(voraEntry(platform.registry));
    PaintWatch watch;
    frame->installEventFilter(&watch);
    frame->resize(1024, 720);
    frame->show();
    runUntil([&] { return watch.paints > 0; });
    const double ns = static_cast<double>(t.nsecsElapsed());
    vora += ns;
    st.SetIterationTime(ns / 1e9);
  }
  st.counters["empty_window_ms"] = empty / 1e6 / static_cast<double>(st.iterations());
  st.counters["ratio_to_empty"] = vora / empty;
}

// From creating the app frame to the loaded front, restoring a blob of 10,000 messages.
void BM_StartToLoaded(benchmark::State& st) {
  double empty = 0, vora = 0;
  for (auto _ : st) {
    empty += emptyWindowFirstFrame();
    Platform platform;
    platform.prefs->values[kStateKey] = bigBlob();
    QElapsedTimer t;
    t.start();
    std::unique_ptr<AppFrame> frame(voraEntry(platform.registry));
    bool loaded = false;
    QObject::connect(frame.get(), &AppFrame::loaded, [&loaded] { loaded = true; });
    frame->resize(1024, 720);
    frame->show();
    runUntil([&] { return loaded; });
    const double ns = static_cast<double>(t.nsecsElapsed());
    vora += ns;
    st.SetIterationTime(ns / 1e9);
    frame->app().dispose();
  }
  st.counters["empty_window_ms"] = empty / 1e6 / static_cast<double>(st.iterations());
  st.counters["ratio_to_empty"] = vora / empty;
}

using StoredFiles = bench::StoredHistory;

// From creating the app frame on the real file stores to its first paint and to `loaded`, with
// 100,000 stored chat lines beside the same start with none.
void BM_StartOnFiles(benchmark::State& st) {
  static StoredFiles none(0), full(100000);
  double firstFrame[2] = {0, 0}, loadedAt[2] = {0, 0};
  for (auto _ : st) {
    for (int i = 0; i < 2; ++i) {
      StoredFiles& files = i ? full : none;
      PlatformRegistry registry;
      registry.add<PreferencesStore>(plugins::kPreferences, std::make_shared<FilePreferencesStore>(files.prefsPath()));
      registry.add<SecretStore>(plugins::kSecrets, std::make_shared<testing::MemoryStore>());
      registry.add<TalkLogs>(plugins::kTalkLogs, std::make_shared<FileTalkLogs>(files.roomsDir()));
      QElapsedTimer t;
      t.start();
      std::unique_ptr<AppFrame> frame(voraEntry(registry));
      bool loaded = false;
      QObject::connect(frame.get(), &AppFrame::loaded, [&loaded] { loaded = true; });
      PaintWatch watch;
      frame->installEventFilter(&watch);
      frame->resize(1024, 720);
      frame->show();
      runUntil([&] { return watch.paints > 0; });
      firstFrame[i] += static_cast<double>(t.nsecsElapsed());
      runUntil([&] { return loaded; });
      loadedAt[i] += static_cast<double>(t.nsecsElapsed());
      if (i) st.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
      frame->app().dispose();
    }
  }
  const double n = static_cast<double>(st.iterations());
  st.counters["empty_first_frame_ms"] = firstFrame[0] / 1e6 / n;
  st.counters["first_frame_ms"] = firstFrame[1] / 1e6 / n;
  st.counters["empty_loaded_ms"] = loadedAt[0] / 1e6 / n;
  st.counters["loaded_ms"] = loadedAt[1] / 1e6 / n;
  st.counters["loaded_ratio_to_empty"] = loadedAt[1] / loadedAt[0];
  st.counters["first_frame_ratio_to_empty"] = firstFrame[1] / firstFrame[0];
}

// One state notification's rebuild of the home screen, with its layout; `toggle` switches
// the language each time, so every text changes.
void homeRebuild(benchmark::State& st, bool toggle) {
  Platform platform;
  std::unique_ptr<AppFrame> frame(voraEntry(platform.registry));
  bool loaded = false;
  QObject::connect(frame.get(), &AppFrame::loaded, [&loaded] { loaded = true; });
  frame->resize(1024, 720);
  frame->show();
  runUntil([&] { return loaded; });
  VoraState& state = frame->app().state();
  for (auto _ : st) {
    if (toggle) {
      state.toggleLocale();
    } else {
      state.notifyListeners();
    }
    frame->rebuildNow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  }
  frame->app().dispose();
}

void BM_HomeRebuild(benchmark::State& st) { homeRebuild(st, false); }
void BM_HomeRebuildNewLanguage(benchmark::State& st) { homeRebuild(st, true); }

// A loaded frame with the home screen pushed over the front room's chat.
std::unique_ptr<AppFrame> homeOverFrontChat(Platform& platform) {
  std::unique_ptr<AppFrame> frame(voraEntry(platform.registry));
  bool loaded = false;
  QObject::connect(frame.get(), &AppFrame::loaded, [&loaded] { loaded = true; });
  frame->resize(1024, 720);
  frame->show();
  runUntil([&] { return loaded; });
  frame->findChild<QToolButton*>(QStringLiteral("talk_market"))->click();
  runUntil([&] { return frame->navigator().depth() == 2; });
  QCoreApplication::processEvents();
  return frame;
}

// Everything a state change sets off on the loop: the frame's rebuild, the screens' own
// queued refreshes, and their layouts.
void settleChange() {
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

// The work one change the home screen does not show (a phone-log entry) sets off while the home
// screen is on top.
void BM_HomeUnrelatedChange(benchmark::State& st) {
  Platform platform;
  std::unique_ptr<AppFrame> frame = homeOverFrontChat(platform);
  VoraState& state = frame->app().state();
  Screen* home = frame->navigator().top();
  Screen* chat = qobject_cast<FrontGate*>(frame->navigator().at(0))->content();
  const int homeBefore = home->rebuilds();
  const int chatBefore = chat->rebuilds();
  CallRecord call{std::string(52, 'y'), "", "Dara", CallWay::outgoing, 42, nowInstant()};
  for (auto _ : st) {
    state.logPhone(call);
    settleChange();
  }
  const double n = static_cast<double>(st.iterations());
  st.counters["home_rebuilds_per_change"] = (home->rebuilds() - homeBefore) / n;
  st.counters["chat_rebuilds_per_change"] = (chat->rebuilds() - chatBefore) / n;
  frame->app().dispose();
}

// A say arriving in the front room while the home screen is on top: the work per entry, with
// the room's history growing as the entries come.
void BM_FrontSayUnderHome(benchmark::State& st) {
  Platform platform;
  std::unique_ptr<AppFrame> frame = homeOverFrontChat(platform);
  VoraState& state = frame->app().state();
  Screen* home = frame->navigator().top();
  Screen* chat = qobject_cast<FrontGate*>(frame->navigator().at(0))->content();
  const int homeBefore = home->rebuilds();
  const int chatBefore = chat->rebuilds();
  const std::string who = talkWho("guest:gbenchother1");
  TalkHead head = state.talkHead("front");
  std::vector<TalkLine> lines;
  size_t next = 0;
  for (auto _ : st) {
    if (next == lines.size()) {
      st.PauseTiming();
      lines.clear();
      next = 0;
      for (int i = 0; i < 1024; ++i) {
        lines.push_back(talkAppend(nowInstant(), "text", "Dara", head, "front",
                                   "ជិះទៅផ្សារ line " + std::to_string(head.count + 1), who));
        head.advance(lines.back());
      }
      st.ResumeTiming();
    }
    if (!state.appendTalk(lines[next++])) st.SkipWithError("a line was refused");
    settleChange();
  }
  const double n = static_cast<double>(st.iterations());
  st.counters["home_rebuilds_per_entry"] = (home->rebuilds() - homeBefore) / n;
  st.counters["chat_rebuilds_per_entry"] = (chat->rebuilds() - chatBefore) / n;
  frame->app().dispose();
}

}  // namespace

BENCHMARK(BM_StartToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_StartToLoaded)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_StartOnFiles)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_HomeRebuild)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HomeRebuildNewLanguage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HomeUnrelatedChange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrontSayUnderHome)->Unit(benchmark::kMicrosecond)->Iterations(4000);

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  vora::prepareApplication();
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
