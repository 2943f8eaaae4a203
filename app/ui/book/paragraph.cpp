#include "app/ui/book/paragraph.h"

namespace vora {

Paragraph::Paragraph(QWidget* parent, int pixels, QFont::Weight weight) : QLabel(parent) {
  setWordWrap(true);
  setFont(theme::appFont(pixels, weight));
}

void Paragraph::check() const {
  if (text() == measuredText_ && font() == measuredFont_) return;
  measuredText_ = text();
  measuredFont_ = font();
  heights_.clear();
  hint_ = QSize();
  minimum_ = QSize();
}

int Paragraph::heightForWidth(int width) const {
  check();
  auto it = heights_.constFind(width);
  if (it != heights_.constEnd()) return *it;
  const int height = QLabel::heightForWidth(width);
  heights_.insert(width, height);
  return height;
}

// QLabel tries its text at up to five widths for these two (to find a pleasing shape for a short
// label and the longest word); a paragraph in a column only needs one.
QSize Paragraph::sizeHint() const {
  check();
  if (!hint_.isValid()) {
    const QMargins m = contentsMargins();
    const int width = fontMetrics().averageCharWidth() * kPreferredChars + m.left() + m.right();
    hint_ = QSize(width, heightForWidth(width));
  }
  return hint_;
}

QSize Paragraph::minimumSizeHint() const {
  check();
  if (!minimum_.isValid()) {
    const QMargins m = contentsMargins();
    minimum_ = QSize(fontMetrics().averageCharWidth() * kMinimumChars + m.left() + m.right(),
                     fontMetrics().lineSpacing() + m.top() + m.bottom());
  }
  return minimum_;
}

}  // namespace vora
