/*
 * Shows one kitchen's page: a faint summary line with the reply mark, then two columns, with dish
 * cards built on demand in the main column. The dish cards are tracked in dishes_, and refresh
 * rewrites all their texts and counts from the shared state. Each card's quantity stepper, and the
 * order summary and bar, are built the first time they are needed and only shown or hidden
 * afterwards. The summary sits in the side column while the columns are side by side; once they
 * fold, a bar at the bottom of the page takes its place. addFoodScreens registers the kitchen and
 * kitchen-chat routes; both return null when the kitchen id is not found.
 */
#include "app/ui/food/restaurant_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/core/vora_state.h"
#include "app/market/catalog.h"
#include "app/ui/account/account_texts.h"
#include "app/ui/chat/talk_screen.h"
#include "app/ui/food/food_texts.h"
#include "app/ui/food/kitchen_tile.h"
#include "app/ui/kit/action_card.h"
#include "app/ui/kit/box.h"
#include "app/ui/kit/button.h"
#include "app/ui/kit/cards.h"
#include "app/ui/kit/growing_column.h"
#include "app/ui/kit/money.h"
#include "app/ui/kit/two_columns.h"
#include "app/ui/navigator.h"
#include "app/ui/pay/checkout_summary.h"
#include "app/ui/reply_mark_view.h"
#include "app/ui/theme.h"

namespace vora {

namespace t = food_text;

namespace {

// Width passed to Page for this screen's content.
constexpr int kRestaurantWidth = 980;

// Converts a string_view using its data and size, since it need not end in a null character.
QString view(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Builds per-dish object names such as "add_" followed by the dish id.
QString dishName(const char* prefix, const Dish& dish) {
  return QString::fromLatin1(prefix) + view(dish.id);
}

QPushButton* stepButton(const QString& label, const QString& name, QWidget* parent) {
  auto* b = new QPushButton(label, parent);
  b->setObjectName(name);
  b->setProperty("outline", true);
  // Both step buttons get the same fixed width, so the minus and plus buttons match.
  b->setFixedWidth(40);
  return b;
}

}  // namespace

RestaurantScreen::RestaurantScreen(AppContext& ctx, const Kitchen& kitchen, QWidget* parent)
    : Page(ctx, Text{"", ""}, parent, kRestaurantWidth), kitchen_(kitchen) {
  setObjectName(QStringLiteral("restaurant_screen"));
  // These are the change kinds the page asks to be refreshed for; cart and fold changes both feed
  // the order parts.
  watch(Change::cart | Change::market | Change::messages | Change::fares | Change::booking |
        Change::checkout);
  QToolButton* chat = titleBar()->addAction(Icon::forum, "restaurant_chat", account_text::kChat);
  ctx.link(chat, route::KitchenChat{std::string(kitchen.id)});

  auto* head = new kit::Box(itemParent());
  auto* headLayout = new QVBoxLayout(head);
  headLayout->setContentsMargins(0, 0, 0, 4);
  headLayout->setSpacing(4);
  line_ = theme::makeFaint(theme::textLabel(head));
  line_->setObjectName(QStringLiteral("restaurant_line"));
  mark_ = new ReplyMarkView(state(), std::string(kitchen.id), head);
  headLayout->addWidget(line_);
  headLayout->addWidget(mark_);
  addItem(head);

  columns_ = new TwoColumns(itemParent());
  columns_->setObjectName(QStringLiteral("restaurant_columns"));
  columns_->main()->setSpacing(8);
  // A long menu makes its dish cards as they scroll into view.
  dishList_ = new kit::GrowingColumn(
      [this](const std::string& id, QWidget* parent) -> QWidget* {
        const auto& menu = kitchen_.dishes;
        return buildDish(*std::find_if(menu.begin(), menu.end(), [&id](const Dish& d) { return d.id == id; }),
                         parent);
      },
      130, 8, columns_);
  dishList_->setObjectName(QStringLiteral("dish_list"));
  columns_->main()->addWidget(dishList_);
  columns_->main()->addStretch(1);
  std::vector<std::string> ids;
  ids.reserve(kitchen.dishes.size());
  for (const Dish& dish : kitchen.dishes) ids.emplace_back(dish.id);
  dishList_->setKeys(std::move(ids));
  columns_->side()->addStretch(1);
  addItem(columns_);
  // A fold change moves the order between the side summary and the bottom bar.
  connect(columns_, &TwoColumns::foldedChanged, this, [this] { refreshOrder(); });


  refresh();
}

QWidget* RestaurantScreen::buildDish(const Dish& dish, QWidget* parent) {
  // Name, description and price painted by the card itself, as a menu opens with many of them.
  auto* card = new kit::ActionCard({18, 14, 14, 14}, 4, parent);
  card->setObjectName(dishName("dish_", dish));
  auto* add = new kit::Button(card);
  add->setObjectName(dishName("add_", dish));
  bindText(add, t::kAdd);
  // The lambda keeps a reference to the dish inside kitchen_.dishes, so that kitchen data must
  // outlive the page.
  connect(add, &kit::Button::clicked, this, [this, &dish] { state().addDish(dish, kitchen_); });
  card->addAction(add);
  // The stepper and count start out null; buildStepper fills them the first time the dish is in
  // the cart.
  dishes_.push_back({&dish, card, add, nullptr, nullptr});
  refreshDish(dishes_.back());
  return card;
}

void RestaurantScreen::refresh() {
  Page::refresh();
  const std::string_view lang = l10n().languageCode();
  setTitleText(view(kitchen_.nameFor(lang)));
  line_->setText(kitchenLine(*this, kitchen_));
  mark_->refresh();
  for (DishRow& d : dishes_) refreshDish(d);
  // The order parts are refreshed last, after every dish row is up to date.
  refreshOrder();
}

void RestaurantScreen::refreshDish(DishRow& d) {
  const std::string_view lang = l10n().languageCode();
  // These fonts are built once, on the first call, and then shared by every dish card on every
  // restaurant screen.
  static const QFont nameFont = theme::appFont(theme::kLeadPixels, QFont::Bold);
  static const QFont descriptionFont = theme::appFont(theme::kBodyPixels);
  static const QFont priceFont = theme::appFont(theme::kBodyPixels, QFont::DemiBold);
  d.card->setLines({{view(d.dish->nameFor(lang)), nameFont, theme::kInk},
                    {view(d.dish->descriptionFor(lang)), descriptionFont, theme::kInkSecondary},
                    {kit::usdKhrText(d.dish->priceUsd), priceFont, theme::kInk}});
  // With n at 0 the Add button shows and the stepper, if one exists, is hidden. With n = 2 the
  // stepper is built if needed, shown, and its count reads "2". When the count drops back to 0,
  // the stepper is kept and hidden rather than deleted.
  const int64_t n = state().countOf(d.dish->id);
  d.add->setVisible(n <= 0);
  if (n > 0 && !d.stepper) buildStepper(d);
  if (d.stepper) {
    d.stepper->setVisible(n > 0);
    d.count->setText(QString::number(n));
  }
}

// Minus, count and plus, made the first time the dish is in the cart.
void RestaurantScreen::buildStepper(DishRow& d) {
  const Dish& dish = *d.dish;
  d.stepper = new kit::Box(d.card);
  auto* steps = new QHBoxLayout(d.stepper);
  steps->setContentsMargins(0, 0, 0, 0);
  steps->setSpacing(8);
  QPushButton* minus = stepButton(QStringLiteral("−"), dishName("minus_", dish), d.stepper);
  d.count = theme::textLabel(d.stepper, theme::kLeadPixels, QFont::Bold);
  d.count->setObjectName(dishName("count_", dish));
  d.count->setWordWrap(false);
  d.count->setAlignment(Qt::AlignCenter);
  d.count->setMinimumWidth(24);
  QPushButton* plus = stepButton(QStringLiteral("+"), dishName("plus_", dish), d.stepper);
  steps->addWidget(minus);
  steps->addWidget(d.count);
  steps->addWidget(plus);
  connect(plus, &QPushButton::clicked, this, [this, &dish] { state().addDish(dish, kitchen_); });
  // Minus calls removeDish, while plus adds the dish through the same call the Add button uses.
  connect(minus, &QPushButton::clicked, this, [this, &dish] { state().removeDish(dish); });
  d.card->addAction(d.stepper);
}

// The bill and the dark bar are made the first time the cart holds this kitchen's dishes.
void RestaurantScreen::buildOrder() {
  // The summary's pay action opens the Pay route, the same route as the bottom bar.
  summary_ = new CheckoutSummary(*this, [this] { ctx().open(route::Pay{}); }, columns_);
  columns_->side()->insertWidget(0, summary_);

  // The dark bar stays under the list, outside its scrolling.
  orderBar_ = new QPushButton(this);
  orderBar_->setObjectName(QStringLiteral("order_bar"));
  orderBar_->setCursor(Qt::PointingHandCursor);
  orderBar_->setMinimumHeight(56);
  orderBar_->setStyleSheet(QStringLiteral("QPushButton#order_bar { background: %1; border: none; border-radius: 0; }")
                               .arg(theme::css(theme::kBanner)));
  auto* barRow = new QHBoxLayout(orderBar_);
  barRow->setContentsMargins(20, 0, 20, 0);
  orderText_ = theme::textLabel(orderBar_, theme::kLeadPixels, QFont::Bold);
  orderText_->setObjectName(QStringLiteral("order_bar_text"));
  orderText_->setWordWrap(false);
  theme::setTextColour(orderText_, theme::kOnBanner);
  auto* orderWord = theme::textLabel(orderBar_, theme::kLeadPixels, QFont::Bold);
  orderWord->setWordWrap(false);
  theme::setTextColour(orderWord, theme::kOnBanner);
  bindText(orderWord, t::kOrder);
  // Both labels let mouse events through, so a click anywhere on the bar reaches the button
  // underneath.
  for (QLabel* l : {orderText_, orderWord}) l->setAttribute(Qt::WA_TransparentForMouseEvents);
  barRow->addWidget(orderText_);
  barRow->addStretch(1);
  barRow->addWidget(orderWord);
  connect(orderBar_, &QPushButton::clicked, this, [this] { ctx().open(route::Pay{}); });
  body()->addWidget(orderBar_);
}

void RestaurantScreen::refreshOrder() {
  const VoraState& s = state();
  // The order shows only when the cart holds items and the cart's kitchen is this very kitchen,
  // compared by address.
  const bool ordering = s.itemCount() > 0 && s.cartKitchen() == &kitchen_;
  // Returning here means the order parts are never built until this kitchen's dishes first reach
  // the cart; once built, they stay and are only hidden.
  if (!ordering && !summary_) return;
  if (!summary_) buildOrder();
  summary_->refresh();
  // Exactly one of the two shows while ordering: the summary when the columns are side by side,
  // the bar when they are folded. When not ordering, both are hidden.
  summary_->setVisible(ordering && !columns_->folded());
  orderBar_->setVisible(ordering && columns_->folded());
  // Reads, for example, "3" + " items" + " · " + the total formatted by usdText.
  orderText_->setText(QString::number(s.itemCount()) + text(t::kItems) + QStringLiteral(" · ") +
                      kit::usdText(s.totalUsd()));
  // The bar's words are labels painted on it: readers hear them as the button's name.
  orderBar_->setAccessibleName(orderText_->text() + QStringLiteral(" · ") + text(t::kOrder));
}

void addFoodScreens(RouteTable& routes) {
  // An unknown kitchen id gives a null screen instead of a page.
  routes.add<route::Kitchen>([](AppContext& c, const route::Kitchen& r) -> Screen* {
    const Kitchen* k = findKitchen(r.id);
    return k ? new RestaurantScreen(c, *k, &c.nav) : nullptr;
  });
  // The kitchen's room, its name as title, and the delivery fare to bargain over.
  routes.add<route::KitchenChat>([](AppContext& c, const route::KitchenChat& r) -> Screen* {
    const Kitchen* k = findKitchen(r.kitchenId);
    if (!k) return nullptr;
    // The delivery fare is given to the chat in dollars, for example 250 cents as 2.5, along with
    // the state's fare key for this kitchen.
    const TripQuote quote = c.state.deliveryQuoteOf(*k);
    return new ChatScreen(c, std::string(k->id), view(k->nameFor(c.l10n().languageCode())),
                          c.state.deliveryFareKey(*k), static_cast<double>(quote.cents) / 100.0, &c.nav);
  });
}

}  // namespace vora
