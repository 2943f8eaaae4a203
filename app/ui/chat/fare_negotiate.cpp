#include "app/ui/chat/fare_negotiate.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "app/chat/fare_rules.h"
#include "app/core/vora_state.h"
#include "app/ui/chat/chat_texts.h"
#include "app/ui/kit/money.h"
#include "app/ui/screen.h"
#include "app/ui/theme.h"

namespace vora {

QString fareSideName(const AppLocalizations& l10n, FareSide side) {
  return l10n.text(side == FareSide::driver ? chat_text::kDriver : chat_text::kCustomer);
}

QString proposalText(const AppLocalizations& l10n, FareSide side, double usd) {
  return l10n.text(chat_text::kProposal).arg(fareSideName(l10n, side), kit::usdText(usd));
}

namespace {

QLabel* wrapped(const char* name, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setWordWrap(true);
  return label;
}
}  // namespace

FareNegotiate::FareNegotiate(Screen& owner, std::string fareKey, double appUsd, Actions actions,
                             QWidget* parent)
    : QWidget(parent), owner_(owner), key_(std::move(fareKey)), appUsd_(appUsd), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("fare_negotiate"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);

  bids_ = new QVBoxLayout();
  bids_->setSpacing(2);
  column->addLayout(bids_);
  agreed_ = new kit::AmountLine(owner, chat_text::kAgreedPrice, this);
  agreed_->setObjectName(QStringLiteral("fare_agreed"));
  agreed_->setFont(theme::appFont(theme::kBodyPixels, QFont::Bold));
  pending_ = wrapped("fare_pending", this);
  ended_ = wrapped("fare_ended", this);
  column->addWidget(agreed_);
  column->addWidget(pending_);
  column->addWidget(ended_);

  auto* row = new QHBoxLayout();
  row->setSpacing(8);
  field_ = new QLineEdit(this);
  field_->setObjectName(QStringLiteral("fare_field"));
  field_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  propose_ = new QPushButton(this);
  propose_->setObjectName(QStringLiteral("fare_propose"));
  allow_ = new QPushButton(this);
  allow_->setObjectName(QStringLiteral("fare_allow"));
  owner.bindText(allow_, chat_text::kAllowThis);
  end_ = new QPushButton(this);
  end_->setObjectName(QStringLiteral("fare_end"));
  end_->setProperty("outline", true);
  owner.bindText(end_, chat_text::kEndBargaining);
  row->addWidget(field_, 1);
  row->addWidget(propose_);
  row->addWidget(allow_);
  row->addWidget(end_);
  column->addLayout(row);
  connect(propose_, &QPushButton::clicked, this, [this] { propose(); });
  connect(field_, &QLineEdit::returnPressed, this, [this] { propose(); });
  connect(allow_, &QPushButton::clicked, this, [this] { allow(); });
  connect(end_, &QPushButton::clicked, this, [this] { end(); });

  ownPending_ = wrapped("fare_own_pending", this);
  owner.bindText(ownPending_, chat_text::kOwnPending);
  theirOffer_ = wrapped("fare_their_offer", this);
  owner.bindText(theirOffer_, chat_text::kTheirOffer);
  column->addWidget(ownPending_);
  column->addWidget(theirOffer_);

  owner.onRebuild(this, [this](const AppLocalizations&) { refresh(); });
}

QStringList FareNegotiate::bidLines() const {
  QStringList out;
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

  while (QLayoutItem* item = bids_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  if (ask) {
    for (size_t i = 0; i < ask->bids.size(); ++i) {
      const FareBid& bid = ask->bids[i];
      auto* line = new QLabel(fareSideName(l, bid.side) + QStringLiteral("  ") + kit::usdText(bid.usd), this);
      line->setObjectName(QStringLiteral("fare_bid"));
      if (i + 1 < ask->bids.size()) theme::setTextColour(line, theme::kInkFaint);
      bids_->addWidget(line);
    }
  }

  agreed_->setVisible(ask && ask->agreedUsd);
  if (ask && ask->agreedUsd) agreed_->setUsd(*ask->agreedUsd);
  const std::optional<FareBid> pending = ask && !ask->ended ? ask->pending : std::nullopt;
  pending_->setVisible(pending.has_value());
  if (pending) {
    pending_->setText(proposalText(l, pending->side, pending->usd));
  }
  ended_->setVisible(ask && ask->ended);
  if (ask && ask->ended) {
    ended_->setText(l.text(chat_text::kEnded).arg(kit::usdText(ask->agreedUsd.value_or(appUsd_))));
  }

  const bool theirs = pending && pending->side != own;
  field_->setPlaceholderText(l.text(chat_text::kPriceOf).arg(fareSideName(l, own)));
  field_->setAccessibleName(field_->placeholderText());
  propose_->setText(l.text(theirs ? chat_text::kCounter : chat_text::kPropose));
  allow_->setVisible(theirs);
  end_->setVisible(ask && !ask->ended);
  ownPending_->setVisible(pending && pending->side == own);
  theirOffer_->setVisible(theirs);
}

void FareNegotiate::propose() {
  bool ok = false;
  const double usd = field_->text().trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(usd) || usd <= 0) return;
  const FareSide side = ownFareSide(owner_.state().driving);
  owner_.state().proposeFare(key_, side, appUsd_, usd);
  field_->clear();
  if (actions_.onAsk) actions_.onAsk(usd, side);
  refresh();
}

void FareNegotiate::allow() {
  const std::optional<FareAsk> ask = owner_.state().askFor(key_);
  if (!ask || !ask->pending || ask->ended) return;
  const double usd = ask->pending->usd;
  owner_.state().allowFare(key_);
  if (actions_.onAllow) actions_.onAllow(usd);
  refresh();
}

void FareNegotiate::end() {
  owner_.state().endFare(key_);
  if (actions_.onEnd) actions_.onEnd();
  refresh();
}

}  // namespace vora
