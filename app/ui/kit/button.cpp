#include "app/ui/kit/button.h"

#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>

#include "app/ui/measure_memo.h"
#include "app/ui/theme.h"

namespace vora::kit {

namespace {

// The box of each look, as the style sheet gives it.
struct Box {
  int padX, padY;
  int border;  // when not focused
  int radius;
  int minContentWidth;
  QFont::Weight weight;
};

constexpr int kMinContentHeight = 22;
constexpr int kFocusBorder = 2;

Box boxOf(Button::Look look) {
  switch (look) {
    case Button::Look::text:
      return {12, 6, 0, 18, 36, QFont::DemiBold};
    case Button::Look::outline:
      return {22, 9, 1, 20, 0, QFont::Medium};
    case Button::Look::filled:
    case Button::Look::accept:
      break;
  }
  return {22, 9, 0, 20, 0, QFont::DemiBold};
}

struct Colours {
  QRgb fill;
  QRgb text;
};

// What each look shows in each state, as the style sheet's rules decide it between them.
Colours coloursOf(Button::Look look, bool enabled, bool down, bool hovered, bool focused) {
  using namespace theme;
  switch (look) {
    case Button::Look::text:
      if (!enabled) return {0, kInkDisabled};
      if (focused) return {kPrimaryTintFocus, kPrimary};
      return {down ? kPrimaryTintPressed : hovered ? kPrimaryTintHover : 0u, kPrimary};
    case Button::Look::outline:
      if (!enabled) return {kCardFaded, kInkDisabled};
      return {down ? kInkPressed : hovered ? kInkHover : kCard, kInk};
    case Button::Look::accept:
      // The accept rule comes after the disabled one, so a disabled accept button keeps its colours.
      return {down || hovered ? kSuccessPressed : kSuccess, kOnPrimary};
    case Button::Look::filled:
      break;
  }
  if (!enabled) return {kInkDisabledFill, kInkDisabled};
  return {down ? kPrimaryPressed : hovered ? kPrimaryHover : kPrimary, kOnPrimary};
}

}  // namespace

Button::Button(Look look, QWidget* parent) : QAbstractButton(parent), look_(look) {
  setSizePolicy(QSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed, QSizePolicy::PushButton));
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_Hover);
  QFont f = font();
  f.setWeight(boxOf(look).weight);
  setFont(f);
}

QSize Button::sizeHint() const {
  ensurePolished();
  const Box box = boxOf(look_);
  // The text as a push button measures it (an empty one as four X's).
  const QString shown = text().isEmpty() ? QStringLiteral("XXXX") : text();
  const MeasureKey key{shown, fontKey(font()), Qt::TextShowMnemonic, logicalDpiY(), 0, 0, {}, MeasureKey::kHints};
  const QSize content =
      remembered(key, [&] { return std::pair(fontMetrics().size(Qt::TextShowMnemonic, shown), QSize()); }).first;
  return QSize(std::max(content.width(), box.minContentWidth) + 2 * (box.padX + box.border),
               std::max(content.height(), kMinContentHeight) + 2 * (box.padY + box.border));
}

void Button::paintEvent(QPaintEvent*) {
  const Box box = boxOf(look_);
  const bool focused = hasFocus();
  const Colours c = coloursOf(look_, isEnabled(), isDown() || isChecked(), underMouse(), focused);
  // Its box, as a picture kept for the look's colours, line and size: an antialiased rounded
  // fill and line are drawn anew each time otherwise.
  const int border = focused && look_ != Look::text ? kFocusBorder : box.border;
  const auto paintBox = [&](QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF outer = QRectF(rect());
    if (qAlpha(c.fill) > 0) {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor::fromRgba(c.fill));
      p.drawRoundedRect(outer, box.radius, box.radius);
    }
    // Outlined buttons have their line; any but a text button gets a wider one with the focus.
    if (border > 0) {
      const qreal half = border / 2.0;
      p.setPen(QPen(QColor::fromRgba(theme::kInkLine), border));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(outer.adjusted(half, half, -half, -half), box.radius - half, box.radius - half);
    }
  };
  QPainter painter(this);
  if (qAlpha(c.fill) > 0 || border > 0) {
    const QString key =
        QStringLiteral("vora_button_%1_%2_%3").arg(c.fill, 8, 16, QLatin1Char('0')).arg(border).arg(box.radius);
    painter.drawPixmap(0, 0, theme::keptPicture(key, *this, paintBox));
  }

  const QRect content = rect().adjusted(box.padX + border, box.padY + border, -box.padX - border, -box.padY - border);
  painter.setPen(QColor::fromRgba(c.text));
  const QString shown = text();
  if (shown.contains(QLatin1Char('&'))) {
    painter.drawText(content, Qt::AlignCenter | Qt::TextShowMnemonic, shown);
    return;
  }
  paintLine(painter, *this, shown, content, Qt::AlignCenter);
}

void Button::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  update();
}

void Button::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  update();
}

void Button::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && event->modifiers() == Qt::NoModifier && qobject_cast<QDialog*>(window())) {
    click();
    return;
  }
  QAbstractButton::keyPressEvent(event);
}

void Button::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) updateGeometry();
  QAbstractButton::changeEvent(event);
}

bool Button::event(QEvent* event) { return theme::polishAlone(this, event) || QAbstractButton::event(event); }

}  // namespace vora::kit
