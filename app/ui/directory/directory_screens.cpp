#include "app/ui/directory/directory_screens.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include "app/core/vora_state.h"
#include "app/directory/orders.h"
#include "app/market/market_config.h"
#include "app/ui/art/vora_art.h"
#include "app/ui/directory/directory_texts.h"
#include "app/ui/directory/tap_row.h"
#include "app/ui/icons.h"
#include "app/ui/kit/cards.h"
#include "app/ui/kit/city_menu.h"
#include "app/ui/kit/money.h"
#include "app/ui/kit/qty_bar.h"
#include "app/ui/routes.h"
#include "app/ui/theme.h"

namespace vora {

namespace t = directory_text;

namespace {

constexpr int kMenuLabelWidth = 64;
constexpr int kSceneHeight = 120;
constexpr int kHeroHeight = 150;
constexpr int64_t kMostSeats = 1000000;
constexpr int64_t kMostAmbulances = 12;
constexpr int64_t kMostGoods = 1000000;

QString qsv(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

std::string_view langOf(const Screen& s) { return s.l10n().languageCode(); }

// A one-line label.
QLabel* line(QWidget* parent, int pixels = theme::kBodyPixels, QFont::Weight weight = QFont::Normal) {
  QLabel* label = theme::textLabel(parent, pixels, weight);
  label->setWordWrap(false);
  return label;
}

// The lead paragraph under a page's picture.
QLabel* lead(Page& page, Text text) {
  QLabel* label = theme::makeFaint(theme::textLabel(&page));
  page.bindText(label, text);
  return label;
}

VoraArt* hero(Page& page, VoraScene scene) {
  auto* art = new VoraArt(scene, theme::kCardRadius, &page);
  art->setFixedHeight(kHeroHeight);
  art->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return art;
}

}  // namespace

void payFor(AppContext& ctx, Booking booking) {
  ctx.state.setBooking(std::move(booking));
  ctx.open(route::Pay{});
}

// --- travel ---

TravelScreen::TravelScreen(AppContext& ctx, QWidget* parent) : Page(ctx, t::kBusAndAir, parent) {
  setObjectName(QStringLiteral("travel_screen"));
  watch({});
  auto* scenes = new QWidget(this);
  auto* pair = new QHBoxLayout(scenes);
  pair->setContentsMargins(0, 0, 0, 0);
  pair->setSpacing(8);
  for (const VoraScene scene : {VoraScene::bus, VoraScene::air}) {
    auto* art = new VoraArt(scene, theme::kCardRadius, scenes);
    art->setFixedHeight(kSceneHeight);
    pair->addWidget(art, 1);
  }
  addItem(scenes);
  addItem(lead(*this, t::kTravelLead));
  addItem(new CityMenu(*this, t::kFrom, kMenuLabelWidth, QStringLiteral("travel_from"), from_,
                       [this](std::string id) { from_ = std::move(id); showPassages(); }, this));
  addItem(new CityMenu(*this, t::kTo, kMenuLabelWidth, QStringLiteral("travel_to"), to_,
                       [this](std::string id) { to_ = std::move(id); showPassages(); }, this));
  addItem(new QtyBar(*this, kMostSeats, [this](int64_t n) { seats_ = n; showPassages(); }, this));
  rows_ = new kit::ListCard(this);
  rows_->setObjectName(QStringLiteral("travel_rows"));
  addItem(rows_);
  none_ = theme::makeFaint(theme::textLabel(this));
  none_->setObjectName(QStringLiteral("travel_none"));
  bindText(none_, t::kNoTicket);
  addItem(none_);
  showPassages();
}

void TravelScreen::refresh() {
  Page::refresh();
  if (changes() & Change::locale) showPassages();
}

void TravelScreen::showPassages() {
  rows_->clear();
  const std::string_view lang = langOf(*this);
  const std::vector<Passage> found = passagesBetween(from_, to_);
  for (const Passage& p : found) {
    auto* row = new TapRow([this, p] { payFor(ctx(), seatsBooking(langOf(*this), p, seats_)); }, rows_);
    row->setObjectName(qs("hop_" + p.id));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 10, 16, 10);
    layout->setSpacing(12);
    auto* icon = new QLabel(glyph(p.way == Way::air ? Icon::flight : Icon::directionsBus), row);
    icon->setFont(iconFont(theme::kRowIconPixels));
    theme::setTextColour(icon, theme::kPrimary);
    auto* words = new QVBoxLayout;
    words->setSpacing(2);
    QLabel* name = line(row, theme::kBodyPixels, QFont::DemiBold);
    name->setText(qsv(p.operatorFor(lang)));
    QLabel* figures = theme::makeFaint(line(row, theme::kSmallPixels));
    figures->setText(qs(clock(lang, p.minutes) + " · " + moneyUsd(p.usd)));
    words->addWidget(name);
    words->addWidget(figures);
    QLabel* total = line(row, theme::kBodyPixels, QFont::Bold);
    total->setObjectName(QStringLiteral("passage_total"));
    total->setText(kit::usdText(bulkUsd(seats_, p.usd)));
    layout->addWidget(icon);
    layout->addLayout(words, 1);
    layout->addWidget(total);
    rows_->addRow(row);
  }
  rows_->setVisible(!found.empty());
  none_->setVisible(found.empty());
}

// --- care ---

CareScreen::CareScreen(AppContext& ctx, QWidget* parent) : Page(ctx, t::kEmergency, parent) {
  setObjectName(QStringLiteral("care_screen"));
  watch(Change::market);
  addItem(hero(*this, VoraScene::care));
  addItem(lead(*this, t::kCareLead));
  siteLine_ = theme::textLabel(this, theme::kLeadPixels, QFont::Bold);
  siteLine_->setObjectName(QStringLiteral("care_site_line"));
  addItem(siteLine_);

  sites_ = new QComboBox(this);
  sites_->setObjectName(QStringLiteral("care_site"));
  addItem(sites_);
  connect(sites_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (index < 0) return;
    chosen_ = sites_->itemData(index).toString().toStdString();
    refresh();
  });

  QLabel* countLine = theme::makeFaint(theme::textLabel(this));
  bindText(countLine, t::kAmbulanceCount);
  addItem(countLine);
  addItem(new QtyBar(*this, kMostAmbulances, [this](int64_t n) { count_ = n; refresh(); }, this));

  QLabel* noteLabel = line(this);
  bindText(noteLabel, t::kCrewNote);
  note_ = new QLineEdit(this);
  note_->setObjectName(QStringLiteral("care_note"));
  noteLabel->setBuddy(note_);
  addItem(noteLabel);
  addItem(note_);

  send_ = new QPushButton(this);
  send_->setObjectName(QStringLiteral("send_ambulance"));
  connect(send_, &QPushButton::clicked, this, &CareScreen::send);
  call_ = new QPushButton(this);
  call_->setObjectName(QStringLiteral("care_call"));
  call_->setProperty("outline", true);
  connect(call_, &QPushButton::clicked, this, [this] { this->ctx().open(route::Phone{}); });
  auto* buttons = new QWidget(this);
  auto* row = new QHBoxLayout(buttons);
  row->setContentsMargins(0, 8, 0, 0);
  row->setSpacing(8);
  row->addWidget(send_);
  row->addWidget(call_);
  row->addStretch(1);
  addItem(buttons);
  refresh();
}

void CareScreen::refresh() {
  Page::refresh();
  const std::string_view lang = langOf(*this);
  const TripFix at = state().fix.value_or(TripFix{});
  const CareSite site = careSiteFor(chosen_, at.latitude, at.longitude);
  const TripQuote quote = ambulanceQuote(at.latitude, at.longitude, site.lat, site.lng);
  {
    const QSignalBlocker quiet(sites_);
    if (sites_->count() == 0 || changes() & Change::locale) {
      sites_->clear();
      for (const CareSite& s : careSites()) sites_->addItem(qsv(s.nameFor(lang)), qs(s.id));
    }
    sites_->setCurrentIndex(sites_->findData(qs(site.id)));
  }
  siteLine_->setText(text(t::kToSite) + qsv(site.nameFor(lang)) + QStringLiteral(" · ") +
                     qs(clock(lang, quote.minutes)) + QStringLiteral(" · ") +
                     qs(moneyUsd(runUsd(quote))));
  send_->setText(text(t::kSendAmbulance) + QStringLiteral(" · ") + qs(moneyUsd(ambulancesUsd(quote, count_))));
  call_->setText(text(t::kCallCrew) + QStringLiteral(" · ") + qs(moneyUsd(0)) + QStringLiteral(" · iroh"));
}

void CareScreen::send() {
  const std::string_view lang = langOf(*this);
  const TripFix at = state().fix.value_or(TripFix{});
  const CareSite site = careSiteFor(chosen_, at.latitude, at.longitude);
  const TripQuote quote = ambulanceQuote(at.latitude, at.longitude, site.lat, site.lng);
  state().setNote(note_->text().toStdString());
  payFor(ctx(), ambulanceBooking(lang, site, quote, count_));
}

// --- trade ---

ShelfTile::ShelfTile(Screen& owner, std::string title, std::string seller, std::string sellerCityId,
                     double unitUsd, std::string buyerCityId, std::string key, QWidget* parent)
    : QFrame(parent),
      owner_(owner),
      title_(std::move(title)),
      key_(std::move(key)),
      unitUsd_(unitUsd),
      quote_(shipBetween(sellerCityId, buyerCityId)) {
  setObjectName(qs(key_));
  theme::makeCard(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(18, 14, 18, 14);
  column->setSpacing(4);
  QLabel* name = theme::textLabel(this, theme::kLeadPixels, QFont::Bold);
  name->setText(qs(title_));
  QLabel* sellerLine = theme::makeFaint(line(this, theme::kSmallPixels));
  sellerLine->setText(qs(seller));
  column->addWidget(name);
  column->addWidget(sellerLine);
  if (!quote_) {
    QLabel* unknown = line(this, theme::kSmallPixels, QFont::DemiBold);
    unknown->setObjectName(QStringLiteral("tile_unknown"));
    theme::setTextColour(unknown, theme::kError);
    owner.bindText(unknown, t::kUnknownPlace);
    column->addWidget(unknown);
    return;
  }
  QLabel* from = line(this, theme::kSmallPixels);
  const City& sellerCity = city(sellerCityId);
  owner.onRebuild(from, [from, &sellerCity, unitUsd](const AppLocalizations& l) {
    from->setText(l.text(t::kFromCity) + qsv(sellerCity.nameFor(l.languageCode())) +
                  QStringLiteral(" · ") + qs(moneyUsd(unitUsd)));
  });
  runs_ = theme::makeFaint(line(this, theme::kSmallPixels));
  runs_->setObjectName(QStringLiteral("tile_runs"));
  column->addWidget(from);
  column->addWidget(runs_);

  toggle_ = new QPushButton(this);
  toggle_->setObjectName(QStringLiteral("tile_qty"));
  toggle_->setProperty("text_button", true);
  buy_ = new QPushButton(this);
  buy_->setObjectName(QStringLiteral("tile_buy"));
  connect(toggle_, &QPushButton::clicked, this, [this] {
    if (!bar_) {
      // Made when first asked for: most tiles are never bought in bulk.
      bar_ = new QtyBar(owner_, kMostGoods, [this](int64_t n) { quantity_ = n; showFigures(); }, this);
      static_cast<QVBoxLayout*>(layout())->insertWidget(layout()->count() - 1, bar_);
      bar_->show();
    } else {
      bar_->setVisible(!bar_->isVisible());
    }
    showFigures();
  });
  connect(buy_, &QPushButton::clicked, this, [this] {
    payFor(owner_.ctx(), shelfBooking(title_, key_, quantity_, unitUsd_, *quote_));
  });
  auto* actions = new QHBoxLayout;
  actions->setSpacing(8);
  actions->addWidget(toggle_);
  actions->addStretch(1);
  actions->addWidget(buy_);
  column->addLayout(actions);
  owner.onRebuild(this, [this](const AppLocalizations&) { showFigures(); });
}

void ShelfTile::showFigures() {
  const AppLocalizations& l = owner_.l10n();
  const double run = runUsd(*quote_);
  runs_->setText(qs(runsLine(l.languageCode(), haulCount(quantity_), run)));
  toggle_->setText(l.text(bar_ && bar_->isVisible() ? t::kHideQuantity : t::kQuantity));
  buy_->setText(l.text(t::kBuy) + QStringLiteral(" · ") + qs(moneyUsd(landedUsd(quantity_, run, unitUsd_))));
}

ShelfTile* goodTile(Screen& owner, const ShelfGood& good, const std::string& buyerCityId, QWidget* parent) {
  const std::string_view lang = owner.l10n().languageCode();
  return new ShelfTile(owner, std::string(good.titleFor(lang)), std::string(good.sellerFor(lang)),
                       good.cityId, good.usd, buyerCityId, "shelf:" + good.id, parent);
}

TradeScreen::TradeScreen(AppContext& ctx, QWidget* parent)
    : Page(ctx, t::kAnywhere, parent), buyer_(ctx.state.cityId) {
  setObjectName(QStringLiteral("trade_screen"));
  watch(Change::listings);
  addItem(hero(*this, VoraScene::market));
  addItem(lead(*this, t::kTradeLead));
  addItem(new CityMenu(*this, t::kIAmIn, kMenuLabelWidth, QStringLiteral("trade_city"), buyer_,
                       [this](std::string id) { buyer_ = std::move(id); showGoods(); }, this));
  search_ = new QLineEdit(this);
  search_->setObjectName(QStringLiteral("trade_search"));
  search_->setClearButtonEnabled(true);
  bindPlaceholder(search_, t::kSearchGoods);
  connect(search_, &QLineEdit::textChanged, this, [this] { showGoods(); });
  addItem(search_);
  auto* goods = new QWidget(this);
  goods->setObjectName(QStringLiteral("trade_goods"));
  goods_ = new QVBoxLayout(goods);
  goods_->setContentsMargins(0, 0, 0, 0);
  goods_->setSpacing(12);
  addItem(goods);
  showGoods();
}

void TradeScreen::refresh() {
  Page::refresh();
  // Tiles show names in the language in effect and the state's own items: made again for those.
  if (changes() & (Change::locale | Change::listings)) showGoods();
}

void TradeScreen::showGoods() {
  clearLayout(goods_);
  auto* host = goods_->parentWidget();
  const std::string search = search_->text().toStdString();
  for (const ShelfGood& g : shelfGoods()) {
    if (goodMatches(g, search)) goods_->addWidget(goodTile(*this, g, buyer_, host));
  }
  for (const ShopItem& item : state().items) {
    if (item.removed) continue;
    const BusinessListing* business = nullptr;
    for (const BusinessListing& b : state().businesses) {
      if (b.id == item.businessId) business = &b;
    }
    goods_->addWidget(new ShelfTile(*this, item.description, business ? business->name : std::string(),
                                    business ? business->cityId : state().cityId, item.usd, buyer_,
                                    "shop:" + item.id, host));
  }
}

void addDirectoryScreens(RouteTable& routes) {
  routes.add<route::Travel>([](AppContext& c, const route::Travel&) -> Screen* { return new TravelScreen(c); });
  routes.add<route::Care>([](AppContext& c, const route::Care&) -> Screen* { return new CareScreen(c); });
  routes.add<route::Trade>([](AppContext& c, const route::Trade&) -> Screen* { return new TradeScreen(c); });
}

}  // namespace vora
