#include "app/ui/measure_memo.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPaintEngine>
#include <QPixmapCache>
#include <QTextLine>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace vora {

namespace {

// Enough for every text of several screens; dropped whole when full (a language change renews
// most of them anyway).
constexpr qsizetype kMemoLimit = 4096;

}  // namespace

size_t qHash(const MeasureKey& k, size_t seed) {
  return qHashMulti(seed, k.text, k.font, k.flags, k.dpi, k.margin, k.indent, k.box.left(), k.box.top(), k.box.right(),
                    k.box.bottom(), k.width);
}

QString fontKey(const QFont& font) {
  // A short name for each font met (fonts equal in every respect, fallbacks included, share it):
  // keys that hold it hash and compare in a few steps, where a font's description is long.
  // Numbers are never given twice, so a name dropped with the table is not another font's.
  static QHash<QFont, QString> keys;
  static qint64 issued = 0;
  if (auto found = keys.constFind(font); found != keys.cend()) return found.value();
  if (keys.size() >= kMemoLimit) keys.clear();
  const QString key = QLatin1Char('f') + QString::number(++issued);
  keys.insert(font, key);
  return key;
}

std::pair<QSize, QSize> remembered(const MeasureKey& key, const std::function<std::pair<QSize, QSize>()>& measure) {
  static QHash<MeasureKey, std::pair<QSize, QSize>> memo;
  if (auto found = memo.constFind(key); found != memo.cend()) return found.value();
  const std::pair<QSize, QSize> measured = measure();
  if (memo.size() >= kMemoLimit) memo.clear();
  memo.insert(key, measured);
  return measured;
}

namespace {

// Where a line starts in the block of lines as wide as the widest, by `align`.
qreal lineStart(const ShapedText& t, const QTextLine& line, Qt::Alignment align) {
  if (align & Qt::AlignRight) return t.width - line.horizontalAdvance();
  if (align & Qt::AlignHCenter) return (t.width - line.horizontalAdvance()) / 2;
  return 0;
}

void drawLines(const ShapedText& t, QPainter& painter, QPointF origin, Qt::Alignment align) {
  for (int i = 0; i < t.layout.lineCount(); ++i) {
    const QTextLine line = t.layout.lineAt(i);
    line.draw(&painter, origin + QPointF(lineStart(t, line, align), 0));
  }
}

// Whether `painter` draws text as drawing a picture of it onto its device would show it: a raster
// device, moved but not scaled, covering with a plain colour.
bool paintsLikePicture(const QPainter& painter, const QTextLayout& layout) {
  return painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Raster &&
         painter.transform().type() <= QTransform::TxTranslate &&
         painter.compositionMode() == QPainter::CompositionMode_SourceOver &&
         painter.pen().brush().style() == Qt::SolidPattern &&
         (painter.renderHints() & QPainter::TextAntialiasing) &&
         layout.textOption().textDirection() != Qt::RightToLeft;
}

}  // namespace

ShapedText::~ShapedText() {
  for (const Picture& p : pictures_) QPixmapCache::remove(p.key);
}

void ShapedText::drawAt(QPainter& painter, QPointF origin, Qt::Alignment align) const {
  if (!paintsLikePicture(painter, layout)) {
    drawLines(*this, painter, origin, align);
    return;
  }
  // Glyphs are drawn once into a picture kept for the colour and the place within a device pixel,
  // and the picture is copied after: copying costs a fraction of drawing the glyphs again.
  const qreal ratio = painter.device()->devicePixelRatio();
  const QPointF at = painter.transform().map(origin) * ratio;
  const QPointF fraction = (at - QPointF(std::floor(at.x()), std::floor(at.y()))) / ratio;
  const Picture look{painter.pen().color().rgba(), qRound(fraction.x() * 64), qRound(fraction.y() * 64), ratio,
                     static_cast<int>(align & Qt::AlignHorizontal_Mask), {}};
  auto kept = std::find_if(pictures_.begin(), pictures_.end(), [&](const Picture& p) { return p.sameLook(look); });
  QPixmap picture;
  if (kept == pictures_.end() || !QPixmapCache::find(kept->key, &picture)) {
    // Marks of some scripts reach past a line's ascent and descent, and glyphs past its advance:
    // the picture has a line's height of room around the lines.
    const QSizeF size(std::ceil(width) + 2 * room + 1, std::ceil(height) + 2 * room + 1);
    picture = QPixmap((size * ratio).toSize());
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setPen(painter.pen());
    p.setRenderHints(painter.renderHints());
    drawLines(*this, p, QPointF(room, room) + fraction, align);
    p.end();
    if (kept == pictures_.end()) {
      // A text drawn at ever other places within a pixel keeps only its latest pictures.
      constexpr size_t kLooksKept = 8;
      if (pictures_.size() == kLooksKept) {
        QPixmapCache::remove(pictures_.front().key);
        pictures_.erase(pictures_.begin());
      }
      kept = pictures_.insert(pictures_.end(), look);
    }
    kept->key = QPixmapCache::insert(picture);
  }
  painter.drawPixmap(origin - fraction - QPointF(room, room), picture);
}

void ShapedText::draw(QPainter& painter, const QRect& box, Qt::Alignment align) const {
  qreal y = 0;
  if (align & Qt::AlignBottom) y = box.height() - height;
  else if (align & Qt::AlignVCenter) y = (box.height() - height) / 2;
  qreal left = 0;
  if (align & Qt::AlignRight) left = box.width() - width;
  else if (align & Qt::AlignHCenter) left = (box.width() - width) / 2;
  const bool clips = !QRectF(box).contains(QRectF(box.x() + left, box.y() + y, width, height));
  if (clips) {
    painter.save();
    painter.setClipRect(box, Qt::IntersectClip);
  }
  drawAt(painter, QPointF(box.x() + left, box.y() + y), align);
  if (clips) painter.restore();
}

std::shared_ptr<const ShapedText> shapedText(const MeasureKey& key, const QFont& font, const QPaintDevice* device,
                                             LineRule rule) {
  static QHash<MeasureKey, std::shared_ptr<const ShapedText>> kept[2];
  QHash<MeasureKey, std::shared_ptr<const ShapedText>>& shaped = kept[rule == LineRule::painter ? 0 : 1];
  if (auto found = shaped.constFind(key); found != shaped.cend()) return found.value();

  auto out = std::make_shared<ShapedText>();
  QString text = key.text;
  text.replace(QLatin1Char('\n'), QChar::LineSeparator);
  QTextLayout& layout = out->layout;
  layout.setText(text);
  layout.setFont(QFont(font, device));
  QTextOption option;
  option.setTextDirection(static_cast<Qt::LayoutDirection>((key.flags >> 24) & 0x3));
  const bool wraps = key.width >= 0;
  if (rule == LineRule::stacked) option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  else if (!wraps) option.setFlags(QTextOption::IncludeTrailingSpaces);
  layout.setTextOption(option);
  layout.setCacheEnabled(true);
  const qreal leading = rule == LineRule::painter ? QFontMetricsF(layout.font()).leading() : 0;
  const qreal lineWidth = wraps ? key.width : qreal(1 << 24);
  qreal height = -leading;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(lineWidth);
    if (rule == LineRule::painter) {
      height = std::ceil(height + leading);
      line.setPosition(QPointF(0, height));
      height += line.ascent() + line.descent();
    } else {
      line.setPosition(QPointF(0, height));
      height += line.height();
    }
    out->width = std::max(out->width, line.naturalTextWidth());
  }
  layout.endLayout();
  out->height = std::max<qreal>(height, 0);
  out->room = std::ceil(QFontMetricsF(layout.font()).height());

  if (shaped.size() >= kMemoLimit) shaped.clear();
  shaped.insert(key, out);
  return out;
}

std::shared_ptr<const ShapedText> shapedFor(const QWidget& widget, const QString& text, const QFont& font,
                                            int width, LineRule rule) {
  const MeasureKey key{text, fontKey(font), widget.layoutDirection() << 24, widget.logicalDpiY(), 0, 0, {}, width};
  return shapedText(key, font, &widget, rule);
}

void paintLine(QPainter& painter, const QWidget& widget, const QString& text, const QRect& box, Qt::Alignment align) {
  if (text.isEmpty()) return;
  shapedFor(widget, text, widget.font())->draw(painter, box, align);
}

}  // namespace vora
