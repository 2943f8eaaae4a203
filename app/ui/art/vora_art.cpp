/*
 * Shows a scene by painting it once into a pixmap at the widget's device-pixel size, then copying
 * that pixmap through a rounded clip at each paint. The pixmap is dropped when the scene changes
 * and rebuilt when the size or pixel ratio changes. A radius change only clips again, and
 * scenePaints_ counts the rebuilds.
 */
#include "app/ui/art/vora_art.h"

#include <QPainter>
#include <QPainterPath>

#include "app/ui/kit/pressable.h"
#include "app/ui/theme.h"

namespace vora {

VoraArt::VoraArt(VoraScene scene, double radius, QWidget* parent)
    : QWidget(parent), painter_(scene), radius_(radius) {
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  // The scenes decorate; what they stand for is said by the text beside them.
  kit::hideFromReaders(this);
}

void VoraArt::setScene(VoraScene scene) {
  AnimePainter next(scene);
  // Same scene: the kept pixmap stays valid, so nothing is cleared or repainted.
  if (!next.shouldRepaint(painter_)) return;
  painter_ = next;
  scenePixels_ = QPixmap();
  update();
}

void VoraArt::setRadius(double radius) {
  if (radius == radius_) return;
  radius_ = radius;
  update();
}

void VoraArt::paintEvent(QPaintEvent*) {
  const qreal dpr = devicePixelRatioF();
  // Device pixels, e.g. 160 × 160 logical at ratio 1.5 gives 240 × 240; a zero-sized widget paints
  // nothing.
  const QSize pixels = (QSizeF(size()) * dpr).toSize();
  if (pixels.isEmpty()) return;
  if (scenePixels_.size() != pixels || scenePixels_.devicePixelRatio() != dpr) {
    scenePixels_ = QPixmap(pixels);
    scenePixels_.setDevicePixelRatio(dpr);
    scenePixels_.fill(Qt::transparent);
    QPainter scene(&scenePixels_);
    // The pixmap carries the ratio, so the scene is painted in logical units.
    painter_.paint(scene, QSizeF(size()));
    ++scenePaints_;
  }
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(rect()), radius_, radius_);
  p.setClipPath(clip);
  p.drawPixmap(0, 0, scenePixels_);
}

bool VoraArt::event(QEvent* event) { return theme::polishAlone(this, event) || QWidget::event(event); }

}  // namespace vora
