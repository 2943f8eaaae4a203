/*
 * Sits under a shop item. The quantity bar reports each new quantity, and the order button's text
 * is redrawn with the booking total for that many. A click hands the same booking to the pay flow.
 */
#include "app/ui/shop/buy_box.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "app/core/vora_state.h"
#include "app/listings/shop_order.h"
#include "app/market/market_config.h"
#include "app/ui/kit/qty_bar.h"
#include "app/ui/pay/pay_screen.h"
#include "app/ui/screen.h"
#include "app/ui/shop/shop_texts.h"
#include "app/ui/theme.h"

namespace vora {

BuyBox::BuyBox(Screen& owner, const ShopItem& item, QWidget* parent)
    : QWidget(parent), owner_(owner), item_{item.id, item.businessId, item.description, item.usd, {}, item.removed} {
  setObjectName(QStringLiteral("buy_box"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  // The callback stores the new quantity before redrawing, so showTotal and order both price the
  // count now shown.
  bar_ = new QtyBar(owner, kMostShopOrder, [this](int64_t n) {
    quantity_ = n;
    showTotal();
  }, this);
  order_ = new QPushButton(this);
  order_->setObjectName(QStringLiteral("buy_order"));
  connect(order_, &QPushButton::clicked, this, &BuyBox::order);
  column->addWidget(bar_);
  column->addWidget(order_);
  // Also runs once now, which gives the button its first text for the starting quantity of 1.
  owner.onRebuild(this, [this](const AppLocalizations&) { showTotal(); });
}

void BuyBox::showTotal() {
  order_->setText(owner_.text(shop_text::kOrder) + QStringLiteral(" · ") +
                  QString::fromStdString(moneyUsd(shopOrderBooking(item_, quantity_).amountUsd)));
}

void BuyBox::order() {
  AppContext& ctx = owner_.ctx();
  payFor(ctx, shopOrderBooking(item_, quantity_));
}

// When polishAlone handles the event, QWidget::event is not called for it.
bool BuyBox::event(QEvent* event) { return theme::polishAlone(this, event) || QWidget::event(event); }

}  // namespace vora
