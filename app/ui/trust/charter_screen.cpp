/*
 * Builds the charter page and the banner that leads to it. CharterScreen stacks a seal, a heading
 * and a lead line, then one card for each entry of clearances(), showing its ministry and note in
 * Khmer or English. CharterBanner is a pressable card placed on another screen. It binds its texts
 * through the owning Screen and opens route::Charter through that owner's context on a left click
 * released inside it or on Return, Enter or Space. addTrustScreens registers that route so it
 * yields a CharterScreen parented to the navigator.
 */
#include "app/ui/trust/charter_screen.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "app/directory/directory.h"
#include "app/ui/art/vora_art.h"
#include "app/ui/icons.h"
#include "app/ui/kit/cards.h"
#include "app/ui/kit/pressable.h"
#include "app/ui/navigator.h"
#include "app/ui/routes.h"
#include "app/ui/theme.h"
#include "app/ui/trust/trust_texts.h"

namespace vora {

namespace t = trust_text;

namespace {

constexpr int kSealSide = 120;
constexpr int kBannerSealSide = 64;

// The green "Cleared" mark shared by the clearance cards and the banner.
QLabel* clearedMark(QWidget* parent) {
  QLabel* label = theme::textLabel(parent, theme::kSmallPixels, QFont::DemiBold);
  theme::setTextColour(label, theme::kSuccess);
  return label;
}

}  // namespace

CharterScreen::CharterScreen(AppContext& ctx, QWidget* parent) : Page(ctx, t::kKhmerSuperapp, parent) {
  setObjectName(QStringLiteral("charter_screen"));
  watch({});
  auto* seal = new VoraArt(VoraScene::seal, theme::kCardRadius, this);
  seal->setObjectName(QStringLiteral("charter_seal"));
  seal->setFixedSize(kSealSide, kSealSide);
  addItem(seal);
  // A fixed-size seal would otherwise sit at the left of the page's list layout.
  list()->setAlignment(seal, Qt::AlignHCenter);

  QLabel* heading = theme::textLabel(this, theme::kHeadlinePixels, QFont::Bold);
  heading->setObjectName(QStringLiteral("charter_heading"));
  heading->setAlignment(Qt::AlignHCenter);
  bindText(heading, t::kCleared);
  addItem(heading);
  QLabel* lead = theme::makeFaint(theme::textLabel(this));
  lead->setWordWrap(true);
  lead->setAlignment(Qt::AlignHCenter);
  bindText(lead, t::kCharterLine);
  addItem(lead);

  // One card for each clearance, named "clearance_" plus its id, so each card can be found by
  // name.
  for (const Clearance& c : clearances()) {
    QWidget* card = kit::card(this);
    card->setObjectName(QStringLiteral("clearance_") + QString::fromStdString(c.id));
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* icon = new QLabel(glyph(Icon::verified), card);
    icon->setFont(iconFont(theme::kRowIconPixels));
    theme::setTextColour(icon, theme::kSuccess);
    auto* words = new QVBoxLayout;
    words->setSpacing(2);
    QLabel* ministry = theme::textLabel(card, theme::kBodyPixels, QFont::DemiBold);
    ministry->setWordWrap(true);
    QLabel* note = theme::makeFaint(theme::textLabel(card, theme::kSmallPixels));
    note->setWordWrap(true);
    // The captured `c` is a reference, so the element clearances() yields must outlive the card.
    // The texts are picked again on each rebuild, so they follow a language change.
    onRebuild(card, [ministry, note, &c](const AppLocalizations& l) {
      ministry->setText(QString::fromStdString(l.khmer() ? c.ministryKm : c.ministry));
      note->setText(QString::fromStdString(l.khmer() ? c.noteKm : c.note));
    });
    words->addWidget(ministry);
    words->addWidget(note);
    QLabel* cleared = clearedMark(card);
    bindText(cleared, t::kCleared);
    // The icon is held to the top so it stays beside the first line when the ministry wraps. The
    // words column takes the spare width (stretch 1), and the mark stays vertically centred.
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addLayout(words, 1);
    row->addWidget(cleared, 0, Qt::AlignVCenter);
    kit::cardLayout(card)->addLayout(row);
    addItem(card);
  }
}

CharterBanner::CharterBanner(Screen& owner, QWidget* parent) : QFrame(parent), owner_(owner) {
  setObjectName(QStringLiteral("charter_banner"));
  theme::makeCard(this);
  setCursor(Qt::PointingHandCursor);
  // Strong focus lets the keyboard reach the banner, for the Return, Enter and Space handling
  // below.
  setFocusPolicy(Qt::StrongFocus);
  kit::makePressable(this);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 12, 18, 12);
  row->setSpacing(14);
  // The seal's corners are half the card radius: 16 / 2 = 8.
  auto* seal = new VoraArt(VoraScene::seal, theme::kCardRadius / 2.0, this);
  seal->setFixedSize(kBannerSealSide, kBannerSealSide);
  auto* words = new QVBoxLayout;
  words->setSpacing(2);
  QLabel* cleared = clearedMark(this);
  owner.bindText(cleared, t::kCleared);
  QLabel* name = theme::textLabel(this, theme::kLeadPixels, QFont::Bold);
  owner.bindText(name, t::kTheKhmerSuperapp);
  // The stretches above and below centre the two lines vertically beside the 64-pixel seal.
  words->addStretch(1);
  words->addWidget(cleared);
  words->addWidget(name);
  words->addStretch(1);
  row->addWidget(seal);
  row->addLayout(words, 1);
  // The accessible name is set again on each rebuild, so it follows the language.
  owner.onRebuild(this, [this](const AppLocalizations& l) { setAccessibleName(l.text(t::kTheKhmerSuperapp)); });
}

void CharterBanner::mouseReleaseEvent(QMouseEvent* event) {
  // The release counts only while the pointer is still inside, so dragging off before letting go
  // opens nothing. Other buttons go on to QFrame.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    owner_.ctx().open(route::Charter{});
    return;
  }
  QFrame::mouseReleaseEvent(event);
}

void CharterBanner::keyPressEvent(QKeyEvent* event) {
  // Return, the keypad's Enter and Space open the charter; any other key goes on to QFrame.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
    owner_.ctx().open(route::Charter{});
    return;
  }
  QFrame::keyPressEvent(event);
}

void addTrustScreens(RouteTable& routes) {
  // The navigator `c.nav` becomes the screen's parent.
  routes.add<route::Charter>([](AppContext& c, const route::Charter&) -> Screen* { return new CharterScreen(c, &c.nav); });
}

}  // namespace vora
