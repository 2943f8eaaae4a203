// Text measurements kept for the whole process. Measuring text means shaping it (Khmer
// especially), and a screen opened again shows the same texts in the same fonts: what a
// measurement depends on is its key, and a key measured once is not measured again.
#pragma once

#include <QMargins>
#include <QSize>
#include <QString>

#include <functional>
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

}  // namespace vora
