/*
 * Builds a sideways-scrolling rail of doors, each a button with a painted scene above a one-line
 * label. The kDoors table drives it: for each entry SuperRail makes a Door, registers the door's
 * retranslate with the owning Screen's rebuild, and links the door to the entry's route through
 * the context. A Door paints its own hover and press fill and its elided label, while its art
 * child ignores the mouse so clicks reach the button.
 */
#include "app/ui/super_rail.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>

#include "app/l10n/shell_texts.h"
#include "app/ui/art/vora_art.h"
#include "app/ui/screen.h"
#include "app/ui/theme.h"

namespace vora {

namespace {

constexpr int kDoorWidth = 96;
constexpr int kArtWidth = 88;
constexpr int kArtHeight = 72;
constexpr int kArtTop = 4;
constexpr int kRailHeight = 118;
constexpr int kSideMargin = 16;

// One row of the rail: the label text, the scene painted above it, and the route a click follows.
struct DoorEntry {
  Text label;
  VoraScene scene;
  Route route;
};

// The rail shows the doors in this order; adding a door means adding an entry here.
const DoorEntry kDoors[] = {
    {shell_text::kDoorCare, VoraScene::care, route::Care{}},
    {shell_text::kDoorLink, VoraScene::fiber, route::Link{}},
    {shell_text::kDoorTravel, VoraScene::bus, route::Travel{}},
    {shell_text::kDoorTrade, VoraScene::market, route::Trade{}},
    {shell_text::kDoorCharter, VoraScene::seal, route::Charter{}},
    {shell_text::kDoorMap, VoraScene::map, route::Map{}},
};

}  // namespace

Door::Door(VoraScene scene, Text label, QWidget* parent) : QAbstractButton(parent), label_(label) {
  // The object name comes from the scene, e.g. "door_" plus sceneName(scene), so doors with
  // different scenes get different names.
  setObjectName(QStringLiteral("door_%1").arg(QLatin1String(sceneName(scene))));
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setAttribute(Qt::WA_Hover);
  setFixedWidth(kDoorWidth);
  art_ = new VoraArt(scene, 12, this);
  // Without this the art would take the clicks and hovers meant for the door under it.
  art_->setAttribute(Qt::WA_TransparentForMouseEvents);
  // Centred: (96 − 88) / 2 = 4 px on each side, with 4 px above.
  art_->setGeometry((kDoorWidth - kArtWidth) / 2, kArtTop, kArtWidth, kArtHeight);
}

void Door::retranslate(const AppLocalizations& l10n) { setText(l10n.text(label_)); }

QSize Door::sizeHint() const {
  // Art top and height, an 8 px gap, one line of text and 4 px below; with a 20 px line this gives
  // 4 + 72 + 8 + 20 + 4 = 108.
  return {kDoorWidth, kArtTop + kArtHeight + 8 + QFontMetrics(font()).height() + 4};
}

void Door::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The rounded fill shows only on an enabled door that is hovered, focused or pressed; a pressed
  // door takes the darker colour.
  if (isEnabled() && (underMouse() || hasFocus() || isDown())) {
    p.setPen(Qt::NoPen);
    p.setBrush(theme::color(isDown() ? theme::kInkPressed : theme::kInkHover));
    p.drawRoundedRect(QRectF(rect()), 14, 14);
  }
  p.setPen(theme::color(isEnabled() ? theme::kInk : theme::kInkDisabled));
  p.setFont(font());
  // The label's box starts 6 px under the art and is inset 4 px on each side.
  const QRect labelBox(4, kArtTop + kArtHeight + 6, width() - 8,
                       height() - (kArtTop + kArtHeight + 6));
  // Eliding keeps a long translation on one line within the 88 px box instead of wrapping.
  const QString shown = QFontMetrics(font()).elidedText(text(), Qt::ElideRight, labelBox.width());
  p.drawText(labelBox, Qt::AlignHCenter | Qt::AlignTop, shown);
}

SuperRail::SuperRail(Screen& owner, QWidget* parent) : SideScroll(parent) {
  setObjectName(QStringLiteral("super_rail"));
  setFixedHeight(kRailHeight);
  auto* strip = new QWidget;
  auto* row = new QHBoxLayout(strip);
  row->setContentsMargins(kSideMargin, 0, kSideMargin, 0);
  row->setSpacing(8);
  for (const DoorEntry& entry : kDoors) {
    auto* door = new Door(entry.scene, entry.label, strip);
    // The label is set only here, so it changes with the language each time the screen rebuilds.
    owner.onRebuild(door, [door](const AppLocalizations& l) { door->retranslate(l); });
    owner.ctx().link(door, entry.route);
    row->addWidget(door, 0, Qt::AlignTop);
    doors_ << door;
  }
  // The stretch packs the doors to the left when the rail is wider than they are.
  row->addStretch(1);
  setWidget(strip);
}

bool Door::event(QEvent* event) { return theme::polishAlone(this, event) || QAbstractButton::event(event); }

}  // namespace vora
