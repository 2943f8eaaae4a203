#include "app/ui/paragraph.h"

#include <QEvent>

#include <algorithm>

namespace vora {

Paragraph::Paragraph(QWidget* parent) : QLabel(parent) {
  setWordWrap(true);
  forget();
}

void Paragraph::forget() const { heights_.fill({-1, 0}); }

int Paragraph::heightForWidth(int width) const {
  // QLabel::setText is not virtual: a new text is noticed here.
  if (text() != measured_) {
    forget();
    measured_ = text();
  }
  for (const auto& [w, h] : heights_)
    if (w == width) return h;
  const int height = QLabel::heightForWidth(width);
  std::rotate(heights_.rbegin(), heights_.rbegin() + 1, heights_.rend());
  heights_[0] = {width, height};
  return height;
}

void Paragraph::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange ||
      event->type() == QEvent::ContentsRectChange)
    forget();
  QLabel::changeEvent(event);
}

}  // namespace vora
