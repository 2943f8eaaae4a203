#include "app/ui/service_row.h"

#include <QHBoxLayout>
#include <QPainter>

#include <optional>

#include "app/l10n/shell_texts.h"
#include "app/ui/screen.h"
#include "app/ui/theme.h"

namespace vora {

namespace {

constexpr int kChipRadius = 14;
constexpr int kPadAcross = 16;
constexpr int kPadDown = 12;

struct ChipEntry {
  Text label;
  const char* id;            // control id, nullptr for none
  std::optional<Route> route;  // nothing for the selected chip
};

const ChipEntry kChips[] = {
    {shell_text::kPhone, "service_phone", route::Phone{}},
    {shell_text::kFood, nullptr, std::nullopt},
    {shell_text::kMotorcycle, "service_moto", route::Booking{BookKind::ride, "motorcycle"}},
    {shell_text::kRides, nullptr, route::Booking{BookKind::ride, ""}},
    {shell_text::kRent, nullptr, route::Booking{BookKind::rent, ""}},
    {shell_text::kForSale, "service_sale", route::Sale{}},
    {shell_text::kSendAnything, nullptr, route::Booking{BookKind::send, ""}},
    {shell_text::kMobileNet, "service_link", route::Link{}},
    {shell_text::kBusAir, "service_travel", route::Travel{}},
    {shell_text::kAnywhere, "service_trade", route::Trade{}},
    {shell_text::kKhmerApp, "service_charter", route::Charter{}},
    {shell_text::kMap, "service_map", route::Map{}},
};

}  // namespace

ServiceChip::ServiceChip(QWidget* parent) : QAbstractButton(parent) {
  setFont(theme::appFont(theme::kBodyPixels, QFont::DemiBold));
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setAttribute(Qt::WA_Hover);
  fill_ = fillFor(false);
  fade_.setDuration(200);
  connect(&fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    fill_ = v.value<QColor>();
    update();
  });
}

QColor ServiceChip::fillFor(bool selected) const {
  return theme::color(selected ? theme::kPrimary : theme::kCard);
}

void ServiceChip::setSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  fade_.stop();
  if (!isVisible()) {
    fill_ = fillFor(selected);
    update();
    return;
  }
  fade_.setStartValue(fill_);
  fade_.setEndValue(fillFor(selected));
  fade_.start();
  update();
}

QSize ServiceChip::sizeHint() const {
  const QFontMetrics fm(font());
  return {fm.horizontalAdvance(text()) + 2 * kPadAcross, fm.height() + 2 * kPadDown};
}

void ServiceChip::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) updateGeometry();
  QAbstractButton::changeEvent(event);
}

void ServiceChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QColor fill = fill_;
  if (!selected_ && isEnabled() && (underMouse() || isDown())) {
    fill = isDown() ? QColor(0xEF, 0xE8, 0xDE) : QColor(0xF8, 0xF4, 0xEE);
  }
  p.setPen(selected_ ? QPen(Qt::NoPen) : QPen(theme::color(theme::kCardBorder), 1));
  if (hasFocus()) p.setPen(QPen(theme::color(theme::kPrimary), 1.5));
  p.setBrush(fill);
  p.drawRoundedRect(box, kChipRadius, kChipRadius);
  QColor ink = theme::color(selected_ ? theme::kOnPrimary : theme::kInk);
  if (!isEnabled()) ink.setAlphaF(0.6f);
  p.setPen(ink);
  p.setFont(font());
  p.drawText(rect(), Qt::AlignCenter, text());
}

ServiceRow::ServiceRow(Screen& owner, QWidget* parent) : SideScroll(parent) {
  setObjectName(QStringLiteral("service_row"));
  auto* strip = new QWidget;
  auto* row = new QHBoxLayout(strip);
  row->setContentsMargins(16, 2, 16, 8);
  row->setSpacing(8);
  for (const ChipEntry& entry : kChips) {
    auto* chip = new ServiceChip(strip);
    if (entry.id) chip->setObjectName(QString::fromLatin1(entry.id));
    owner.bindText(chip, entry.label);
    if (entry.route) {
      owner.ctx().link(chip, *entry.route);
    } else {
      chip->setSelected(true);
      chip->setCursor(Qt::ArrowCursor);
    }
    row->addWidget(chip);
    chips_ << chip;
  }
  row->addStretch(1);
  setWidget(strip);
  setFixedHeight(strip->sizeHint().height() + 8);
}

}  // namespace vora
