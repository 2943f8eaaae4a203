// The chat screen: opening a room with a long history to its first painted frame, against an
// empty room, with the memory the list adds; a new member's join to the welcome shown, in a room
// of a million lines against an empty one; and a say's round trip between two screens through
// the real service on loopback.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>

#include "app/core/vora_app.h"
#include "app/peer/iroh_hub.h"
#include "app/platform/registry.h"
#include "app/ui/app_context.h"
#include "app/ui/chat/talk_list.h"
#include "app/ui/chat/talk_screen.h"
#include "app/ui/navigator.h"
#include "app/ui/theme.h"
#include "service/store/store.h"
#include "tests/support/fake_stores.h"
#include "tests/support/service_process.h"

namespace vora {
namespace {

QApplication& app() {
  static int argc = 1;
  static char arg0[] = "chat_screen_bench";
  static char* argv[] = {arg0, nullptr};
  static QApplication* a = [] {
    auto* made = new QApplication(argc, argv);
    theme::apply(*made);
    return made;
  }();
  return *a;
}

template <class Pred>
bool spinUntil(Pred pred, int timeoutMs = 10000) {
  QElapsedTimer t;
  t.start();
  while (!pred()) {
    if (t.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  }
  return true;
}

// Resident memory of the process in bytes.
double residentBytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// One copy of the app: its state, stack and hub.
struct Device {
  explicit Device(std::string guest) {
    registry.add<PreferencesStore>(plugins::kPreferences, prefs);
    registry.add<SecretStore>(plugins::kSecrets, secrets);
    root.state().guestId = std::move(guest);
    root.state().locale = "en";
    root.state().loaded = true;
    nav.resize(480, 800);
  }
  TalkScreen* open(const std::string& room) {
    TalkScreen::Options o;
    o.room = room;
    o.title = Text{"ជជែក", "Chat"};
    o.hub = hub;
    auto* screen = new TalkScreen(ctx, std::move(o));
    nav.push(screen);
    nav.show();
    return screen;
  }

  std::shared_ptr<testing::MemoryStore> prefs = std::make_shared<testing::MemoryStore>();
  std::shared_ptr<testing::MemoryStore> secrets = std::make_shared<testing::MemoryStore>();
  PlatformRegistry registry;
  VoraApp root{*prefs, *secrets};
  Navigator nav;
  AppContext ctx{root, registry, nav};
  std::shared_ptr<IrohHub> hub = IrohHub::create({});
};

// `n` chained lines in `room`, as if they had come over the relay.
void fill(VoraState& state, const std::string& room, int n) {
  TalkHead head;
  for (int i = 0; i < n; ++i) {
    TalkLine line = talkAppend(nowInstant(), "text", i % 3 ? "Dara" : "Sok", head, room,
                               "message number " + std::to_string(i) + " about the tuk-tuk near the market",
                               i % 3 ? "00aa00aa00aa00aa" : state.who());
    head.advance(line);
    state.appendTalk(line);
  }
}

// Notes when a widget has finished its first paint.
class PaintWatch : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint || done) return false;
    watched->removeEventFilter(this);
    static_cast<QObject*>(watched)->event(event);  // the paint itself is part of the frame
    done = true;
    nanos = clock.nsecsElapsed();
    return true;
  }
  QElapsedTimer clock;
  bool done = false;
  qint64 nanos = 0;
};

// From making the chat screen of a room to the end of the first paint of its messages (or of
// its "No messages yet" note when it has none).
void BM_OpenRoomToFirstFrame(benchmark::State& bench) {
  app();
  qputenv("VORA_API_URL", "http://127.0.0.1:9");
  const int n = static_cast<int>(bench.range(0));
  Device device("gbenchopen1");
  fill(device.root.state(), "shop_1", n);
  double memory = -1;
  for (auto _ : bench) {
    const double before = residentBytes();
    PaintWatch watch;
    watch.clock.start();
    TalkScreen* screen = device.open("shop_1");
    QWidget* target = n == 0 ? screen->findChild<QWidget*>("no_messages") : screen->messageList()->viewport();
    target->installEventFilter(&watch);
    const bool painted = spinUntil([&] { return watch.done; });
    bench.SetIterationTime(static_cast<double>(watch.nanos) / 1e9);
    if (memory < 0) memory = residentBytes() - before;  // the first opening: nothing reused yet
    if (!painted) bench.SkipWithError("nothing painted");
    device.nav.pop();
    delete screen;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
  bench.counters["messages"] = n;
  bench.counters["rss_added_kb"] = memory / 1024;
  // The list keeps one position (8 bytes) and one measured height (4 bytes) per message.
  bench.counters["list_kb"] = n * (sizeof(size_t) + sizeof(int)) / 1024.0;
}
BENCHMARK(BM_OpenRoomToFirstFrame)->Arg(0)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(20)->UseManualTime();

// A service whose database holds an empty room and one of `bigRoomLines` lines, made as the
// service makes them.
constexpr int64_t kBigRoomLines = 1'000'000;

test::ServiceProcess& historyService() {
  static std::unique_ptr<test::ServiceProcess> made = [] {
    const auto dir = std::filesystem::temp_directory_path() / ("vora-join-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    {
      auto store = service::openSqliteStore((dir / "vora.db").string());
      TalkHead head;
      const Instant start = nowInstant() - std::chrono::hours(24 * 365);
      std::vector<service::RoomLine> batch;
      for (int64_t i = 1; i <= kBigRoomLines; ++i) {
        TalkLine line = talkAppend(start + std::chrono::seconds(i), "text", "Guest", head, "big",
                                   "a line of the long history, number " + std::to_string(i),
                                   talkWho("guest:bench" + std::to_string(i % 50)));
        head.advance(line);
        batch.push_back({line.seq, line.toJson().dump(), ""});
        if (batch.size() == 50'000 || i == kBigRoomLines) {
          store->importRoomLines("big", batch);
          batch.clear();
        }
      }
    }
    test::ServiceProcess::Options options;
    options.dataDir = dir.string();  // removed with the service
    options.env = {{"VORA_SERVICE_ACCESS_LOG", "0"}, {"VORA_SERVICE_CONNECTION_RATE", "0"},
                   {"VORA_SERVICE_CONNECTIONS_PER_ADDRESS", "1000000"}};
    auto service = std::make_unique<test::ServiceProcess>(options);
    if (!service->start()) throw std::runtime_error(service->error());
    return service;
  }();
  return *made;
}

// From a new member opening a room's chat screen to the welcome shown: the screen live and its
// list (or its "No messages yet" note) painted with what the welcome brought. Arg 1: the room of
// a million lines; arg 0: an empty room.
void BM_JoinToWelcomeShown(benchmark::State& bench) {
  app();
  test::ServiceProcess& service = historyService();
  qputenv("VORA_API_URL", QByteArray::fromStdString(service.baseUrl()));
  const bool big = bench.range(0) != 0;
  int guest = 0;
  size_t rows = 0;
  for (auto _ : bench) {
    bench.PauseTiming();
    Device device("gbenchjoin" + std::to_string(big) + std::to_string(++guest));
    bench.ResumeTiming();
    QElapsedTimer t;
    t.start();
    TalkScreen* screen = device.open(big ? "big" : "empty");
    if (!spinUntil([&] { return screen->room().live() && (!big || screen->messages()->rowCount() > 0); })) {
      bench.SkipWithError("no welcome");
      break;
    }
    PaintWatch watch;
    watch.clock.start();
    QWidget* target = big ? screen->messageList()->viewport() : screen->findChild<QWidget*>("no_messages");
    target->installEventFilter(&watch);
    target->update();
    if (!spinUntil([&] { return watch.done; })) {
      bench.SkipWithError("nothing painted");
      break;
    }
    bench.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
    rows = static_cast<size_t>(screen->messages()->rowCount());
    bench.PauseTiming();
    device.nav.pop();
    delete screen;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    bench.ResumeTiming();
  }
  bench.counters["room_lines"] = big ? static_cast<double>(kBigRoomLines) : 0;
  bench.counters["rows_shown"] = static_cast<double>(rows);
  qunsetenv("VORA_API_URL");
}
BENCHMARK(BM_JoinToWelcomeShown)->Arg(0)->Arg(1)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);

// From Send on one screen to the entry shown on the other, through the real service.
void BM_SayRoundTrip(benchmark::State& bench) {
  app();
  test::ServiceProcess service;
  if (!service.start()) {
    bench.SkipWithError(service.error().c_str());
    return;
  }
  qputenv("VORA_API_URL", QByteArray::fromStdString(service.baseUrl()));
  Device a("gbencha001"), b("gbenchb001");
  TalkScreen* sa = a.open("shop_2");
  TalkScreen* sb = b.open("shop_2");
  if (!spinUntil([&] { return sa->room().live() && sb->room().live(); })) {
    bench.SkipWithError("relay not live");
    return;
  }
  auto* field = sa->findChild<QLineEdit*>("message_field");
  auto* send = sa->findChild<QPushButton*>("send_button");
  std::vector<double> micros;
  int i = 0;
  for (auto _ : bench) {
    const int before = sb->messages()->rowCount();
    field->setText(QStringLiteral("say %1").arg(++i));
    QElapsedTimer t;
    t.start();
    send->click();
    if (!spinUntil([&] { return sb->messages()->rowCount() > before; })) {
      const std::string why = "say not shown: " + std::to_string(a.root.state().messageCount()) + " " +
                              std::to_string(b.root.state().messageCount()) + " " +
                              std::to_string(sb->messages()->rowCount()) + " live " +
                              std::to_string(sa->room().live()) + std::to_string(sb->room().live());
      bench.SkipWithError(why.c_str());
      break;
    }
    micros.push_back(static_cast<double>(t.nsecsElapsed()) / 1000);
    // A say is two frames (the swarm copy and the say); the service allows a member 50 frames a
    // second, so the says are spaced as a quick typist's would be.
    bench.PauseTiming();
    spinUntil([] { return false; }, 45);
    bench.ResumeTiming();
  }
  std::sort(micros.begin(), micros.end());
  if (!micros.empty()) {
    bench.counters["median_us"] = micros[micros.size() / 2];
    bench.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
  }
  qunsetenv("VORA_API_URL");
}
BENCHMARK(BM_SayRoundTrip)->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vora

BENCHMARK_MAIN();
