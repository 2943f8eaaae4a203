// Text measurements, and text shaped for painting, kept for the whole process. Measuring or
// painting text means shaping it (Khmer especially), and a screen opened again shows the same
// texts in the same fonts: what a measurement or a shaping depends on is its key, and a key
// measured or shaped once is not again.
#pragma once

#include <QMargins>
#include <QPainter>
#include <QPixmapCache>
#include <QSize>
#include <QTextLayout>
#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace vora {

// What a measurement depends on, and the width asked for (kHints: the two size hints).
struct MeasureKey {
  static constexpr int kHints = -1;

  QString text;
  QString font;
  int flags;  // alignment, wrapping, layout direction, spacing: whatever else decides the layout
  int dpi;
  int margin;
  int indent;
  QMargins box;
  int width;

  bool operator==(const MeasureKey&) const = default;
};

size_t qHash(const MeasureKey& k, size_t seed = 0);

// A font as a key's part: a short name, the same for equal fonts (fallback families included).
QString fontKey(const QFont& font);

// What was measured under `key`, measured by `measure` the first time.
std::pair<QSize, QSize> remembered(const MeasureKey& key, const std::function<std::pair<QSize, QSize>()>& measure);

// How the lines of a text follow one another. As a painter lays text out for a rectangle: each
// line on a whole pixel, the font's leading between lines, wrapped at words. Or stacked: each
// line as tall as it is, wrapped where a word does not fit.
enum class LineRule { painter, stacked };

struct ShapedText {
  QTextLayout layout;  // its lines placed from 0
  qreal width = 0;     // of the widest line
  qreal height = 0;    // of all lines
  qreal room = 0;      // around the lines in their pictures

  ShapedText() = default;
  ShapedText(const ShapedText&) = delete;
  ShapedText& operator=(const ShapedText&) = delete;
  ~ShapedText();

  // Paints the lines in `box` as a painter aligns text there (left-to-right), in the painter's
  // pen; clipped to the box when they do not fit.
  void draw(QPainter& painter, const QRect& box, Qt::Alignment align) const;
  // Paints the lines with the top left of the widest at `origin`, each line aligned by `align`
  // to the widest, in the painter's pen.
  void drawAt(QPainter& painter, QPointF origin, Qt::Alignment align) const;

 private:
  // The lines painted in a colour at a place within a device pixel, kept in the pixmap cache.
  struct Picture {
    QRgb colour;
    int x64, y64;  // the place, in 64ths of a pixel
    qreal ratio;
    int align;
    QPixmapCache::Key key;
    bool sameLook(const Picture& o) const {
      return colour == o.colour && x64 == o.x64 && y64 == o.y64 && ratio == o.ratio && align == o.align;
    }
  };
  mutable std::vector<Picture> pictures_;
};

// `key.text` in `font` on `device`, in lines by `rule` at `key.width` (not wrapped, when
// negative) in the direction `key.flags` holds from bit 24; shaped the first time.
std::shared_ptr<const ShapedText> shapedText(const MeasureKey& key, const QFont& font, const QPaintDevice* device,
                                             LineRule rule);

// `text` in `font` as `widget` lays text out (its direction and resolution), in lines by `rule` at
// `width` (not wrapped, when negative); shaped the first time.
std::shared_ptr<const ShapedText> shapedFor(const QWidget& widget, const QString& text, const QFont& font,
                                            int width = -1, LineRule rule = LineRule::painter);

// Paints `text` unwrapped in `widget`'s font and direction, aligned in `box` as a painter would,
// in the painter's pen; shaped the first time.
void paintLine(QPainter& painter, const QWidget& widget, const QString& text, const QRect& box, Qt::Alignment align);

}  // namespace vora
