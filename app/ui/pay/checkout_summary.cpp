/*
 * Shows the cart's bill as a card. refresh reads the state through the owner screen and sets each
 * amount line. It is registered with onRebuild, so it runs on every rebuild of the owner. The
 * delivery-fare bargain widget is made for the first kitchen, retargeted after that, and deleted
 * when the cart has no kitchen. The Order button only forwards to the onOrder callback.
 */
#include "app/ui/pay/checkout_summary.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/chat/fare_rules.h"
#include "app/core/vora_state.h"
#include "app/market/catalog.h"
#include "app/ui/chat/fare_negotiate.h"
#include "app/ui/kit/button.h"
#include "app/ui/kit/cards.h"
#include "app/ui/kit/money.h"
#include "app/ui/pay/pay_texts.h"
#include "app/ui/screen.h"
#include "app/ui/theme.h"

namespace vora {

namespace t = pay_text;

CheckoutSummary::CheckoutSummary(Screen& owner, std::function<void()> onOrder, QWidget* parent)
    : QWidget(parent), owner_(owner) {
  setObjectName(QStringLiteral("checkout_summary"));
  theme::makeCard(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(18, 16, 18, 16);
  column->setSpacing(8);

  auto* title = kit::sectionTitle(this);
  owner.bindText(title, t::kCart);
  food_ = new kit::AmountLine(owner, t::kFood, this);
  food_->setObjectName(QStringLiteral("summary_food"));
  delivery_ = new kit::AmountLine(owner, t::kDelivery, this);
  delivery_->setObjectName(QStringLiteral("summary_delivery"));
  proof_ = theme::makeFaint(theme::textLabel(this, theme::kSmallPixels));
  proof_->setObjectName(QStringLiteral("summary_proof"));
  fareHolder_ = new QVBoxLayout;
  fareHolder_->setContentsMargins(0, 0, 0, 0);
  fee_ = new kit::AmountLine(owner, t::kServiceFee, this);
  fee_->setObjectName(QStringLiteral("summary_fee"));
  total_ = new kit::AmountLine(owner, t::kTotal, this, kit::MoneyLabel::Shows::usdAndKhr);
  total_->setObjectName(QStringLiteral("summary_total"));
  total_->setFont(theme::appFont(theme::kBodyPixels, QFont::Bold));
  order_ = new kit::Button(this);
  order_->setObjectName(QStringLiteral("summary_order"));
  owner.bindText(order_, t::kOrder);
  // The callback is moved into the lambda; an empty one makes the click do nothing.
  connect(order_, &kit::Button::clicked, this, [onOrder = std::move(onOrder)] {
    if (onOrder) onOrder();
  });

  column->addWidget(title);
  column->addWidget(food_);
  column->addWidget(delivery_);
  column->addWidget(proof_);
  column->addLayout(fareHolder_);
  column->addWidget(fee_);
  column->addWidget(total_);
  column->addSpacing(4);
  column->addWidget(order_);
  // Every rebuild of the owner, including a language change, refills the amounts and the lines
  // shown.
  owner.onRebuild(this, [this](const AppLocalizations&) { refresh(); });
}

void CheckoutSummary::refresh() {
  VoraState& s = owner_.state();
  food_->setUsd(s.subtotalUsd());
  const Kitchen* kitchen = s.cartKitchen();
  delivery_->setVisible(kitchen != nullptr);
  // Hidden first and shown again only when the quote checks out, so a proof from a quote before
  // never lingers.
  proof_->setVisible(false);
  if (!kitchen) {
    // Deleting a null pointer is harmless, so an empty cart may pass here again and again.
    delete fare_;
    fare_ = nullptr;
  } else {
    // The bargain belongs to one delivery: another kitchen or trip bargains afresh.
    const std::string key = s.deliveryFareKey(*kitchen);
    const TripQuote quote = s.deliveryQuoteOf(*kitchen);
    // The quote is in cents: 250 cents gives 2.50 dollars.
    const double quoteUsd = static_cast<double>(quote.cents) / 100.0;
    delivery_->setUsd(quoteUsd);
    if (quote.checksOut()) {
      // Only the proof's first 12 characters are shown; a shorter proof is shown whole.
      proof_->setText(owner_.text(t::kProof).arg(QString::fromStdString(quote.proof.substr(0, 12))));
      proof_->setVisible(true);
    }
    if (fare_) {
      // The same widget is kept and moved to the new key and price, so a new kitchen or trip
      // bargains afresh without a new widget.
      fare_->retarget(key, quoteUsd);
    } else {
      fare_ = new FareNegotiate(owner_, key, quoteUsd, {}, this);
      fareHolder_->addWidget(fare_);
    }
  }
  fee_->setUsd(s.feeUsd());
  total_->setUsd(s.totalUsd());
  // Ordering is disabled while the cart holds no items.
  order_->setEnabled(s.itemCount() > 0);
}

bool CheckoutSummary::event(QEvent* event) { return theme::polishAlone(this, event) || QWidget::event(event); }

}  // namespace vora
