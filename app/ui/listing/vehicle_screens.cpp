/*
 * Registers five listing routes and builds the three vehicle screens: a form to list an owned
 * vehicle, a form to put one up for sale, and the list of vehicles for sale. The two forms copy
 * their widgets into a form object only when Save is pressed. After a successful save they pop
 * themselves, but only while still on top of the navigator; on failure, refresh shows the form's
 * error. The sale list throws away and rebuilds every card on each refresh, from shownSales
 * filtered by the chosen sale kind. Each card's buttons start payment for that sale or remove it
 * from the state.
 */
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "app/core/vora_state.h"
#include "app/listings/listing_rules.h"
#include "app/market/cart.h"
#include "app/ui/kit/box.h"
#include "app/ui/kit/cards.h"
#include "app/ui/kit/check_box.h"
#include "app/ui/kit/chips.h"
#include "app/ui/kit/money.h"
#include "app/ui/kit/status.h"
#include "app/ui/listing/listing_parts.h"
#include "app/ui/listing/listing_screens.h"
#include "app/ui/listing/listing_texts.h"
#include "app/ui/navigator.h"
#include "app/ui/paragraph.h"
#include "app/ui/pay/pay_screen.h"
#include "app/ui/spinner.h"

namespace vora {

namespace t = listing_text;

namespace {

// Makes a kit check box named for lookup, ticked to match the form's current value. Its label is
// bound through the owning screen rather than set once.
QCheckBox* checkBox(Screen& owner, QWidget* parent, const char* name, Text label, bool on) {
  auto* box = new kit::CheckBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setChecked(on);
  owner.bindText(box, label);
  return box;
}

// Makes a theme text label carrying an object name, at body size and normal weight unless the
// caller passes a lead or small size.
QLabel* oneLine(QWidget* parent, const char* name, int pixels = theme::kBodyPixels,
                QFont::Weight weight = QFont::Normal) {
  QLabel* label = theme::textLabel(parent, pixels, weight);
  label->setObjectName(QString::fromLatin1(name));
  return label;
}

}  // namespace

// Each route maps to a factory that builds its screen with the navigator as parent; only AddItem
// reads a field from the route, its businessId.
void addListingScreens(RouteTable& routes) {
  routes.add<route::Business>([](AppContext& c, const route::Business&) -> Screen* {
    return new OpenBusinessScreen(c, &c.nav);
  });
  routes.add<route::AddItem>([](AppContext& c, const route::AddItem& r) -> Screen* {
    return new AddItemScreen(c, r.businessId, &c.nav);
  });
  routes.add<route::VehicleListing>([](AppContext& c, const route::VehicleListing&) -> Screen* {
    return new ListVehicleScreen(c, &c.nav);
  });
  routes.add<route::SellVehicle>([](AppContext& c, const route::SellVehicle&) -> Screen* {
    return new SellVehicleScreen(c, &c.nav);
  });
  routes.add<route::Sale>([](AppContext& c, const route::Sale&) -> Screen* {
    return new VehicleSaleScreen(c, &c.nav);
  });
}

// ---- list a vehicle

ListVehicleScreen::ListVehicleScreen(AppContext& ctx, QWidget* parent)
    : Page(ctx, t::kListVehicle, parent, theme::kFormWidth), form_(ctx.state) {
  setObjectName(QStringLiteral("list_vehicle_screen"));
  // refresh reads form_.busy() and form_.error(), so the spinner, the Save button and the error
  // box only change when a listings change or another refresh arrives.
  watch(Change::listings);

  QWidget* card = listing::formCard(this);
  QVBoxLayout* column = kit::cardLayout(card);
  column->addWidget(listing::introLine(*this, card, "vehicle_intro", t::kListVehicleLine));
  // A tap copies the chosen word into the editable kind field, and save reads that field, not the
  // chips. kind_ is assigned a few lines below, before any tap can run this lambda.
  ChoiceChips* kinds = listing::wordChips(card, "vehicle_kind_", kVehicleKindWords,
                                          [this](std::string_view word) { kind_->setText(qs(std::string(word))); });
  kinds->setObjectName(QStringLiteral("vehicle_kinds"));
  column->addWidget(kinds);
  kind_ = listing::addField(*this, column, "vehicle_kind", t::kVehicleKind);
  withDriver_ = checkBox(*this, card, "with_driver", t::kWithDriver, form_.withDriver);
  owner_ = checkBox(*this, card, "vehicle_owner", t::kIOwnIt, form_.owner);
  column->addWidget(withDriver_);
  column->addWidget(owner_);
  note_ = listing::addField(*this, column, "vehicle_note", t::kOrderNote);

  busy_ = new Spinner(card);
  busy_->setObjectName(QStringLiteral("supply_busy"));
  column->addWidget(busy_, 0, Qt::AlignHCenter);
  error_ = listing::errorBox(card, "vehicle_error");
  column->addWidget(error_);
  save_ = new QPushButton(card);
  save_->setObjectName(QStringLiteral("save_vehicle"));
  bindText(save_, t::kSaveVehicle);
  connect(save_, &QPushButton::clicked, this, &ListVehicleScreen::save);
  column->addWidget(save_);
  addItem(card);

  // start is posted to the next event-loop turn with this screen as context, so it runs after
  // construction and the first refresh, and not at all if the screen is destroyed first.
  QTimer::singleShot(0, this, [this] { form_.start(); });
  refresh();
}

void ListVehicleScreen::save() {
  // Every field is copied into form_ before saving, so the form always sees what is on screen,
  // including a hand-edited kind.
  form_.kind = listing::valueOf(kind_);
  form_.note = listing::valueOf(note_);
  form_.withDriver = withDriver_->isChecked();
  form_.owner = owner_->isChecked();
  // The coroutine lambda captures nothing; the guarded pointer and the task are parameters, so
  // they live in the coroutine frame after save() returns. A deleted screen nulls the pointer.
  // Popping only when this screen is on top keeps a screen pushed during the wait from being
  // closed.
  [](QPointer<ListVehicleScreen> self, QCoro::Task<bool> op) -> QCoro::Task<> {
    const bool listed = co_await std::move(op);
    if (!self || !listed) co_return;
    Navigator& nav = self->ctx().nav;
    if (nav.top() == self.data()) nav.pop();
  }(QPointer<ListVehicleScreen>(this), form_.save());
}

void ListVehicleScreen::refresh() {
  Page::refresh();
  const bool busy = form_.busy();
  // Disabling Save while the form is busy stops a second save from starting during the first.
  save_->setEnabled(!busy);
  busy_->setVisible(busy);
  listing::setError(error_, form_.error(), l10n());
}

// ---- sell a vehicle

SellVehicleScreen::SellVehicleScreen(AppContext& ctx, QWidget* parent)
    : Page(ctx, t::kSellVehicle, parent, theme::kFormWidth), form_(ctx.state) {
  setObjectName(QStringLiteral("sell_vehicle_screen"));
  // This screen subscribes to no state changes; the chip handlers and a failed save call refresh
  // themselves.
  watch({});

  QWidget* card = listing::formCard(this);
  QVBoxLayout* column = kit::cardLayout(card);
  column->addWidget(listing::introLine(*this, card, "sale_intro", t::kSaleLine));
  kinds_ = new ChoiceChips(
      [this](int i) {
        form_.kind = std::string(kSaleKinds[i]);
        refresh();
      },
      card);
  kinds_->setObjectName(QStringLiteral("sale_kinds"));
  for (std::string_view kind : kSaleKinds) {
    Chip* chip = kinds_->add(QStringLiteral("sale_kind_") + qs(std::string(kind)));
    // The chip keeps its kind and relabels itself with kindLabel for the current language on each
    // rebuild.
    onRebuild(chip, [chip, kind](const AppLocalizations& l) { chip->setText(qs(kindLabel(l.languageCode(), kind))); });
  }
  column->addWidget(kinds_);
  // This single example chip fills form_ through useExample and then copies only form_.vehicle
  // into the vehicle field.
  auto* examples = new ChoiceChips(
      [this](int) {
        form_.useExample();
        vehicle_->setText(qs(form_.vehicle));
        refresh();
      },
      card);
  // The example text is set once, so it reads the same in every language.
  examples->add(QStringLiteral("sale_example"))->setText(qs(std::string(kSaleExample)));
  column->addWidget(examples);

  vehicle_ = listing::addField(*this, column, "sale_vehicle", t::kVehicle, Text{"Honda ADV 350", "Honda ADV 350"});
  description_ = listing::addField(*this, column, "sale_description", t::kDescriptionKm, t::kDescriptionHint);
  price_ = listing::addField(*this, column, "sale_price", t::kPriceUsd);
  price_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  sellerName_ = listing::addField(*this, column, "seller_name", t::kSellerName);
  sellerPhone_ = listing::addField(*this, column, "seller_phone", t::kSellerPhone);
  sellerPhone_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
  sellerId_ = listing::addField(*this, column, "seller_id", t::kSellerId);
  owner_ = checkBox(*this, card, "sale_owner", t::kIOwnIt, form_.owner);
  column->addWidget(owner_);

  error_ = listing::errorBox(card, "sale_error");
  column->addWidget(error_);
  auto* save = new QPushButton(card);
  save->setObjectName(QStringLiteral("save_sale"));
  bindText(save, t::kSaveVehicle);
  connect(save, &QPushButton::clicked, this, &SellVehicleScreen::save);
  column->addWidget(save);
  addItem(card);
  refresh();
}

void SellVehicleScreen::save() {
  form_.vehicle = listing::valueOf(vehicle_);
  form_.description = listing::valueOf(description_);
  form_.price = listing::valueOf(price_);
  form_.sellerName = listing::valueOf(sellerName_);
  form_.sellerPhone = listing::valueOf(sellerPhone_);
  form_.sellerId = listing::valueOf(sellerId_);
  form_.owner = owner_->isChecked();
  // Saving here is synchronous. On success the screen pops if it is on top; on failure refresh
  // reselects the kind chip and shows the form's error.
  if (form_.save()) {
    if (ctx().nav.top() == this) ctx().nav.pop();
    return;
  }
  refresh();
}

void SellVehicleScreen::refresh() {
  Page::refresh();
  // The kind's position in kSaleKinds is also its chip index, because the chips were added in that
  // order.
  const auto at = std::find(kSaleKinds.begin(), kSaleKinds.end(), form_.kind);
  kinds_->select(static_cast<int>(at - kSaleKinds.begin()));
  listing::setError(error_, form_.error(), l10n());
}

// ---- vehicles for sale

VehicleSaleScreen::VehicleSaleScreen(AppContext& ctx, QWidget* parent)
    : Page(ctx, t::kVehiclesForSale, parent, theme::kWideWidth) {
  setObjectName(QStringLiteral("vehicle_sale_screen"));
  watch(Change::listings | Change::market);

  QWidget* head = kit::card(this, {18, 16, 18, 16}, 10);
  head->setObjectName(QStringLiteral("sale_head"));
  QVBoxLayout* headColumn = kit::cardLayout(head);
  radius_ = oneLine(head, "sale_radius", theme::kLeadPixels, QFont::DemiBold);
  radius_->setWordWrap(false);
  headColumn->addWidget(radius_);
  headColumn->addWidget(listing::introLine(*this, head, "sale_intro", t::kSaleLine));
  auto* sell = new QPushButton(head);
  sell->setObjectName(QStringLiteral("sell_vehicle"));
  sell->setProperty("outline", true);
  bindText(sell, t::kSellVehicle);
  // The link pushes the sell-a-vehicle route when the button is pressed.
  ctx.link(sell, route::SellVehicle{});
  auto* sellRow = new QHBoxLayout;
  sellRow->addWidget(sell);
  sellRow->addStretch(1);
  headColumn->addLayout(sellRow);
  addItem(head);

  filters_ = new ChoiceChips(
      [this](int i) {
        // Index 0 is the All chip and clears the filter; any other index is shifted down by one.
        // For example, tapping chip 2 filters on kSaleKinds[1].
        filter_ = i == 0 ? std::string() : std::string(kSaleKinds[i - 1]);
        refresh();
      },
      this);
  filters_->setObjectName(QStringLiteral("sale_filters"));
  // All is added before the kind chips, which is why every kind chip index is one past that kind's
  // position in kSaleKinds.
  bindText(filters_->add(QStringLiteral("sale_filter_all")), t::kAll);
  for (std::string_view kind : kSaleKinds) {
    Chip* chip = filters_->add(QStringLiteral("sale_filter_") + qs(std::string(kind)));
    onRebuild(chip, [chip, kind](const AppLocalizations& l) { chip->setText(qs(kindLabel(l.languageCode(), kind))); });
  }
  addItem(filters_);

  auto* list = new kit::Box(this);
  list->setObjectName(QStringLiteral("sale_cards"));
  cards_ = new QVBoxLayout(list);
  cards_->setContentsMargins(0, 0, 0, 0);
  cards_->setSpacing(12);
  addItem(list);
  nothing_ = new Status(Icon::directionsCar, t::kNothingForSale, std::nullopt, std::nullopt, {}, this);
  nothing_->setObjectName(QStringLiteral("sale_nothing"));
  addItem(nothing_);
  refresh();
}

void VehicleSaleScreen::refresh() {
  Page::refresh();
  radius_->setText(qs(radiusText(state().radiusKm, l10n().languageCode())));
  const auto at = std::find(kSaleKinds.begin(), kSaleKinds.end(), filter_);
  // An empty filter selects chip 0; otherwise the kind's position plus one is selected, so
  // kSaleKinds[0] selects chip 1.
  filters_->select(filter_.empty() ? 0 : static_cast<int>(at - kSaleKinds.begin()) + 1);
  nothing_->retranslate(l10n());

  // Every refresh removes all old cards and builds new ones from the current state, so added or
  // removed sales and the current language show up.
  clearLayout(cards_);
  const std::vector<VehicleSale> shown = shownSales(state(), filter_);
  for (const VehicleSale& sale : shown) cards_->addWidget(saleCard(sale));
  // The empty-state status is visible only when no card was built.
  nothing_->setVisible(shown.empty());
}

QWidget* VehicleSaleScreen::saleCard(const VehicleSale& sale) {
  // Cards are parented to the list box that holds the cards layout.
  QWidget* card = kit::card(cards_->parentWidget(), {18, 16, 18, 14}, 4);
  card->setObjectName(QStringLiteral("sale_") + qs(sale.id));
  QVBoxLayout* column = kit::cardLayout(card);
  QLabel* title = oneLine(card, "sale_title", theme::kLeadPixels, QFont::Bold);
  title->setText(qs(sale.title));
  QLabel* kind = theme::makeFaint(oneLine(card, "sale_kind", theme::kSmallPixels));
  kind->setText(qs(kindLabel(l10n().languageCode(), sale.kind)));
  column->addWidget(title);
  column->addWidget(kind);
  // The note paragraph is added only for a non-empty note.
  if (!sale.note.empty()) {
    auto* note = new Paragraph(card);
    note->setObjectName(QStringLiteral("sale_note"));
    note->setFont(theme::appFont(theme::kBodyPixels));
    note->setText(qs(sale.note));
    column->addWidget(note);
  }
  QLabel* price = oneLine(card, "sale_price", theme::kBodyPixels, QFont::DemiBold);
  price->setText(kit::usdKhrText(sale.usd));
  column->addWidget(price);
  // The seller line appears only when there is a name. The phone is appended after a separator
  // even when it is empty, and the text is mouse-selectable so it can be copied.
  if (!sale.sellerName.empty()) {
    QLabel* seller = theme::makeFaint(oneLine(card, "sale_seller", theme::kSmallPixels));
    seller->setText(qs(sale.sellerName + " · " + sale.sellerPhone));
    seller->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(seller);
  }
  auto* buy = new QPushButton(card);
  buy->setObjectName(QStringLiteral("sale_buy"));
  buy->setText(text(t::kBuy));
  // The sale is captured by value, so the handler still has its data whatever happens to the
  // state's list. saleBooking turns it into the booking that payFor takes.
  connect(buy, &QPushButton::clicked, this, [this, sale] { payFor(ctx(), saleBooking(sale)); });
  auto* remove = new QPushButton(card);
  remove->setObjectName(QStringLiteral("sale_remove"));
  remove->setProperty("text_button", true);
  remove->setCursor(Qt::PointingHandCursor);
  remove->setText(text(t::kRemoveListing));
  // Only the id is captured, and removal goes through the state rather than touching this card.
  connect(remove, &QPushButton::clicked, this, [this, id = sale.id] { state().removeSale(id); });
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttons->addWidget(buy);
  buttons->addWidget(remove);
  buttons->addStretch(1);
  column->addSpacing(6);
  column->addLayout(buttons);
  return card;
}

}  // namespace vora
