// Text measurements, and text shaped for painting, kept for the whole process. Measuring or
// painting text means shaping it (Khmer especially), and a screen opened again shows the same
// texts in the same fonts: what a measurement or a shaping depends on is its key, and a key
// measured or shaped once is not again.
#pragma once

#include <QMargins>
#include <QSize>
#include <QTextLayout>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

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

// What was measured under `key`, measured by `measure` the first time.
std::pair<QSize, QSize> remembered(const MeasureKey& key, const std::function<std::pair<QSize, QSize>()>& measure);

// Left-to-right text laid out in lines as a painter lays out text for a rectangle: each line
// starts on a whole pixel, the font's leading between lines.
struct ShapedText {
  QTextLayout layout;
  qreal width = 0;   // of the widest line
  qreal height = 0;  // of all lines
};

// `key.text` in `font` on `device`, wrapped at words to `key.width` (or not wrapped, when
// negative); shaped the first time.
std::shared_ptr<const ShapedText> shapedText(const MeasureKey& key, const QFont& font, const QPaintDevice* device);

}  // namespace vora
