// Opening a booking screen on a loaded frame, to its first paint and to the paint that shows the
// road route of the real vora-service, each beside opening an empty page in the same run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <functional>
#include <memory>

#include "app/market/booking_board.h"
#include "app/ui/app_frame.h"
#include "app/ui/book/auto_trip.h"
#include "app/ui/book/book_screen.h"
#include "app/ui/book/trade_board.h"
#include "app/ui/entry.h"
#include "app/ui/navigator.h"
#include "app/ui/page.h"
#include "app/ui/qt_process.h"
#include "bench/support/frame_bench.h"
#include "tests/support/service_process.h"

using namespace vora;
using bench::FrameWatch;
using bench::Platform;
using bench::runUntil;

namespace {

// The service and a loaded frame, for the whole run.
struct World {
  World() {
    if (!service.start()) {
      error = service.error();
      return;
    }
    qputenv("VORA_API_URL", QByteArray::fromStdString(service.baseUrl()));
    frame.reset(voraEntry(platform.registry));
    bool loaded = false;
    QObject::connect(frame.get(), &AppFrame::loaded, [&loaded] { loaded = true; });
    frame->resize(1024, 720);
    frame->show();
    runUntil([&] { return loaded; });
    // Drop-offs default to the user's city: Siem Reap, a long road from Phnom Penh.
    frame->app().state().cityId = "siem_reap";
    // A plain page under the measured ones, so closing them shows nothing that works on showing
    // (the front room's chat joins its relay).
    frame->navigator().push(new Page(frame->context(), Text{"ទំព័រ", "Page"}));
    QCoreApplication::processEvents();
  }
  ~World() {
    if (frame) frame->app().dispose();
  }
  test::ServiceProcess service;
  std::string error;
  Platform platform;
  std::unique_ptr<AppFrame> frame;
};

// Made at first use and ended in main, before the application object.
std::unique_ptr<World>& worldSlot() {
  static std::unique_ptr<World> w;
  return w;
}
World& world() {
  if (!worldSlot()) worldSlot() = std::make_unique<World>();
  return *worldSlot();
}

// Pushes the screen `make` gives and waits for the end of its first frame; nanoseconds.
double openToFirstPaint(const std::function<Screen*()>& make, Screen** opened = nullptr) {
  Navigator& nav = world().frame->navigator();
  QElapsedTimer t;
  FrameWatch watch(t);
  t.start();
  Screen* screen = make();
  screen->installEventFilter(&watch);
  nav.push(screen);
  runUntil([&] { return watch.framed(); });
  const double ns = static_cast<double>(watch.framedNs);
  screen->removeEventFilter(&watch);
  if (opened) *opened = screen;
  return ns;
}

// The two opens compared, apart so that an instruction count (callgrind's --toggle-collect) can
// tell them apart.
[[gnu::noinline]] double openEmptyPage(AppContext& ctx) {
  return openToFirstPaint([&] { return new Page(ctx, Text{"ទំព័រ", "Page"}, nullptr, theme::kWideWidth); });
}
[[gnu::noinline]] double openBookingScreen(AppContext& ctx, const route::Booking& booking, Screen** opened) {
  return openToFirstPaint([&] { return ctx.routes.make(ctx, booking); }, opened);
}

void closeTop() {
  world().frame->navigator().pop();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

BookingBoard& boardOf(Screen* screen) {
  if (auto* trip = screen->findChild<AutoTrip*>()) return trip->board();
  return screen->findChild<TradeBoard*>()->board();
}

void openBooking(benchmark::State& st, route::Booking booking) {
  World& w = world();
  if (!w.error.empty()) {
    st.SkipWithError(w.error.c_str());
    return;
  }
  AppContext& ctx = w.frame->context();
  // Once before measuring: the first screen of a kind pays for fonts and styles met first.
  openToFirstPaint([&] { return ctx.routes.make(ctx, booking); });
  runUntil([&] { return boardOf(w.frame->navigator().top()).routesPending() == 0; });
  closeTop();
  double empty = 0, first = 0, routed = 0;
  for (auto _ : st) {
    empty += openEmptyPage(ctx);
    closeTop();

    Screen* screen = nullptr;
    QElapsedTimer t;
    t.start();
    const double ns = openBookingScreen(ctx, booking, &screen);
    first += ns;
    st.SetIterationTime(ns / 1e9);
    // Then until the road route is in and the screen has caught up with it.
    BookingBoard& board = boardOf(screen);
    runUntil([&] { return board.routesPending() == 0; });
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    routed += static_cast<double>(t.nsecsElapsed());
    if (!board.route()) {
      st.SkipWithError("the service gave no route");
      break;
    }
    closeTop();
  }
  const double n = static_cast<double>(st.iterations());
  st.counters["empty_page_ms"] = empty / 1e6 / n;
  st.counters["routed_ms"] = routed / 1e6 / n;
  st.counters["ratio_to_empty"] = first / empty;
}

void BM_OpenRides(benchmark::State& st) { openBooking(st, {BookKind::ride, ""}); }
void BM_OpenMotorcycle(benchmark::State& st) { openBooking(st, {BookKind::ride, "motorcycle"}); }
void BM_OpenRent(benchmark::State& st) { openBooking(st, {BookKind::rent, ""}); }
void BM_OpenSend(benchmark::State& st) { openBooking(st, {BookKind::send, ""}); }

}  // namespace

BENCHMARK(BM_OpenRides)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_OpenMotorcycle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_OpenRent)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_OpenSend)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  vora::prepareApplication();
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  worldSlot().reset();
  return 0;
}
