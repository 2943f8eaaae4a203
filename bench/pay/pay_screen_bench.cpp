// Opening the pay screen until its payment code is painted, beside opening an empty page on the
// same frame. The code's 280 ms wait for further choices is set to nothing here, so the figure
// is the screen's own work.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSignalSpy>

#include "app/core/vora_state.h"
#include "app/ui/app_frame.h"
#include "app/ui/entry.h"
#include "app/ui/navigator.h"
#include "app/ui/page.h"
#include "app/ui/pay/pay_screen.h"
#include "app/ui/pay/qr_view.h"
#include "app/ui/qt_process.h"
#include "bench/support/frame_bench.h"

using namespace vora;
using bench::openToPaint;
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

void BM_PayScreenToCode(benchmark::State& st) {
  Frame f;
  Booking b;
  b.kind = BookKind::goods;
  b.title = "SIM card";
  b.amountUsd = 7.25;
  b.detail = "sim x1";
  f.frame->app().state().setBooking(b);
  AppContext& ctx = f.frame->context();
  Navigator* stack = &f.frame->navigator();
  // A plain page under the measured ones, so closing them shows nothing that works on showing
  // (the front room's chat joins its relay).
  stack->push(new Page(ctx, Text{"ទំព័រ", "Page"}, stack));
  // Once before measuring: the first screen of a kind pays for fonts and styles met first.
  openToPaint(*f.frame, [&] { return new PayScreen(ctx, PayTiming{std::chrono::milliseconds(0)}, stack); }, "pay_code");
  double pageSeconds = 0;
  double paySeconds = 0;
  for (auto _ : st) {
    // Both made inside the stack, as the routes make them.
    pageSeconds += openToPaint(*f.frame, [&] { return new Page(ctx, Text{"ទំព័រ", "Page"}, stack); });
    const double pay = openToPaint(
        *f.frame, [&] { return new PayScreen(ctx, PayTiming{std::chrono::milliseconds(0)}, stack); }, "pay_code");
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
  vora::prepareApplication();
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
