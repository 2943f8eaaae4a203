/*
 * Turns image bytes into a square thumbnail with rounded corners: it fills the square with the
 * chip colour, then scales the decoded image to cover it and draws the centre, clipped to the
 * rounded rectangle.
 */
#include "app/ui/kit/photo.h"

#include <QPainter>
#include <QPainterPath>

#include "app/ui/theme.h"

namespace vora::kit {

QPixmap filledPhoto(const Bytes& bytes, int side, qreal radius) {
  QPixmap source;
  source.loadFromData(bytes.data(), static_cast<uint>(bytes.size()));
  QPixmap out(side, side);
  out.fill(Qt::transparent);
  QPainter p(&out);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(0, 0, side, side), radius, radius);
  p.setClipPath(clip);
  p.fillRect(out.rect(), theme::color(theme::kChip));
  if (!source.isNull()) {
    // Example: a 400×200 image at side 100 scales to 200×100, and the source x offset (200 - 100)
    // / 2 = 50 trims 50 from each end.
    const QPixmap scaled = source.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // Centred: the longer side loses equal parts at both ends.
    p.drawPixmap(0, 0, scaled, (scaled.width() - side) / 2, (scaled.height() - side) / 2, side, side);
  }
  return out;
}

}  // namespace vora::kit
