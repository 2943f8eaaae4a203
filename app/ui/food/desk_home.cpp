/*
 * Builds the home column and keeps it in step with the shared VoraState reached through the owning
 * Screen. The constructor lays every block out once and ends with refresh(kAllChanges). After
 * that, refresh reads change flags to decide which parts to redo: the business cards, the delivery
 * city and radius, and the kitchen list, or only the tiles' reply marks. Kitchen tiles are made on
 * demand by a GrowingColumn whose factory looks each id up in shown_, so refreshKitchens must fill
 * shown_ before it hands the ids to the column.
 */
#include "app/ui/food/desk_home.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <algorithm>
#include <cmath>

#include "app/core/vora_state.h"
#include "app/market/cart.h"
#include "app/market/kitchen_list.h"
#include "app/market/kitchen_search.h"
#include "app/ui/account/account_texts.h"
#include "app/ui/food/food_texts.h"
#include "app/ui/food/kitchen_tile.h"
#include "app/ui/header.h"
#include "app/ui/icons.h"
#include "app/ui/kit/box.h"
#include "app/ui/kit/cards.h"
#include "app/ui/kit/city_menu.h"
#include "app/ui/kit/growing_column.h"
#include "app/ui/kit/status.h"
#include "app/ui/paragraph.h"
#include "app/ui/screen.h"
#include "app/ui/service_row.h"
#include "app/ui/super_rail.h"
#include "app/ui/theme.h"
#include "app/ui/trust/charter_screen.h"

namespace vora {

namespace t = food_text;
namespace a = account_text;

namespace {

// Used both by inset and by the header's margins, so every inset block lines up with the header.
constexpr int kSide = 16;  // space between the column's edges and everything but the rows
// The fixed label width passed to the delivery city menu.
constexpr int kDeliverToLabelWidth = 90;

// A block of the column kept kSide px from its edges.
QVBoxLayout* inset(QVBoxLayout* column, QWidget* parent, int spaceBefore, int spacing = 10) {
  // The box holds the block's inner layout, so the kSide side margins apply to everything added to
  // the returned layout, not to the outer column.
  auto* box = new kit::Box(parent);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(kSide, 0, kSide, 0);
  layout->setSpacing(spacing);
  // The gap is added before the box, so it sits above the block; adding it after would push the
  // next block down instead.
  column->addSpacing(spaceBefore);
  column->addWidget(box);
  return layout;
}

// The button on a line of its own, as wide as its text.
void addButton(QVBoxLayout* layout, QPushButton* button) {
  auto* row = new QHBoxLayout;
  row->addWidget(button);
  // The trailing stretch takes up the spare width, which keeps the button only as wide as its text
  // instead of filling the row.
  row->addStretch(1);
  layout->addLayout(row);
}

}  // namespace

DeskHome::DeskHome(Screen& owner, const KitchenList& kitchens, QLineEdit* search,
                   std::function<void()> reload, QWidget* parent)
    : QWidget(parent), owner_(owner), kitchens_(kitchens), search_(search), reload_(std::move(reload)) {
  setObjectName(QStringLiteral("desk_home"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  // The outer column has no margins so the service row and super rail can reach the edges; every
  // other block gets its side space from inset.
  column->setSpacing(0);

  header_ = new Header(owner, this);
  header_->setContentsMargins(kSide, 0, kSide, 0);
  column->addWidget(header_);

  // The seller's side.
  QVBoxLayout* seller = inset(column, this, 12);
  auto* intro = new Paragraph(this);
  intro->setObjectName(QStringLiteral("desk_intro"));
  theme::makeFaint(intro);
  owner.bindText(intro, t::kIntro);
  seller->addWidget(intro);
  auto* openBusiness = new QPushButton(this);
  openBusiness->setObjectName(QStringLiteral("open_business"));
  openBusiness->setIcon(makeIcon(Icon::store, theme::color(theme::kOnPrimary)));
  owner.bindText(openBusiness, a::kOpenBusiness);
  // Clicking the button opens the Business route through the screen's context, with no handler
  // here.
  owner.ctx().link(openBusiness, route::Business{});
  addButton(seller, openBusiness);
  auto* listVehicle = new QPushButton(this);
  listVehicle->setObjectName(QStringLiteral("list_vehicle"));
  listVehicle->setProperty("outline", true);
  listVehicle->setIcon(makeIcon(Icon::directionsCar, theme::color(theme::kInk)));
  owner.bindText(listVehicle, a::kListVehicle);
  owner.ctx().link(listVehicle, route::VehicleListing{});
  addButton(seller, listVehicle);
  auto* businessesTitle = kit::sectionTitle(this);
  owner.bindText(businessesTitle, a::kMyBusinesses);
  seller->addSpacing(6);
  seller->addWidget(businessesTitle);
  businessList_ = new QVBoxLayout;
  businessList_->setSpacing(10);
  seller->addLayout(businessList_);

  // Where the food goes, and how far to look for it.
  QVBoxLayout* delivery = inset(column, this, 18);
  auto* deliveryTitle = kit::sectionTitle(this);
  deliveryTitle->setObjectName(QStringLiteral("get_delivery"));
  owner.bindText(deliveryTitle, t::kGetDelivery);
  delivery->addWidget(deliveryTitle);
  VoraState& state = owner.state();
  // The menu starts on the state's current city and writes a new choice back through
  // deliverToCity. The lambda captures the owner's VoraState by reference, so that state must
  // outlive this widget.
  deliverTo_ = new CityMenu(owner, t::kDeliverTo, kDeliverToLabelWidth, QStringLiteral("deliver_to"),
                            state.cityId, [&state](std::string id) { state.deliverToCity(id); }, this);
  delivery->addWidget(deliverTo_);
  radius_ = theme::textLabel(this, theme::kBodyPixels, QFont::DemiBold);
  radius_->setObjectName(QStringLiteral("search_radius"));
  radius_->setWordWrap(false);
  radiusSlider_ = new QSlider(Qt::Horizontal, this);
  radiusSlider_->setObjectName(QStringLiteral("radius_slider"));
  // The slider works in whole kilometres, so both bounds are cast from the radius constants to
  // int.
  radiusSlider_->setRange(static_cast<int>(kMinRadiusKm), static_cast<int>(kCountryRadiusKm));
  // Each slider move writes straight into the state; the label text is only rewritten by
  // refreshRadius.
  connect(radiusSlider_, &QSlider::valueChanged, this, [&state](int km) { state.setRadius(km); });
  delivery->addWidget(radius_);
  delivery->addWidget(radiusSlider_);
  // The field comes from the home screen but is reparented here, so under Qt ownership it is laid
  // out and later deleted with this widget.
  search_->setParent(this);
  search_->setObjectName(QStringLiteral("kitchen_search"));
  search_->setProperty("search", true);
  search_->addAction(makeIcon(Icon::search, theme::color(theme::kInkFaint)), QLineEdit::LeadingPosition);
  search_->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: none; border-radius: 12px; "
                                        "padding: 10px 8px; }")
                             .arg(theme::css(theme::kCard)));
  owner.bindPlaceholder(search_, t::kSearchHint);
  delivery->addWidget(search_);

  // The shell's rows reach the column's edges.
  serviceRow_ = new ServiceRow(owner, this);
  superRail_ = new SuperRail(owner, this);
  column->addSpacing(16);
  column->addWidget(serviceRow_);
  column->addSpacing(8);
  column->addWidget(superRail_);

  QVBoxLayout* food = inset(column, this, 12);
  food->addWidget(new CharterBanner(owner, this));
  auto* kitchensBox = new kit::Box(this);
  kitchensBox->setObjectName(QStringLiteral("kitchens"));
  kitchenList_ = new QVBoxLayout(kitchensBox);
  kitchenList_->setContentsMargins(0, 6, 0, 0);
  kitchenList_->setSpacing(10);
  AppContext& ctx = owner.ctx();
  tiles_ = new kit::GrowingColumn(
      [this, &ctx](const std::string& id, QWidget* parent) -> QWidget* {
        const auto it = std::find_if(shown_.begin(), shown_.end(), [&id](const Kitchen* k) { return k->id == id; });
        return new KitchenTile(owner_, **it, [&ctx, id] { ctx.open(route::Kitchen{id}); }, parent);
      },
      84, 10, kitchensBox);
  tiles_->setObjectName(QStringLiteral("kitchen_tiles"));
  kitchenList_->addWidget(tiles_);
  food->addWidget(kitchensBox);

  // Fills every part on first build, exactly as if every kind of change had just happened.
  refresh(kAllChanges);
}

// The header is refreshed on every call. Listings, locale or load changes rebuild the business
// cards. Market, locale or load changes reset the city and radius and remake the kitchen tiles. A
// change of messages alone only updates the reply marks: for example, what = messages touches the
// header and each tile's mark, while what = market | messages remakes the tiles and skips the
// separate mark pass.
void DeskHome::refresh(Changes what) {
  header_->refresh();
  if (what & (Change::listings | Change::locale | Change::loaded)) refreshBusinesses();
  if (what & (Change::market | Change::locale | Change::loaded)) {
    deliverTo_->setCity(owner_.state().cityId);
    refreshRadius();
  }
  if (what & (Change::market | Change::locale | Change::loaded)) {
    remakeKitchens();
  } else if (what & Change::messages) {
    // findChildren also reaches the tiles owned by the GrowingColumn, because they are descendants
    // of this widget.
    for (KitchenTile* tile : findChildren<KitchenTile*>()) tile->refreshReplyMark();
  }
}

void DeskHome::refreshBusinesses() {
  // The cards are rebuilt from scratch each time. Their texts are set directly rather than bound,
  // which is why a locale change also leads here.
  clearLayout(businessList_);
  const std::vector<BusinessListing>& all = owner_.state().businesses;
  // With no businesses, a single faint line stands in for the list, and nothing else is added.
  if (all.empty()) {
    auto* none = theme::makeFaint(theme::textLabel(this));
    none->setObjectName(QStringLiteral("desk_no_businesses"));
    none->setText(owner_.text(a::kNoBusinesses));
    businessList_->addWidget(none);
    return;
  }
  for (const BusinessListing& b : all) {
    QWidget* c = kit::card(this);
    // The card's object name and its button's name carry the business id, keeping them distinct
    // when several cards are shown.
    c->setObjectName(QStringLiteral("desk_business_") + qs(b.id));
    QVBoxLayout* layout = kit::cardLayout(c);
    auto* name = theme::textLabel(c, theme::kLeadPixels, QFont::Bold);
    name->setText(qs(b.name));
    auto* kind = theme::makeFaint(theme::textLabel(c));
    kind->setText(qs(b.kind));
    auto* addItem = new QPushButton(owner_.text(a::kAddItem), c);
    addItem->setObjectName(QStringLiteral("desk_add_item_") + qs(b.id));
    addItem->setProperty("outline", true);
    // The Shop route gets both the business id and its name.
    owner_.ctx().link(addItem, route::Shop{b.id, b.name});
    layout->addWidget(name);
    layout->addWidget(kind);
    layout->addSpacing(4);
    addButton(layout, addItem);
    businessList_->addWidget(c);
  }
}

void DeskHome::refreshRadius() {
  const VoraState& state = owner_.state();
  // The text comes from radiusText in the current language. It also serves as the slider's tooltip
  // and accessible name, so a screen reader hears the distance.
  const QString label = qs(radiusText(state.radiusKm, owner_.l10n().languageCode()));
  radius_->setText(label);
  radiusSlider_->setToolTip(label);
  radiusSlider_->setAccessibleName(label);
  // Without the blocker, setValue would fire valueChanged and write the rounded value back through
  // setRadius. For example, a radius of 7.6 km would show the slider at 8 and then silently become
  // 8 km in the state.
  const QSignalBlocker quiet(radiusSlider_);
  radiusSlider_->setValue(static_cast<int>(std::lround(state.radiusKm)));
}

void DeskHome::remakeKitchens() {
  // Dropping the rows discards the existing tiles, so the keys set in refreshKitchens get freshly
  // built tiles, with new texts.
  tiles_->dropRows();
  refreshKitchens();
}

void DeskHome::refreshKitchens() {
  // Deleting a null pointer does nothing, so this is fine on the first call. The pointer is
  // cleared right after so the next call does not delete the status twice.
  delete status_;
  status_ = nullptr;
  const auto status = [this](Icon icon, Text message, std::optional<Text> detail = std::nullopt,
                             std::optional<Text> button = std::nullopt, std::function<void()> action = {}) {
    // Each status is inserted at index 0 of the kitchens box, above the tiles. At most one status
    // exists at a time, since the previous one was deleted above.
    status_ = new Status(icon, message, detail, button, std::move(action), this);
    // Translated right away, because the Status is built from Text pairs and would otherwise show
    // no text until the next locale change.
    status_->retranslate(owner_.l10n());
    kitchenList_->insertWidget(0, status_);
    return status_;
  };
  // Only the loaded phase refills shown_, so the idle, loading and failed phases end with an empty
  // key list and no tiles.
  shown_.clear();
  switch (kitchens_.phase()) {
    case KitchenList::Phase::idle:
    case KitchenList::Phase::loading:
      status(Icon::hourglass, t::kLoading)->setObjectName(QStringLiteral("kitchens_loading"));
      break;
    case KitchenList::Phase::failed: {
      // The retry button runs reload_, which starts a new catalog load.
      Status* failed = status(Icon::wifiOff, t::kLoadFailed, std::nullopt, t::kTryAgain, reload_);
      failed->setObjectName(QStringLiteral("kitchens_failed"));
      failed->button()->setObjectName(QStringLiteral("kitchens_retry"));
      break;
    }
    case KitchenList::Phase::loaded:
      // The kitchens are filtered by the shared state and the search text, which is normalised
      // through searchText first.
      shown_ = kitchens_.shown(owner_.state(), searchText(search_->text().toStdString()));
      // An empty result under a loaded list shows the "nothing matches" status with a hint to
      // widen the radius.
      if (shown_.empty())
        status(Icon::restaurant, t::kNothingMatches, t::kNothingInRadius)
            ->setObjectName(QStringLiteral("kitchens_none"));
      break;
  }
  std::vector<std::string> ids;
  ids.reserve(shown_.size());
  // The keys follow shown_'s order, so the tiles appear in that same order.
  for (const Kitchen* k : shown_) ids.emplace_back(k->id);
  tiles_->setKeys(std::move(ids));
}

// If polishAlone handles the event and returns true, short-circuiting skips QWidget::event for it.
bool DeskHome::event(QEvent* event) { return theme::polishAlone(this, event) || QWidget::event(event); }

}  // namespace vora
