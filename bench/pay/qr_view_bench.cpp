// Painting the payment code at the size the pay screen shows it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include "app/pay/khqr.h"
#include "app/ui/pay/qr_view.h"
#include "app/ui/qt_process.h"

using namespace vora;

namespace {

std::string khqrPayload() {
  return QrFactory::build("Phnom Penh", "Table 4", "VORA0101120000A1B2C3D4",
                          {RailKind::khqr, {"vora@aba", "ABA Bank"}}, "Pork rice", 7.25)
      .text;
}

// One paint of the code into a 400 × 400 picture.
void BM_QrViewPaint400(benchmark::State& st) {
  QrView view;
  view.setPayload(khqrPayload());
  view.resize(400, 400);
  QImage image(400, 400, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : st) {
    view.render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
}

// The first paint of a new code, already encoded (the pay screen's encodes on a worker): the
// symbol drawn at its size, then painted.
void BM_QrViewFirstPaint400(benchmark::State& st) {
  QrView view;
  view.resize(400, 400);
  const std::optional<QrMatrix> matrix = encodeQr(khqrPayload());
  QImage image(400, 400, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : st) {
    view.setMatrix(matrix);
    view.render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
}

// Setting a new payload: encoding the symbol.
void BM_QrViewSetPayload(benchmark::State& st) {
  QrView view;
  const std::string payload = khqrPayload();
  for (auto _ : st) {
    view.setPayload(payload);
    benchmark::DoNotOptimize(view.matrix());
  }
}

}  // namespace

BENCHMARK(BM_QrViewPaint400)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QrViewFirstPaint400)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QrViewSetPayload)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  vora::prepareApplication();
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
