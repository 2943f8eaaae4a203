// Saving the state after a bulk add of 500 items: with one picked photo (bounded, as the add-item
// screen keeps it) against the same items without photos. Saves go through the real file store.
// The counters give the blob's size in bytes.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

#include "app/core/vora_state.h"
#include "app/directory/directory.h"
#include "app/listings/photo.h"
#include "app/platform/file_stores.h"
#include "tests/support/fake_stores.h"

using namespace vora;

namespace {

constexpr int kItems = 500;

// A 12-megapixel camera picture: a gradient with sensor-like noise, as JPEG.
QByteArray cameraFile() {
  QImage image(4000, 3000, QImage::Format_RGB888);
  QRandomGenerator noise(7);
  for (int y = 0; y < image.height(); ++y) {
    uchar* line = image.scanLine(y);
    for (int x = 0; x < image.width(); ++x) {
      const int n = static_cast<int>(noise.bounded(24)) - 12;
      line[3 * x] = static_cast<uchar>(std::clamp(255 * x / image.width() + n, 0, 255));
      line[3 * x + 1] = static_cast<uchar>(std::clamp(255 * y / image.height() + n, 0, 255));
      line[3 * x + 2] = static_cast<uchar>(std::clamp(120 + n, 0, 255));
    }
  }
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 92);
  return out;
}

std::string bulkText() {
  std::string text;
  for (int i = 1; i <= kItems; ++i) text += "ភួយ " + std::to_string(i) + ", " + std::to_string(i) + ".25\n";
  return text;
}

void BM_SaveAfterBulkAdd(benchmark::State& st) {
  const bool withPhoto = st.range(0) == 1;
  QTemporaryDir dir;
  FilePreferencesStore prefs(dir.filePath(QStringLiteral("prefs.json")));
  testing::MemoryStore secrets;
  VoraState s(prefs, secrets);
  const BulkSheet sheet = readBulk(bulkText());
  const Bytes photo = photoBytes(*boundedPhoto(cameraFile()));
  if (s.addItems("b_1", photo, sheet.rows)) st.SkipWithError("bulk add refused");
  if (!withPhoto)
    for (ShopItem& item : s.items) item.photo.clear();
  for (auto _ : st) s.save();
  st.counters["blob_bytes"] = static_cast<double>(s.blobText().size());
  st.counters["photo_bytes"] = withPhoto ? static_cast<double>(photo.size()) : 0;
}

}  // namespace

BENCHMARK(BM_SaveAfterBulkAdd)->Arg(0)->Arg(1)->ArgName("photo")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
