#include "app/listings/photo.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>

namespace vora {

namespace {

// Good enough for a product photo at 1280 px, a few hundred kilobytes at most.
constexpr int kJpegQuality = 82;

bool allowedFormat(const QByteArray& format) {
  return format == "jpeg" || format == "jpg" || format == "png" || format == "webp";
}

}  // namespace

std::optional<QByteArray> boundedPhoto(const QByteArray& fileBytes) {
  if (fileBytes.isEmpty()) return std::nullopt;
  QBuffer in;
  in.setData(fileBytes);
  in.open(QIODevice::ReadOnly);
  QImageReader reader(&in);
  reader.setDecideFormatFromContent(true);
  reader.setAutoTransform(true);
  if (!reader.canRead() || !allowedFormat(reader.format())) return std::nullopt;
  // Decoding straight to the bounded size keeps a large JPEG from being held whole; the
  // reader's allocation limit refuses images too large to decode at all.
  const QSize full = reader.size();
  if (full.isValid() && std::max(full.width(), full.height()) > kPhotoLongestSide) {
    reader.setScaledSize(full.scaled(kPhotoLongestSide, kPhotoLongestSide, Qt::KeepAspectRatio));
  }
  QImage image = reader.read();
  if (image.isNull()) return std::nullopt;
  if (std::max(image.width(), image.height()) > kPhotoLongestSide) {
    image = image.scaled(kPhotoLongestSide, kPhotoLongestSide, Qt::KeepAspectRatio,
                         Qt::SmoothTransformation);
  }

  QImage flat(image.size(), QImage::Format_RGB888);
  flat.fill(Qt::white);
  {
    QPainter p(&flat);
    p.drawImage(0, 0, image);
  }
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(kJpegQuality);
  if (!writer.write(flat)) return std::nullopt;
  return out;
}

Bytes photoBytes(const QByteArray& bytes) { return Bytes(bytes.begin(), bytes.end()); }

}  // namespace vora
