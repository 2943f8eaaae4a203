/*
 * Paints a clickable row for a person to call entirely by hand: a round badge holding an icon, a
 * title over an elided detail line, and a call glyph on the right. The enabled state is set once
 * from callable and drives everything else: the cursor, the hover ground, the faded colours, and
 * whether the call glyph is drawn and room is kept for it.
 */
#include "app/ui/phone/phone_row.h"

#include <QPainter>
#include <QPainterPath>

#include "app/ui/theme.h"

namespace vora {

namespace {
constexpr int kHeight = 60;
constexpr int kBadge = 36;
}  // namespace

PhoneRow::PhoneRow(Icon icon, QString title, QString detail, bool callable, QWidget* parent)
    : QAbstractButton(parent), icon_(icon), title_(std::move(title)), detail_(std::move(detail)) {
  setEnabled(callable);
  setCursor(callable ? Qt::PointingHandCursor : Qt::ArrowCursor);
  setAccessibleName(title_);
  setAttribute(Qt::WA_Hover);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize PhoneRow::sizeHint() const { return {320, kHeight}; }

void PhoneRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRect r = rect();
  // Hover, press or focus draw a rounded ground, but only on enabled rows. The half-pixel inset
  // keeps the antialiased edge inside the widget.
  if (isEnabled() && (underMouse() || isDown() || hasFocus())) {
    QPainterPath bg;
    bg.addRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.fillPath(bg, theme::color(isDown() ? theme::kInkPressed : theme::kInkHover));
  }
  // Disabled rows fade the badge and its icon to 45 percent.
  const double alpha = isEnabled() ? 1.0 : 0.45;

  const QRect badge(8, (r.height() - kBadge) / 2, kBadge, kBadge);
  QColor badgeFill = theme::color(theme::kSecondary);
  // The badge fill's opacity is 0.16 × 1.0 + 0.04 = 0.20 when enabled and 0.16 × 0.45 + 0.04 =
  // 0.112 when disabled.
  badgeFill.setAlphaF(0.16 * alpha + 0.04);
  p.setPen(Qt::NoPen);
  p.setBrush(badgeFill);
  p.drawEllipse(badge);
  QColor gold = theme::color(theme::kSecondary);
  gold.setAlphaF(alpha);
  p.setPen(gold);
  p.setFont(iconFont(theme::kSmallIconPixels));
  p.drawText(badge, Qt::AlignCenter, glyph(icon_));

  const int textLeft = badge.right() + 12;
  // Enabled rows keep 48 pixels on the right for the call glyph, which is drawn from width − 44;
  // disabled rows keep only 12.
  const int textRight = r.width() - (isEnabled() ? 48 : 12);
  const QColor titleColour = theme::color(isEnabled() ? theme::kInk : theme::kInkDisabled);
  QFont titleFont = theme::appFont(theme::kBodyPixels, QFont::DemiBold);
  QFont detailFont = theme::appFont(theme::kCaptionPixels);
  const QFontMetrics tm(titleFont), dm(detailFont);
  const int block = tm.height() + dm.height();
  // Title and detail are centred together as one block. For example, line heights of 20 and 16 in
  // a 60-pixel row give top = (60 − 36) / 2 = 12.
  const int top = (r.height() - block) / 2;
  p.setFont(titleFont);
  p.setPen(titleColour);
  p.drawText(QRect(textLeft, top, textRight - textLeft, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
             tm.elidedText(title_, Qt::ElideRight, textRight - textLeft));
  const QColor detailColour = theme::color(isEnabled() ? theme::kInkFaint : theme::kInkDisabled);
  p.setFont(detailFont);
  p.setPen(detailColour);
  p.drawText(QRect(textLeft, top + tm.height(), textRight - textLeft, dm.height()),
             Qt::AlignLeft | Qt::AlignVCenter,
             dm.elidedText(detail_, Qt::ElideRight, textRight - textLeft));

  if (isEnabled()) {
    p.setPen(theme::color(theme::kPrimary));
    p.setFont(iconFont(theme::kRowIconPixels));
    p.drawText(QRect(r.width() - 44, 0, 32, r.height()), Qt::AlignCenter, glyph(Icon::call));
  }
}

bool PhoneRow::event(QEvent* event) { return theme::polishAlone(this, event) || QAbstractButton::event(event); }

}  // namespace vora
