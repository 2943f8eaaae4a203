// Opening the pay screen until its payment code is painted, beside opening an empty page on the
// same frame. The code's 280 ms wait for further choices is set to nothing here, so the figure
// is the screen's own work.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QSignalSpy>

#include "app/core/vora_state.h"
#include "app/ui/app_frame.h"
#include "app/ui/entry.h"
#include "app/ui/navigator.h"
#include "app/ui/page.h"
#include "app/ui/pay/pay_screen.h"
#include "app/ui/pay/qr_view.h"
#include "bench/support/frame_bench.h"

using namespace vora;
using bench::PaintWatch;
using bench::Platform;
using bench::runUntil;

namespace {

struct Frame {
  Frame() {
    frame.reset(voraEntry(platform.registry));
    frame->resize(1100, 760);
    QSignalSpy loaded(frame.get(), &AppFrame::loaded);
    frame->show();
    loaded.wait(10000);
  }
  Platform platform;
  std::unique_ptr<AppFrame> frame;
};

// Pushes `screen`, waits for the first paint of `painted` (the screen itself when null), pops.
double openToPaint(Frame& f, Screen* screen, const char* painted) {
  QElapsedTimer t;
  t.start();
  f.frame->navigator().push(screen);
  QWidget* target = painted ? screen->findChild<QWidget*>(QString::fromLatin1(painted)) : screen;
  PaintWatch watch;
  target->installEventFilter(&watch);
  runUntil([&] { return watch.paints > 0; });
  const double seconds = static_cast<double>(t.nsecsElapsed()) / 1e9;
  target->removeEventFilter(&watch);
  f.frame->navigator().pop();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return seconds;
}

void BM_PayScreenToCode(benchmark::State& st) {
  Frame f;
  Booking b;
  b.kind = BookKind::goods;
  b.title = "SIM card";
  b.amountUsd = 7.25;
  b.detail = "sim x1";
  f.frame->app().state().setBooking(b);
  double pageSeconds = 0;
  double paySeconds = 0;
  for (auto _ : st) {
    // Both made inside the stack, as the routes make them.
    Navigator* stack = &f.frame->navigator();
    pageSeconds += openToPaint(f, new Page(f.frame->context(), Text{"ទំព័រ", "Page"}, stack), nullptr);
    const double pay = openToPaint(
        f, new PayScreen(f.frame->context(), PayTiming{std::chrono::milliseconds(0)}, stack), "pay_code");
    paySeconds += pay;
    st.SetIterationTime(pay);
  }
  st.counters["empty_page_ms"] = benchmark::Counter(pageSeconds * 1000 / static_cast<double>(st.iterations()));
  st.counters["ratio"] = benchmark::Counter(paySeconds / pageSeconds);
}

}  // namespace

BENCHMARK(BM_PayScreenToCode)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
