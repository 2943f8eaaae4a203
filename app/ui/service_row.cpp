/*
 * Builds the home screen's sideways row of chips from a fixed table. Each entry gives a chip its
 * text, an optional object name, and the route it opens. The entry with no route is drawn selected
 * and keeps the arrow cursor, since it stands for the screen already shown. Chip texts are bound
 * through the owning screen, so they follow language changes.
 */
#include "app/ui/service_row.h"

#include <QHBoxLayout>

#include <optional>

#include "app/l10n/shell_texts.h"
#include "app/ui/screen.h"
#include "app/ui/theme.h"

namespace vora {

namespace {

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

ServiceRow::ServiceRow(Screen& owner, QWidget* parent) : SideScroll(parent) {
  setObjectName(QStringLiteral("service_row"));
  auto* strip = new QWidget;
  auto* row = new QHBoxLayout(strip);
  row->setContentsMargins(16, 2, 16, 8);
  row->setSpacing(8);
  for (const ChipEntry& entry : kChips) {
    auto* chip = new Chip(strip);
    if (entry.id) chip->setObjectName(QString::fromLatin1(entry.id));
    owner.bindText(chip, entry.label);
    if (entry.route) {
      // link leaves the chip disabled when no screen serves its route.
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
  // The height is fixed at the strip's size hint plus 8 pixels, so the row does not grow
  // vertically.
  setFixedHeight(strip->sizeHint().height() + 8);
}

}  // namespace vora
