/*
 * Chip is a button that draws a rounded, outlined fill with its text centred, and measures that
 * text once per text and font through remembered(). Selecting it fades the fill between the card
 * and primary colours: a QVariantAnimation writes each passing colour into fill_ and repaints.
 * Outside a fade, each paint shows a picture kept by theme::keptPicture under a key of colours,
 * outline width, font and text. ChoiceChips wraps chips in a FlowLayout, reports a clicked chip's
 * index through onChoose_, and leaves the selected one to the owner's select().
 */
#include "app/ui/kit/chips.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

#include "app/ui/kit/flow_layout.h"
#include "app/ui/measure_memo.h"
#include "app/ui/theme.h"

namespace vora {

namespace {

constexpr int kChipRadius = 14;
// A chip is its text's advance plus 32 px wide and its font's height plus 24 px tall.
constexpr int kPadAcross = 16;
constexpr int kPadDown = 12;
// Marks a chip's measurement among the others kept.
constexpr int kChipMeasure = 1 << 28;

}  // namespace

Chip::Chip(QWidget* parent) : QAbstractButton(parent) {
  setFont(theme::appFont(theme::kBodyPixels, QFont::DemiBold));
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setAttribute(Qt::WA_Hover);
  // The fill starts at the unselected colour, which the first fade then starts from.
  fill_ = fillFor(false);
  fade_.setDuration(200);
  connect(&fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    fill_ = v.value<QColor>();
    update();
  });
}

QColor Chip::fillFor(bool selected) const {
  return theme::color(selected ? theme::kPrimary : theme::kCard);
}

void Chip::setSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  fade_.stop();
  // A hidden chip takes its new colour at once, since no frame would show a fade.
  if (!isVisible()) {
    fill_ = fillFor(selected);
    update();
    return;
  }
  // The start is fill_ as it stands, perhaps partway through a fade just stopped, so reversing a
  // choice mid-fade does not jump.
  fade_.setStartValue(fill_);
  fade_.setEndValue(fillFor(selected));
  fade_.start();
  update();
}

QSize Chip::sizeHint() const {
  const MeasureKey key{text(), fontKey(font()), kChipMeasure, logicalDpiY(), 0, 0, {}, MeasureKey::kHints};
  return remembered(key, [this] {
           const QFontMetrics fm(font());
           return std::pair(QSize(fm.horizontalAdvance(text()) + 2 * kPadAcross, fm.height() + 2 * kPadDown), QSize());
         }).first;
}

void Chip::changeEvent(QEvent* event) {
  // A new font changes the measure, and updateGeometry has layouts ask for the size hint again.
  if (event->type() == QEvent::FontChange) updateGeometry();
  QAbstractButton::changeEvent(event);
}

void Chip::paintEvent(QPaintEvent*) {
  QColor fill = fill_;
  // Hover and press tints show only on an unselected, enabled chip; a selected chip keeps fill_.
  if (!selected_ && isEnabled() && (underMouse() || isDown())) {
    fill = theme::color(isDown() ? theme::kChipPressed : theme::kChip);
  }
  QPen outline = selected_ ? QPen(Qt::NoPen) : QPen(theme::color(theme::kCardBorder), 1);
  // Focus replaces either outline, even the selected chip's lack of one.
  if (hasFocus()) outline = QPen(theme::color(theme::kPrimary), 1.5);
  const QColor ink = theme::color(selected_ ? theme::kOnPrimary : isEnabled() ? theme::kInk : theme::kInkDisabled);
  auto paintChip = [&](QPainter& p) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(outline);
    p.setBrush(fill);
    // The half-pixel inset keeps a 1 px pen's stroke inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kChipRadius, kChipRadius);
    p.restore();
    p.setPen(ink);
    paintLine(p, *this, text(), rect(), Qt::AlignCenter);
  };

  QPainter p(this);
  // An antialiased outline costs more to draw than anything else on a chip, and chips of a size,
  // look and text recur: each is drawn once and kept. A fade draws its passing colours.
  if (fade_.state() == QAbstractAnimation::Running) {
    paintChip(p);
    return;
  }
  // Built by appending: formatting with arg() costs as much as the rest of finding the picture.
  QString key = QStringLiteral("vora_chip|");
  // A chip without an outline puts 0 in the key, as that pen's colour is never drawn.
  for (const QRgb colour : {fill.rgba(), outline.style() == Qt::NoPen ? 0u : outline.color().rgba(), ink.rgba()}) {
    key += QString::number(colour, 16);
    key += QLatin1Char('|');
  }
  key += QString::number(outline.widthF());
  key += QLatin1Char('|');
  key += fontKey(font());
  key += QLatin1Char('|');
  key += text();
  p.drawPixmap(0, 0, theme::keptPicture(key, *this, paintChip));
}

ChoiceChips::ChoiceChips(std::function<void(int)> onChoose, QWidget* parent)
    : QWidget(parent), onChoose_(std::move(onChoose)) {
  row_ = new FlowLayout(this, 8);
}

Chip* ChoiceChips::add(const QString& objectName) {
  auto* chip = new Chip(this);
  chip->setObjectName(objectName);
  // add() only appends, so each chip's index is its place in chips_.
  const int index = static_cast<int>(chips_.size());
  connect(chip, &Chip::clicked, this, [this, index] {
    // With no onChoose_, a click does nothing.
    if (onChoose_) onChoose_(index);
  });
  row_->addWidget(chip);
  chips_.push_back(chip);
  return chip;
}

void ChoiceChips::select(int index) {
  // Every chip is set, so an index out of range, such as -1, leaves none selected.
  for (size_t i = 0; i < chips_.size(); ++i) chips_[i]->setSelected(static_cast<int>(i) == index);
}

// theme::polishAlone sees each event first; when it answers true, the base class does not get it.
bool Chip::event(QEvent* event) { return theme::polishAlone(this, event) || QAbstractButton::event(event); }

bool ChoiceChips::event(QEvent* event) { return theme::polishAlone(this, event) || QWidget::event(event); }

}  // namespace vora
