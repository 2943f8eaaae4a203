#include "app/ui/paragraph.h"

#include <QEvent>
#include <QFont>

#include <utility>

#include "app/ui/measure_memo.h"

namespace vora {

namespace {

constexpr int kHints = MeasureKey::kHints;

}  // namespace

Paragraph::Paragraph(QWidget* parent) : QLabel(parent) { setWordWrap(true); }

bool Paragraph::measuresPlainly() const {
  // Rich text and selectable text are laid out by a text document, with more inputs than the key.
  constexpr Qt::TextInteractionFlags kDocument =
      Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable;
  return !(textInteractionFlags() & kDocument) &&
         (textFormat() == Qt::PlainText || (textFormat() == Qt::AutoText && !Qt::mightBeRichText(text())));
}

MeasureKey Paragraph::keyFor(int width) const {
  if (fontKey_.isEmpty()) fontKey_ = font().toString() + QLatin1Char('|') + font().families().join(QLatin1Char(','));
  const int flags = static_cast<int>(alignment()) | (wordWrap() ? Qt::TextWordWrap : 0) | (layoutDirection() << 24);
  return MeasureKey{text(), fontKey_, flags, logicalDpiY(), margin(), indent(), contentsMargins(), width};
}

std::pair<QSize, QSize> Paragraph::hints() const {
  ensurePolished();
  if (!measuresPlainly()) return {QLabel::sizeHint(), QLabel::minimumSizeHint()};
  return remembered(keyFor(kHints), [this] { return std::pair(QLabel::sizeHint(), QLabel::minimumSizeHint()); });
}

QSize Paragraph::sizeHint() const { return hints().first; }

QSize Paragraph::minimumSizeHint() const { return hints().second; }

int Paragraph::heightForWidth(int width) const {
  if (!wordWrap() || !measuresPlainly()) return QLabel::heightForWidth(width);
  return remembered(keyFor(width), [&] {
           return std::pair(QSize(width, QLabel::heightForWidth(width)), QSize());
         }).first.height();
}

void Paragraph::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) fontKey_.clear();
  QLabel::changeEvent(event);
}

}  // namespace vora
