/*
 * Puts QLabel's sizing and painting behind the process-wide memo. sizeHint, minimumSizeHint and
 * heightForWidth look up remembered() under the key keyFor builds, and ask QLabel only the first
 * time a key is seen. paintEvent draws the ShapedText that shapedText() keeps instead of running
 * QLabel's own painting. The memo is used only when measuresPlainly holds (for painting,
 * paintsPlainly); otherwise QLabel does the work unchanged. The font's short name is cached in
 * fontKey_ and dropped on font or style changes.
 */
#include "app/ui/paragraph.h"

#include <QEvent>
#include <QFont>
#include <QPainter>
#include <QStyleOption>

#include <algorithm>
#include <memory>
#include <utility>

#include "app/ui/measure_memo.h"
#include "app/ui/theme.h"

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
  // Looking up fontKey hashes the whole font, so the name is cached per label; changeEvent clears
  // it when the font may have changed.
  if (fontKey_.isEmpty()) fontKey_ = fontKey(font());
  // The alignment and the wrap flag fill the low bits, and the layout direction starts at bit 24,
  // where shapedText reads it back with (flags >> 24) & 0x3.
  const int flags = static_cast<int>(alignment()) | (wordWrap() ? Qt::TextWordWrap : 0) | (layoutDirection() << 24);
  return MeasureKey{text(), fontKey_, flags, logicalDpiY(), margin(), indent(), contentsMargins(), width};
}

std::pair<QSize, QSize> Paragraph::hints() const {
  ensurePolished();
  if (!measuresPlainly()) return {QLabel::sizeHint(), QLabel::minimumSizeHint()};
  // The width kHints (-1) marks the entry for the pair of size hints, apart from any
  // heightForWidth entry, whose width is 0 or more.
  return remembered(keyFor(kHints), [this] { return std::pair(QLabel::sizeHint(), QLabel::minimumSizeHint()); });
}

QSize Paragraph::sizeHint() const { return hints().first; }

QSize Paragraph::minimumSizeHint() const { return hints().second; }

int Paragraph::heightForWidth(int width) const {
  // Without word wrap the height does not depend on the width, so QLabel answers directly.
  if (!wordWrap() || !measuresPlainly()) return QLabel::heightForWidth(width);
  // Only the height is needed: it is stored as the first size's height, with an empty second size.
  return remembered(keyFor(width), [&] {
           return std::pair(QSize(width, QLabel::heightForWidth(width)), QSize());
         }).first.height();
}

bool Paragraph::paintsPlainly() const {
  const QString& shown = text();
  return !shown.isEmpty() && measuresPlainly() && isEnabled() && buddy() == nullptr &&
         layoutDirection() == Qt::LeftToRight && !shown.isRightToLeft() && !shown.contains(QLatin1Char('\t')) &&
         (indent() > 0 || (indent() < 0 && frameWidth() == 0));
}

void Paragraph::paintEvent(QPaintEvent* event) {
  if (!paintsPlainly()) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter painter(this);
  drawFrame(&painter);
  // Where a label lays its text out: inside the margin, and the indent on the aligned sides.
  QRect r = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
  const Qt::Alignment align = alignment();
  if (const int m = indent(); m > 0) {
    if (align & Qt::AlignLeft) r.setLeft(r.left() + m);
    if (align & Qt::AlignRight) r.setRight(r.right() - m);
    if (align & Qt::AlignTop) r.setTop(r.top() + m);
    if (align & Qt::AlignBottom) r.setBottom(r.bottom() - m);
  }
  // When wrapping, the key's width is the text rectangle's width, clamped at 0 (300 px wraps lines
  // at 300); -1 tells shapedText not to wrap.
  const MeasureKey key = keyFor(wordWrap() ? std::max(0, r.width()) : -1);
  const std::shared_ptr<const ShapedText> shaped = shapedText(key, font(), this, LineRule::painter);

  QStyleOption option;
  option.initFrom(this);
  // The pen takes the palette's brush for the label's foreground role and keeps the painter's pen
  // width.
  painter.setPen(QPen(option.palette.brush(foregroundRole()), painter.pen().widthF()));
  shaped->draw(painter, r, align);
}

void Paragraph::setSelectableOnPress() {
  selectableOnPress_ = true;
  setCursor(Qt::IBeamCursor);
}

void Paragraph::mousePressEvent(QMouseEvent* event) {
  // Turned on before QLabel handles the press, so the same press already starts a selection.
  if (selectableOnPress_ && !(textInteractionFlags() & Qt::TextSelectableByMouse))
    setTextInteractionFlags(textInteractionFlags() | Qt::TextSelectableByMouse);
  QLabel::mousePressEvent(event);
}

void Paragraph::changeEvent(QEvent* event) {
  // Cleared so the next keyFor names the font as it is now.
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) fontKey_.clear();
  QLabel::changeEvent(event);
}

// When polishAlone takes the event, QLabel does not see it.
bool Paragraph::event(QEvent* event) { return theme::polishAlone(this, event) || QLabel::event(event); }

}  // namespace vora
