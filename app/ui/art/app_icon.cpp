/*
 * Renders the app icon by clipping a painter to a rounded square and painting the seal scene into
 * it. appIcon repeats this once per listed size and gathers the results into one QIcon.
 */
#include "app/ui/art/app_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "app/ui/art/anime_painter.h"

namespace vora {

QImage paintAppIcon(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath clip;
  // Corners round at 22% of the side, e.g. 56.32 px at 256 and 3.52 px at 16.
  clip.addRoundedRect(QRectF(0, 0, size, size), size * 0.22, size * 0.22);
  p.setClipPath(clip);
  AnimePainter(VoraScene::seal).paint(p, QSizeF(size, size));
  return image;
}

QIcon appIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128, 256}) icon.addPixmap(QPixmap::fromImage(paintAppIcon(size)));
  return icon;
}

}  // namespace vora
