// Painting the two-person map at the width the page gives it (720 × 320).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "app/market/market_config.h"
#include "app/ui/map/gap_painter.h"
#include "app/ui/qt_process.h"
#include "app/ui/theme.h"

using namespace vora;

namespace {

// One frame: the whole map painted into a 720 × 320 picture.
void BM_GapPainterPaint720(benchmark::State& st) {
  const City& pp = city("phnom_penh");
  const City& sr = city("siem_reap");
  // Built once outside the loop, so each iteration measures only painting; the two ends come from
  // the configured positions of the two cities.
  const GapPainter painter({pp.latitude, pp.longitude}, {sr.latitude, sr.longitude},
                           QStringLiteral("Dara"), QStringLiteral("Siem Reap"));
  QImage image(720, 320, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : st) {
    // A fresh QPainter each frame, ended before the pixels are touched, so every iteration opens
    // and closes painting on the same reused image.
    QPainter p(&image);
    painter.paint(p, image.size());
    p.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_GapPainterPaint720)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Falls back to the offscreen platform only when none is set, so the benchmark runs without a
  // display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  vora::prepareApplication();
  QApplication app(argc, argv);
  theme::apply(app);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
