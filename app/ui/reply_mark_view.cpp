/*
 * Shows a one-line reply note for a place with a coloured dot at its left. refresh asks replyMark
 * for the text and the dot colour from the state's reply seconds, hours and locale, and it must be
 * called again when those change. paintEvent draws the dot into the left margin kept for it.
 */
#include "app/ui/reply_mark_view.h"

#include <QPainter>

#include "app/core/vora_state.h"
#include "app/market/reply_stats.h"
#include "app/ui/theme.h"

namespace vora {

namespace {
constexpr int kDot = 10;
constexpr int kGap = 6;
}  // namespace

ReplyMarkView::ReplyMarkView(const VoraState& state, std::string placeId, QWidget* parent)
    : Paragraph(parent), state_(state), placeId_(std::move(placeId)) {
  setObjectName(QStringLiteral("reply_mark"));
  setWordWrap(false);
  theme::makeFaint(this);
  // The dot's room, left of the line.
  setContentsMargins(kDot + kGap, 0, 0, 0);
  refresh();
}

void ReplyMarkView::refresh() {
  const ReplyMark mark =
      replyMark(state_.replySecondsFor(placeId_), state_.hoursFor(placeId_), state_.locale);
  // The dot colour arrives as UTF-8 text and is parsed by QColor.
  dot_ = QColor(QString::fromUtf8(mark.dotColour.data(), static_cast<qsizetype>(mark.dotColour.size())));
  setText(QString::fromStdString(mark.text));
  update();
}

void ReplyMarkView::paintEvent(QPaintEvent* event) {
  Paragraph::paintEvent(event);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(dot_);
  // The dot sits in the reserved margin, vertically centred on the contents rectangle.
  p.drawEllipse(QRect(0, contentsRect().center().y() - kDot / 2, kDot, kDot));
}

}  // namespace vora
