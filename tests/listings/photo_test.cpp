// Picked photos: what the picker is asked for, what a pick hands back, and the bounded copy the
// app keeps of an untrusted file.
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include "app/listings/photo.h"
#include "app/listings/photo_pick.h"
#include "app/platform/linux/desktop_file_picker.h"
#include "tests/identity/run_task.h"
#include "tests/support/fake_file_picker.h"

namespace vora {
namespace {

// Encodes `image` into bytes of `format` through an in-memory buffer, with -1 leaving the quality
// to Qt's default. A failed save fails the calling test with the format named, and the bytes
// written so far are still returned.
QByteArray encoded(const QImage& image, const char* format, int quality = -1) {
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, format, quality)) << format;
  return out;
}

// A smooth picture of `size` with a red mark at its top-left corner.
QImage picture(QSize size, QImage::Format format = QImage::Format_RGB888) {
  QImage image(size, format);
  for (int y = 0; y < size.height(); ++y) {
    uchar* line = image.scanLine(y);
    for (int x = 0; x < size.width(); ++x) {
      // The green and blue ramps use integer division, so they run from 0 up to just under 255.
      // For example, 255 * 39 / 40 is 248 on the last column of a 40-pixel-wide picture.
      const int g = 255 * x / size.width(), b = 255 * y / size.height();
      // RGB888 rows are written as raw bytes, three to a pixel. Red stays at 40 everywhere, so
      // only the corner mark can pass the later red > 200 check.
      if (format == QImage::Format_RGB888) {
        line[3 * x] = 40;
        line[3 * x + 1] = static_cast<uchar>(g);
        line[3 * x + 2] = static_cast<uchar>(b);
      } else {
        image.setPixelColor(x, y, QColor(40, g, b));
      }
    }
  }
  // The mark's side is a twentieth of the width but never under 4 pixels: 40 wide gives 4, and
  // 5472 wide gives 273. Pixel (1, 1) lies inside it at every size used here.
  const int mark = std::max(4, size.width() / 20);
  for (int y = 0; y < mark; ++y)
    for (int x = 0; x < mark; ++x) image.setPixelColor(x, y, QColor(255, 0, 0));
  return image;
}

// Decodes `bytes` and optionally reports the format the reader detects. The buffer has no file
// name, so the format comes from the content itself. A failed read yields a null image.
QImage decoded(const QByteArray& bytes, QByteArray* format = nullptr) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  if (format) *format = reader.format();
  return reader.read();
}

// Every case must come back as nullopt. The empty file and the text are not images, and the JPEG
// is cut to its first 40 bytes. GIF and BMP still decode, but they are outside the accepted types.
TEST(PhotoTest, FilesThatAreNotAllowedImagesAreRefused) {
  const QImage small = picture({40, 30});
  const struct Case {
    const char* name;
    QByteArray bytes;
  } cases[] = {
      {"empty", {}},
      {"text", "ភួយ, 4.50\nnot a picture"},
      {"truncated jpeg", encoded(small, "JPEG").left(40)},
      {"gif (not one of the picker's types)", encoded(small, "GIF")},
      {"bmp", encoded(small, "BMP")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(boundedPhoto(c.bytes), std::nullopt);
  }
}

// The longer side is capped at 1280 and the aspect ratio is kept. For 5472x3648 that gives 3648 *
// 1280 / 5472 ≈ 853.3, so 853; 1500x3000 halves to 640x1280. A picture at or under the bound keeps
// its size.
TEST(PhotoTest, KeepsAJpegNoLargerThanTheBoundInEitherDirection) {
  const struct Case {
    const char* name;
    QSize size;
    const char* format;
    QSize stored;
  } cases[] = {
      // 20 megapixels from a phone camera.
      {"20 MP jpeg, landscape", {5472, 3648}, "JPEG", {1280, 853}},
      {"portrait png", {1500, 3000}, "PNG", {640, 1280}},
      {"small webp stays its size", {300, 200}, "WEBP", {300, 200}},
      {"exactly the bound", {1280, 1280}, "PNG", {1280, 1280}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray file = encoded(picture(c.size), c.format);
    const std::optional<QByteArray> stored = boundedPhoto(file);
    ASSERT_TRUE(stored);
    QByteArray format;
    const QImage image = decoded(*stored, &format);
    // Whatever the input format, the stored copy decodes as "jpeg", which is QImageReader's
    // lowercase format name.
    EXPECT_EQ(format, "jpeg");
    EXPECT_EQ(image.size(), c.stored);
    // The picture is kept, not cropped or turned: the red mark stays at the top left.
    const QColor corner = image.pixelColor(1, 1);
    // The loose limits allow for JPEG loss and for blur from scaling at the mark's edge.
    EXPECT_GT(corner.red(), 200);
    EXPECT_LT(corner.green(), 60);
  }
  // A bounded photo of a large picture is a small fraction of the file.
  const QByteArray big = encoded(picture({5472, 3648}), "JPEG", 95);
  // The source is encoded at quality 95. Its bounded copy must be under 300 KiB and under a
  // quarter of the source's size.
  EXPECT_LT(boundedPhoto(big)->size(), 300 * 1024);
  EXPECT_LT(boundedPhoto(big)->size() * 4, big.size());
}

// The source PNG is fully transparent, so the stored pixel at the centre must come out near white
// on every channel; the 245 threshold leaves room for JPEG rounding.
TEST(PhotoTest, TransparentPartsBecomeWhite) {
  QImage clear(64, 64, QImage::Format_ARGB32);
  clear.fill(Qt::transparent);
  const std::optional<QByteArray> stored = boundedPhoto(encoded(clear, "PNG"));
  ASSERT_TRUE(stored);
  const QColor c = decoded(*stored).pixelColor(32, 32);
  EXPECT_GT(c.red(), 245);
  EXPECT_GT(c.green(), 245);
  EXPECT_GT(c.blue(), 245);
}

// The picker's answers are consumed in order: the first pick gets "bytes" and the second gets
// nullopt, which stands for a cancelled pick. The request must name one "images" type, given as
// MIME types, system type names and extensions, with both "jpg" and "jpeg" listed.
TEST(PhotoPickTest, AsksForOneImageAndPassesTheAnswerOn) {
  testing::ensureApp();
  auto picker = std::make_shared<testing::FakeFilePicker>();
  picker->answers = {QByteArray("bytes"), std::nullopt};
  PhotoPick pick(picker);
  // testing::run drives the task until it yields its value.
  EXPECT_EQ(testing::run(pick.image(nullptr, QStringLiteral("Add photo"))), QByteArray("bytes"));
  EXPECT_EQ(picker->lastTypes.name, "images");
  EXPECT_EQ(picker->lastTypes.mimeTypes, QStringList({"image/jpeg", "image/png", "image/webp"}));
  EXPECT_EQ(picker->lastTypes.systemTypes, QStringList({"public.jpeg", "public.png", "public.image"}));
  EXPECT_EQ(picker->lastTypes.extensions, QStringList({"jpg", "jpeg", "png", "webp"}));
  EXPECT_EQ(picker->lastTitle, "Add photo");
  // The pick passes the photo size limit on to the picker.
  EXPECT_EQ(picker->lastMaxBytes, kMostPhotoFileBytes);
  // Cancelled.
  EXPECT_EQ(testing::run(pick.image(nullptr, {})), std::nullopt);
  // No picker registered: nothing to pick with, as if cancelled.
  EXPECT_EQ(testing::run(PhotoPick(nullptr).image(nullptr, {})), std::nullopt);
}

// A file exactly at the limit is read whole. Any file over it comes back empty rather than cut
// short, and so do a missing file and an empty path.
TEST(PhotoPickTest, ThePickedFileIsReadUpToItsLimit) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("photo.jpg"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray(1000, 'x'));
  file.close();
  EXPECT_EQ(readPickedFile(path, 1000).size(), 1000);
  EXPECT_TRUE(readPickedFile(path, 999).isEmpty());
  EXPECT_TRUE(readPickedFile(dir.filePath(QStringLiteral("gone.jpg")), 1000).isEmpty());
  EXPECT_TRUE(readPickedFile({}, 1000).isEmpty());
}

}  // namespace
}  // namespace vora
