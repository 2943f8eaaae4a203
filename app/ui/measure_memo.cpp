#include "app/ui/measure_memo.h"

#include <QFontMetricsF>
#include <QHash>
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
  // Describing a font takes longer than looking it up; screens use a handful of fonts.
  static QHash<QFont, QString> keys;
  if (auto found = keys.constFind(font); found != keys.cend()) return found.value();
  QString key = font.toString() + QLatin1Char('|') + font.families().join(QLatin1Char(','));
  if (keys.size() >= kMemoLimit) keys.clear();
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
  for (int i = 0; i < layout.lineCount(); ++i) {
    const QTextLine line = layout.lineAt(i);
    qreal x = 0;
    if (align & Qt::AlignRight) x = box.width() - line.horizontalAdvance();
    else if (align & Qt::AlignHCenter) x = (box.width() - line.horizontalAdvance()) / 2;
    line.draw(&painter, QPointF(box.x() + x, box.y() + y));
  }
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

  if (shaped.size() >= kMemoLimit) shaped.clear();
  shaped.insert(key, out);
  return out;
}

void paintLine(QPainter& painter, const QWidget& widget, const QString& text, const QRect& box, Qt::Alignment align) {
  if (text.isEmpty()) return;
  const MeasureKey key{text, fontKey(widget.font()), widget.layoutDirection() << 24, widget.logicalDpiY(), 0, 0, {}, -1};
  shapedText(key, widget.font(), &widget, LineRule::painter)->draw(painter, box, align);
}

}  // namespace vora
