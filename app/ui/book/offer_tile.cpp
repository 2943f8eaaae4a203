#include "app/ui/book/offer_tile.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/core/vora_state.h"
#include "app/market/booking_board.h"
#include "app/ui/book/book_texts.h"
#include "app/ui/chat/fare_negotiate.h"
#include "app/ui/kit/cards.h"
#include "app/ui/kit/money.h"
#include "app/ui/screen.h"
#include "app/ui/theme.h"

namespace vora {

namespace t = book_text;

namespace {

Text modeText(bool withDriver) { return withDriver ? t::kWithDriver : t::kSelfDrive; }

}  // namespace

OfferTile::OfferTile(Screen& owner, BookingBoard& board, Offer offer, std::function<void(bool)> onOrder,
                     QWidget* parent)
    : QFrame(parent),
      owner_(owner),
      board_(board),
      offer_(std::move(offer)),
      onOrder_(std::move(onOrder)),
      withDriver_(offer_.withDriver) {
  setObjectName(offer_.kind == OfferKind::ride ? QStringLiteral("ride_offer_") + qs(offer_.vehicle)
                                               : QStringLiteral("offer_") + qs(offer_.id));
  theme::makeCard(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(18, 16, 18, 16);
  column->setSpacing(6);

  // Short lines do not wrap: a wrapping label costs a text layout per width tried.
  title_ = theme::textLabel(this, theme::kLeadPixels, QFont::Bold);
  title_->setWordWrap(false);
  title_->setObjectName(QStringLiteral("offer_title"));
  note_ = theme::makeFaint(theme::textLabel(this, theme::kSmallPixels));
  note_->setObjectName(QStringLiteral("offer_note"));
  if (offer_.note == OfferNote::noTrailer) owner.bindText(note_, t::kNoTrailer);
  if (offer_.note == OfferNote::anythingLawful) owner.bindText(note_, t::kAnythingLawful);
  note_->setVisible(offer_.note != OfferNote::none);
  mode_ = theme::makeFaint(theme::textLabel(this, theme::kSmallPixels));
  mode_->setObjectName(QStringLiteral("offer_mode"));
  mode_->setWordWrap(false);
  amount_ = theme::textLabel(this, theme::kTitlePixels, QFont::DemiBold);
  amount_->setObjectName(QStringLiteral("offer_amount"));
  amount_->setWordWrap(false);
  length_ = theme::makeFaint(theme::textLabel(this, theme::kSmallPixels));
  length_->setObjectName(QStringLiteral("offer_length"));
  length_->setWordWrap(false);
  proof_ = theme::makeFaint(theme::textLabel(this, theme::kCaptionPixels));
  proof_->setObjectName(QStringLiteral("fare_proof_") + qs(offer_.id));
  proof_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  proof_->setWordWrap(false);

  column->addWidget(title_);
  column->addWidget(note_);
  column->addWidget(mode_);
  column->addWidget(amount_);
  column->addWidget(length_);
  column->addWidget(proof_);
  if (offer_.driverFixed) {
    fixedMode_ = theme::textLabel(this, theme::kSmallPixels, QFont::Medium);
    fixedMode_->setObjectName(QStringLiteral("offer_fixed_mode"));
    fixedMode_->setWordWrap(false);
    column->addWidget(fixedMode_);
  } else {
    driver_ = new QCheckBox(this);
    driver_->setObjectName(QStringLiteral("driver_switch"));
    driver_->setFont(theme::appFont(theme::kSmallPixels, QFont::Medium));
    driver_->setChecked(withDriver_);
    connect(driver_, &QCheckBox::toggled, this, [this](bool on) {
      withDriver_ = on;
      refresh();
    });
    column->addWidget(driver_);
  }
  fareHolder_ = new QVBoxLayout;
  fareHolder_->setContentsMargins(0, 4, 0, 0);
  column->addLayout(fareHolder_);

  order_ = new QPushButton(this);
  order_->setObjectName(QStringLiteral("offer_order"));
  owner.bindText(order_, t::kOrder);
  connect(order_, &QPushButton::clicked, this, [this] {
    if (onOrder_) onOrder_(withDriver_);
  });
  auto* orderRow = new QHBoxLayout;
  orderRow->addStretch(1);
  orderRow->addWidget(order_);
  column->addLayout(orderRow);

  connect(&board_, &BookingBoard::changed, this, &OfferTile::refresh);
  owner.onRebuild(this, [this](const AppLocalizations&) { refresh(); });
}

void OfferTile::refresh() {
  const AppLocalizations& l = owner_.l10n();
  const std::string& locale = owner_.state().locale;
  const BookingBoard::Price p = board_.price(offer_, withDriver_);
  key_ = p.key;

  title_->setText(qs(offer_.nameFor(locale)));
  const QString mode = l.text(modeText(withDriver_));
  mode_->setText(mode + QStringLiteral(" · ") + l.text(p.agreed ? t::kAgreedPrice : t::kAppPrice));
  amount_->setText(kit::usdKhrText(p.payableUsd));
  length_->setVisible(p.quote.has_value());
  if (p.quote) length_->setText(qs(tripLengthText(*p.quote, locale)));
  proof_->setVisible(p.proofChecks);
  if (p.proofChecks) proof_->setText(l.text(t::kProof).arg(qs(p.quote->proof.substr(0, 12))));
  if (fixedMode_) fixedMode_->setText(mode);
  if (driver_) driver_->setText(mode);

  // The bargain belongs to one ride key and app price: another trip gets a panel of its own.
  // An ask being typed moves to it, with the focus (the road route often comes in meanwhile).
  QString draft;
  bool typing = false;
  if (fare_ && (fareKey_ != key_ || fareAppUsd_ != p.appUsd)) {
    draft = fare_->field()->text();
    typing = fare_->isAncestorOf(QApplication::focusWidget());
    delete fare_;
    fare_ = nullptr;
  }
  if (!fare_) {
    const std::string key = key_;
    const double appUsd = p.appUsd;
    FareNegotiate::Actions actions;
    actions.onAsk = [this, key, appUsd](double usd, FareSide side) {
      owner_.state().proposeFare(key, side, appUsd, usd);
    };
    actions.onAllow = [this, key](double) { owner_.state().allowFare(key); };
    actions.onEnd = [this, key] { owner_.state().endFare(key); };
    fare_ = new FareNegotiate(owner_, key, appUsd, std::move(actions), this);
    fareKey_ = key;
    fareAppUsd_ = appUsd;
    fareHolder_->addWidget(fare_);
    if (!draft.isEmpty()) fare_->field()->setText(draft);
    if (typing && fare_->field()->isEnabled()) fare_->field()->setFocus();
  }
}

namespace {

// About how tall a tile is with its bargain, for a list not laid out yet.
constexpr int kTileHeight = 300;

}  // namespace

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
