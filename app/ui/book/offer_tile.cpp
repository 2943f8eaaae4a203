/*
 * Paints one bookable offer as a card whose title, note, mode, amount and length lines are drawn
 * by the TextStack base. A fare-proof paragraph, an optional driver switch, a fare bargaining
 * field and an order button sit below them. Every board change, language rebuild or driver toggle
 * reruns refresh, which asks the board for this offer's price in the current mode and rewrites the
 * lines, the proof and the bargain's target. OfferList makes tiles from offer ids and hands each
 * order back with its offer.
 */
#include "app/ui/book/offer_tile.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

#include "app/core/vora_state.h"
#include "app/market/booking_board.h"
#include "app/ui/book/book_texts.h"
#include "app/ui/chat/fare_negotiate.h"
#include "app/ui/kit/button.h"
#include "app/ui/kit/cards.h"
#include "app/ui/kit/check_box.h"
#include "app/ui/kit/money.h"
#include "app/ui/kit/text_stack.h"
#include "app/ui/paragraph.h"
#include "app/ui/screen.h"
#include "app/ui/theme.h"

namespace vora {

namespace t = book_text;

namespace {

// True picks kWithDriver and false picks kSelfDrive; the result labels both the mode line and the
// switch.
Text modeText(bool withDriver) { return withDriver ? t::kWithDriver : t::kSelfDrive; }

}  // namespace

// withDriver_ starts from the offer's own default and changes only through the switch.
OfferTile::OfferTile(Screen& owner, BookingBoard& board, Offer offer, std::function<void(bool)> onOrder,
                     QWidget* parent)
    : kit::TextStack(6, parent),
      owner_(owner),
      board_(board),
      offer_(std::move(offer)),
      onOrder_(std::move(onOrder)),
      withDriver_(offer_.withDriver) {
  // Ride offers are named by vehicle, e.g. ride_offer_motorcycle; other offers are named by id.
  setObjectName(offer_.kind == OfferKind::ride ? QStringLiteral("ride_offer_") + qs(offer_.vehicle)
                                               : QStringLiteral("offer_") + qs(offer_.id));
  makeCard(theme::kBackground);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(18, 16, 18, 16);
  column->setSpacing(6);

  // Title, note, mode, amount and length are painted by the tile itself: a screen opens with
  // several tiles, and each label would be made, styled, measured and painted on its own.
  auto* proof = new Paragraph(this);
  proof->setFont(theme::appFont(theme::kCaptionPixels));
  proof->setObjectName(QStringLiteral("fare_proof_") + qs(offer_.id));
  proof->setSelectableOnPress();
  proof->setWordWrap(false);
  proof_ = theme::makeFaint(proof);
  // Room for the painted lines comes first, so the proof and the controls sit under them.
  column->addItem(linesRoom());
  column->addWidget(proof_);
  // A switch exists only when the offer lets the driver be chosen. Otherwise the mode is painted
  // on the fixed-mode line.
  if (!offer_.driverFixed) {
    driver_ = new kit::CheckBox(this);
    driver_->setObjectName(QStringLiteral("driver_switch"));
    driver_->setFont(theme::appFont(theme::kSmallPixels, QFont::Medium));
    driver_->setChecked(withDriver_);
    connect(driver_, &QCheckBox::toggled, this, [this](bool on) {
      withDriver_ = on;
      refresh();
    });
    column->addWidget(driver_);
  }

  // The bargain follows the ride key and app price shown (see refresh).
  const BookingBoard::Price first = board_.price(offer_, withDriver_);
  fare_ = new FareNegotiate(owner_, first.key, first.appUsd, {}, this, FareNegotiate::FieldMade::whenUsed);
  column->addSpacing(4);
  column->addWidget(fare_);

  order_ = new kit::Button(this);
  order_->setObjectName(QStringLiteral("offer_order"));
  owner.bindText(order_, t::kOrder);
  connect(order_, &kit::Button::clicked, this, [this] {
    // Orders with the mode shown at the click, not the offer's default.
    if (onOrder_) onOrder_(withDriver_);
  });
  auto* orderRow = new QHBoxLayout;
  orderRow->addStretch(1);
  orderRow->addWidget(order_);
  column->addLayout(orderRow);

  // Any board change can alter the price or quote, so the whole tile refreshes.
  connect(&board_, &BookingBoard::changed, this, &OfferTile::refresh);
  owner.onRebuild(this, [this](const AppLocalizations&) { refresh(); });
}

void OfferTile::refresh() {
  const AppLocalizations& l = owner_.l10n();
  const std::string& locale = owner_.state().locale;
  // The price follows the current mode, so toggling the driver can change the key, the amount and
  // whether the price is agreed.
  const BookingBoard::Price p = board_.price(offer_, withDriver_);
  key_ = p.key;

  static const QFont titleFont = theme::appFont(theme::kLeadPixels, QFont::Bold);
  static const QFont smallFont = theme::appFont(theme::kSmallPixels);
  static const QFont fixedModeFont = theme::appFont(theme::kSmallPixels, QFont::Medium);
  static const QFont amountFont = theme::appFont(theme::kTitlePixels, QFont::DemiBold);
  const QString mode = l.text(modeText(withDriver_));
  QString note;
  // Only these two notes have text; any other value leaves the note line empty.
  if (offer_.note == OfferNote::noTrailer) note = l.text(t::kNoTrailer);
  if (offer_.note == OfferNote::anythingLawful) note = l.text(t::kAnythingLawful);
  std::vector<kit::TextStack::Line> lines(kFixedModeLine + 1);
  lines[kTitleLine] = {qs(offer_.nameFor(locale)), titleFont, theme::kInk};
  lines[kNoteLine] = {note, smallFont, theme::kInkSecondary};
  // E.g. "With a driver · App price" in English.
  lines[kModeLine] = {mode + QStringLiteral(" · ") + l.text(p.agreed ? t::kAgreedPrice : t::kAppPrice), smallFont,
                      theme::kInkSecondary};
  lines[kAmountLine] = {kit::usdKhrText(p.payableUsd), amountFont, theme::kInk};
  // Empty when the price carries no quote.
  lines[kLengthLine] = {p.quote ? qs(tripLengthText(*p.quote, locale)) : QString(), smallFont, theme::kInkSecondary};
  // The mode gets its own line only when there is no switch to show it.
  lines[kFixedModeLine] = {offer_.driverFixed ? mode : QString(), fixedModeFont, theme::kInk};
  setLines(std::move(lines));

  proof_->setVisible(p.proofChecks);
  // substr keeps at most 12 characters, so a shorter proof is shown whole.
  if (p.proofChecks) proof_->setText(l.text(t::kProof).arg(qs(p.quote->proof.substr(0, 12))));
  if (driver_) driver_->setText(mode);
  // Another trip bargains afresh; an ask being typed stays in the field (the road route often
  // comes in meanwhile).
  fare_->retarget(p.key, p.appUsd);
}

namespace {

// About how tall a tile is with its bargain, for a list not laid out yet.
constexpr int kTileHeight = 300;

}  // namespace

// The column is given makeTile as its factory, keyed by offer id.
OfferList::OfferList(Screen& owner, BookingBoard& board, std::function<void(const Offer&, bool)> onOrder,
                     QWidget* parent)
    : kit::GrowingColumn([this](const std::string& id, QWidget* p) { return makeTile(id, p); }, kTileHeight, 12,
                         parent),
      owner_(owner),
      board_(board),
      onOrder_(std::move(onOrder)) {
  completeAfterPainting();
}

void OfferList::setOffers(const std::vector<Offer>& offers) {
  // An equal list keeps the tiles as they are. Otherwise the ids go to renew in offer order.
  if (offers == offers_) return;
  offers_ = offers;
  std::vector<std::string> ids;
  ids.reserve(offers_.size());
  for (const Offer& o : offers_) ids.push_back(o.id);
  renew(std::move(ids));
}

QWidget* OfferList::makeTile(const std::string& id, QWidget* parent) {
  // Keys are the ids of the offers listed.
  const auto offer = std::find_if(offers_.begin(), offers_.end(), [&](const Offer& o) { return o.id == id; });
  Q_ASSERT(offer != offers_.end());
  return new OfferTile(
      owner_, board_, *offer,
      [this, o = *offer](bool withDriver) {
        if (onOrder_) onOrder_(o, withDriver);
      },
      parent);
}

}  // namespace vora
