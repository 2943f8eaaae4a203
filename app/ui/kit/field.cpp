#include "app/ui/kit/field.h"

#include <QPainter>
#include <QPixmapCache>

#include "app/ui/measure_memo.h"

namespace vora::kit {

Field::Field(QWidget* parent) : QLineEdit(parent) {}

QString Field::lookKey() const {
  if (!text().isEmpty() || hasFocus() || !isVisible()) return QString();
  const QMargins m = textMargins();
  // The palette and style come of the application's style sheet, by the name and sheet here.
  return QStringLiteral("vora_field|%1|%2|%3|%4|%5x%6@%7|%8,%9,%10,%11|%12")
      .arg(placeholderText(), fontKey(font()), objectName(), styleSheet())
      .arg(width())
      .arg(height())
      .arg(devicePixelRatioF())
      .arg(m.left())
      .arg(m.top())
      .arg(m.right())
      .arg(m.bottom())
      .arg(int(alignment()) | (hasFrame() << 16) | (isEnabled() << 17) | (isReadOnly() << 18) |
           (testAttribute(Qt::WA_UnderMouse) << 19) | (layoutDirection() << 20));
}

void Field::paintEvent(QPaintEvent* event) {
  const QString key = drawingPicture_ ? QString() : lookKey();
  QPixmap picture;
  if (key.isEmpty() || !QPixmapCache::find(key, &picture)) {
    QLineEdit::paintEvent(event);
    // The picture is drawn once this paint is over: a widget cannot paint itself elsewhere while
    // it paints.
    if (!key.isEmpty() && !picturePending_) {
      picturePending_ = true;
      QMetaObject::invokeMethod(this, [this] { keepPicture(); }, Qt::QueuedConnection);
    }
    return;
  }
  QPainter(this).drawPixmap(0, 0, picture);
}

void Field::keepPicture() {
  picturePending_ = false;
  const QString key = lookKey();
  QPixmap kept;
  if (key.isEmpty() || QPixmapCache::find(key, &kept)) return;
  const qreal ratio = devicePixelRatioF();
  QPixmap picture(size() * ratio);
  picture.setDevicePixelRatio(ratio);
  picture.fill(Qt::transparent);
  drawingPicture_ = true;
  render(&picture, QPoint(), QRegion(), RenderFlags());
  drawingPicture_ = false;
  QPixmapCache::insert(key, picture);
}

}  // namespace vora::kit
