/*
 * A bargain panel over the fare ask that the state keeps under key_. Propose, Allow and End each
 * write to the state first, then call the matching Actions callback, then refresh. refresh
 * rebuilds the bid lines from scratch every time. Each optional line or button is created the
 * first time its condition holds and after that is only shown or hidden. Four stacked layouts fix
 * the order of the parts, and placeAfter computes where a late part goes among the ones already
 * made.
 */
#include "app/ui/chat/fare_negotiate.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "app/chat/fare_rules.h"
#include "app/core/vora_state.h"
#include "app/ui/chat/chat_texts.h"
#include "app/ui/kit/button.h"
#include "app/ui/kit/field.h"
#include "app/ui/kit/money.h"
#include "app/ui/screen.h"
#include "app/ui/theme.h"

namespace vora {

// Any side other than driver is named as the customer.
QString fareSideName(const AppLocalizations& l10n, FareSide side) {
  return l10n.text(side == FareSide::driver ? chat_text::kDriver : chat_text::kCustomer);
}

// %1 is filled with the side's name and %2 with the money.
QString proposalText(const AppLocalizations& l10n, FareSide side, double usd) {
  return l10n.text(chat_text::kProposal).arg(fareSideName(l10n, side), kit::usdText(usd));
}

namespace {

// The place in its box of a part made late: after those of `before` that were made.
int placeAfter(std::initializer_list<const QWidget*> before) {
  // Counts the non-null entries. For example, with agreed_ made and pending_ still null,
  // placeAfter({agreed_, pending_}) is 1, so the ended line goes directly below the agreed price.
  return static_cast<int>(std::count_if(before.begin(), before.end(), [](const QWidget* w) { return w != nullptr; }));
}

QLabel* wrapped(const char* name, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setWordWrap(true);
  return label;
}

}  // namespace

FareNegotiate::FareNegotiate(Screen& owner, std::string fareKey, double appUsd, Actions actions,
                             QWidget* parent, FieldMade made)
    : QWidget(parent), owner_(owner), key_(std::move(fareKey)), appUsd_(appUsd), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("fare_negotiate"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);

  bids_ = new QVBoxLayout();
  bids_->setSpacing(2);
  above_ = new QVBoxLayout();
  above_->setSpacing(6);
  row_ = new QHBoxLayout();
  row_->setSpacing(8);
  below_ = new QVBoxLayout();
  below_->setSpacing(6);
  column->addLayout(bids_);
  column->addLayout(above_);
  column->addLayout(row_);
  column->addLayout(below_);

  field_ = new kit::FieldBox(this);
  field_->setObjectName(QStringLiteral("fare_field"));
  field_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  // Calling field() here builds the line edit now; with FieldMade::whenUsed that waits for the
  // first call to the public field().
  if (made == FieldMade::now) field_->field();
  propose_ = new kit::Button(this);
  propose_->setObjectName(QStringLiteral("fare_propose"));
  // The field and Propose take slots 0 and 1 of the row, which is why Allow and End are inserted
  // from index 2.
  row_->addWidget(field_, 1);
  row_->addWidget(propose_);
  connect(propose_, &kit::Button::clicked, this, [this] { propose(); });
  // Enter in the field does the same as pressing Propose.
  connect(field_, &kit::FieldBox::returnPressed, this, [this] { propose(); });

  owner.onRebuild(this, [this](const AppLocalizations&) { refresh(); });
}

void FareNegotiate::retarget(std::string fareKey, double appUsd) {
  // The doubles are compared exactly. An unchanged target skips refresh, and the field text is
  // kept in both cases.
  if (fareKey == key_ && appUsd == appUsd_) return;
  key_ = std::move(fareKey);
  appUsd_ = appUsd;
  refresh();
}

QLineEdit* FareNegotiate::field() { return field_->field(); }

QStringList FareNegotiate::bidLines() const {
  QStringList out;
  // Only label widgets are counted; bids_ holds nothing else.
  for (int i = 0; i < bids_->count(); ++i) {
    if (auto* label = qobject_cast<QLabel*>(bids_->itemAt(i)->widget())) out << label->text();
  }
  return out;
}

void FareNegotiate::refresh() {
  const AppLocalizations& l = owner_.l10n();
  const VoraState& state = owner_.state();
  const std::optional<FareAsk> ask = state.askFor(key_);
  const FareSide own = ownFareSide(state.driving);

  // takeAt(0) returns null once the layout is empty. Deleting the widget removes the old line, and
  // deleting the item frees its layout entry.
  while (QLayoutItem* item = bids_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  if (ask) {
    for (size_t i = 0; i < ask->bids.size(); ++i) {
      const FareBid& bid = ask->bids[i];
      auto* line = new QLabel(fareSideName(l, bid.side) + QStringLiteral("  ") + kit::usdText(bid.usd), this);
      line->setObjectName(QStringLiteral("fare_bid"));
      // Every bid except the last, the newest, is drawn faint.
      if (i + 1 < ask->bids.size()) theme::setTextColour(line, theme::kInkFaint);
      bids_->addWidget(line);
    }
  }

  // A pending bid is ignored once the bargain has ended. That leaves no pending line, no Allow and
  // no Counter, even if the state still holds one.
  const std::optional<FareBid> pending = ask && !ask->ended ? ask->pending : std::nullopt;
  const bool theirs = pending && pending->side != own;
  const bool agreed = ask && ask->agreedUsd;
  const bool ended = ask && ask->ended;
  const bool ownPending = pending && pending->side == own;

  if (agreed && !agreed_) {
    agreed_ = new kit::AmountLine(owner_, chat_text::kAgreedPrice, this);
    agreed_->setObjectName(QStringLiteral("fare_agreed"));
    agreed_->setFont(theme::appFont(theme::kBodyPixels, QFont::Bold));
    above_->insertWidget(0, agreed_);
  }
  if (pending && !pending_) {
    pending_ = wrapped("fare_pending", this);
    above_->insertWidget(placeAfter({agreed_}), pending_);
  }
  if (ended && !ended_) {
    ended_ = wrapped("fare_ended", this);
    above_->insertWidget(placeAfter({agreed_, pending_}), ended_);
  }
  if (theirs && !allow_) {
    allow_ = new kit::Button(this);
    allow_->setObjectName(QStringLiteral("fare_allow"));
    owner_.bindText(allow_, chat_text::kAllowThis);
    connect(allow_, &kit::Button::clicked, this, [this] { allow(); });
    // Allow goes directly after Propose. If End already exists, this pushes End one slot to the
    // right, so Allow always comes before End.
    row_->insertWidget(2, allow_);
  }
  if (ask && !ended && !end_) {
    end_ = new kit::Button(kit::Button::Look::outline, this);
    end_->setObjectName(QStringLiteral("fare_end"));
    owner_.bindText(end_, chat_text::kEndBargaining);
    connect(end_, &kit::Button::clicked, this, [this] { end(); });
    // End goes at index 3 when Allow exists, otherwise at index 2.
    row_->insertWidget(2 + placeAfter({allow_}), end_);
  }
  if (ownPending && !ownPending_) {
    ownPending_ = wrapped("fare_own_pending", this);
    owner_.bindText(ownPending_, chat_text::kOwnPending);
    below_->insertWidget(0, ownPending_);
  }
  if (theirs && !theirOffer_) {
    theirOffer_ = wrapped("fare_their_offer", this);
    owner_.bindText(theirOffer_, chat_text::kTheirOffer);
    below_->insertWidget(placeAfter({ownPending_}), theirOffer_);
  }

  if (agreed_) {
    agreed_->setVisible(agreed);
    if (agreed) agreed_->setUsd(*ask->agreedUsd);
  }
  if (pending_) {
    pending_->setVisible(pending.has_value());
    if (pending) pending_->setText(proposalText(l, pending->side, pending->usd));
  }
  if (ended_) {
    ended_->setVisible(ended);
    // With no agreed price, the ended line names the app price as the one that applies.
    if (ended) ended_->setText(l.text(chat_text::kEnded).arg(kit::usdText(ask->agreedUsd.value_or(appUsd_))));
  }

  field_->setPlaceholderText(l.text(chat_text::kPriceOf).arg(fareSideName(l, own)));
  // Propose turns into Counter while the other side's offer is pending.
  propose_->setText(l.text(theirs ? chat_text::kCounter : chat_text::kPropose));
  if (allow_) allow_->setVisible(theirs);
  if (end_) end_->setVisible(ask && !ended);
  if (ownPending_) ownPending_->setVisible(ownPending);
  if (theirOffer_) theirOffer_->setVisible(theirs);
}

void FareNegotiate::propose() {
  bool ok = false;
  const double usd = field_->text().trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(usd) || usd <= 0) return;
  const FareSide side = ownFareSide(owner_.state().driving);
  // The app price is passed along with the bid, so the state records what the bargain started
  // from.
  owner_.state().proposeFare(key_, side, appUsd_, usd);
  field_->clear();
  if (actions_.onAsk) actions_.onAsk(usd, side);
  refresh();
}

void FareNegotiate::allow() {
  const std::optional<FareAsk> ask = owner_.state().askFor(key_);
  // The pending price is read before allowFare, because that is the amount onAllow is told;
  // nothing happens without a live pending bid.
  if (!ask || !ask->pending || ask->ended) return;
  const double usd = ask->pending->usd;
  owner_.state().allowFare(key_);
  if (actions_.onAllow) actions_.onAllow(usd);
  refresh();
}

void FareNegotiate::end() {
  // End is sent to the state without any checks; the button only shows while a bargain is open.
  owner_.state().endFare(key_);
  if (actions_.onEnd) actions_.onEnd();
  refresh();
}

bool FareNegotiate::event(QEvent* event) { return theme::polishAlone(this, event) || QWidget::event(event); }

}  // namespace vora
