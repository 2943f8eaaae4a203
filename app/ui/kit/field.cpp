#include "app/ui/kit/field.h"

#include <QPainter>
#include <QPixmapCache>

#include "app/ui/measure_memo.h"
#include "app/ui/theme.h"

namespace vora::kit {

Field::Field(QWidget* parent) : QLineEdit(parent) {}

QString Field::lookKey() const {
  if (!text().isEmpty() || hasFocus() || !isVisible()) return QString();
  const QMargins m = textMargins();
  // The palette and style come of the application's style sheet, by the name and sheet here.
  return QStringLiteral("vora_field|%1|%2|%3|%4|%5,%6,%7,%8|%9")
      .arg(placeholderText(), fontKey(font()), objectName(), styleSheet())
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
  if (key.isEmpty() || !QPixmapCache::find(theme::pictureKey(key, size(), devicePixelRatioF()), &picture)) {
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
  if (key.isEmpty()) return;
  theme::keptPicture(key, *this, [this](QPainter& p) {
    drawingPicture_ = true;
    render(&p, QPoint(), QRegion(), RenderFlags());
    drawingPicture_ = false;
  });
}

}  // namespace vora::kit
