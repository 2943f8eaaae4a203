// A word-wrapped text label that remembers its sizes. A plain wrapped QLabel lays its text out
// again for every width a layout asks about, and for its minimum size at the narrowest width;
// for a long Khmer paragraph each of those is a full shaping of the text.
// (QLabel keeps its size hints only until the next style or geometry change.)
#pragma once

#include <QFont>
#include <QHash>
#include <QLabel>

#include "app/ui/theme.h"

namespace vora {

class Paragraph : public QLabel {
  Q_OBJECT

 public:
  explicit Paragraph(QWidget* parent = nullptr, int pixels = theme::kBodyPixels,
                     QFont::Weight weight = QFont::Normal);

  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  // The preferred and the least width, in average characters.
  static constexpr int kPreferredChars = 80;
  static constexpr int kMinimumChars = 12;

 private:
  // Forgets the sizes when the text or the font changed since they were measured.
  void check() const;

  mutable QString measuredText_;
  mutable QFont measuredFont_;
  mutable QHash<int, int> heights_;
  mutable QSize hint_;
  mutable QSize minimum_;
};

}  // namespace vora
