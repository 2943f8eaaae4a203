/*
 * Builds four directory pages and their routes: networks and lines, bus and air passages,
 * ambulance dispatch, and goods to buy anywhere as ShelfTiles. Each page builds its widgets once
 * in its constructor. refresh() and the show* methods then fill in texts and figures from the
 * state and from member counts set by quantity bars. Tapping a row or a buy button turns the
 * current choice into a booking and hands it to payFor. Names that depend on the language are
 * filled again only when changes() includes Change::locale; figures are redrawn on every refresh.
 */
#include "app/ui/directory/directory_screens.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>

#include <cmath>

#include "app/core/vora_state.h"
#include "app/directory/orders.h"
#include "app/market/market_config.h"
#include "app/ui/art/vora_art.h"
#include "app/ui/directory/directory_texts.h"
#include "app/ui/directory/tap_row.h"
#include "app/ui/hero.h"
#include "app/ui/icons.h"
#include "app/ui/kit/box.h"
#include "app/ui/kit/cards.h"
#include "app/ui/kit/chips.h"
#include "app/ui/kit/city_menu.h"
#include "app/ui/kit/money.h"
#include "app/ui/kit/qty_bar.h"
#include "app/ui/navigator.h"
#include "app/ui/pay/pay_screen.h"
#include "app/ui/routes.h"
#include "app/ui/theme.h"

namespace vora {

namespace t = directory_text;

namespace {

// Shared sizes: the label width of the city menus, the heights of the scene and hero pictures, and
// the largest number each quantity bar allows.
constexpr int kMenuLabelWidth = 64;
constexpr int kSceneHeight = 120;
constexpr int kHeroHeight = 150;
constexpr int64_t kMostSeats = 1000000;
constexpr int64_t kMostAmbulances = 12;
constexpr int64_t kMostGoods = 1000000;
constexpr int64_t kMostLines = 1000000;

// The string is converted with its explicit size because a string_view need not end in a null.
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

// The hero picture has a fixed height and takes the full width.
VoraArt* hero(Page& page, VoraScene scene) {
  auto* art = new VoraArt(scene, theme::kCardRadius, &page);
  art->setFixedHeight(kHeroHeight);
  art->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return art;
}

// A name over a faint line of figures, and a figure at the end.
struct NamedFigures {
  QLabel* name;
  QLabel* figures;
  QLabel* end;
};

// Lays out a name over a faint figures line, with a bold end label on the right. The labels start
// empty, and callers fill them in and name them.
NamedFigures fillRow(QWidget* row) {
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(16, 10, 16, 10);
  layout->setSpacing(12);
  auto* words = new QVBoxLayout;
  words->setSpacing(2);
  NamedFigures out{line(row, theme::kBodyPixels, QFont::DemiBold), theme::makeFaint(line(row, theme::kSmallPixels)),
                   line(row, theme::kBodyPixels, QFont::Bold)};
  words->addWidget(out.name);
  words->addWidget(out.figures);
  layout->addLayout(words, 1);
  layout->addWidget(out.end);
  return out;
}

// A button at the start of a row of its own, as wide as its text.
QWidget* buttonRow(QWidget* parent, QPushButton* button) {
  auto* row = new kit::Box(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(button);
  layout->addStretch(1);
  return row;
}

}  // namespace

// --- mobile and internet ---

LinkScreen::LinkScreen(AppContext& ctx, QWidget* parent) : Page(ctx, t::kMobileAndInternet, parent) {
  setObjectName(QStringLiteral("link_screen"));
  // Market changes are watched too, so refresh() reads the networks for the current city again and
  // redraws the figures.
  watch(Change::market);
  auto* banner = new Hero(VoraScene::fiber, t::kLinkHero, this);
  onRebuild(banner, [banner](const AppLocalizations& l) { banner->retranslate(l); });
  addItem(banner);
  auto* call = new VoraArt(VoraScene::call, theme::kCardRadius, this);
  call->setFixedHeight(kSceneHeight);
  call->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  addItem(call);

  // The networks, as read now.
  QLabel* mobile = kit::sectionTitle(this);
  mobile->setWordWrap(false);
  bindText(mobile, t::kMobileLine);
  addItem(mobile);
  simOn_ = line(this, theme::kBodyPixels, QFont::Bold);
  simOn_->setObjectName(QStringLiteral("sim_on"));
  addItem(simOn_);
  auto* paces = new kit::ListCard(this);
  // There is one pace row per hostNets() entry, in that order. showNames relies on paces_[i]
  // belonging to hostNets()[i].
  for (const HostNet& net : hostNets()) {
    auto* row = new kit::Box(paces);
    row->setObjectName(qs("pace_" + net.id));
    const NamedFigures parts = fillRow(row);
    parts.figures->setObjectName(QStringLiteral("pace_mbps"));
    parts.end->setObjectName(QStringLiteral("pace_mark"));
    paces_.push_back({parts.name, parts.figures, parts.end});
    paces->addRow(row);
  }
  addItem(paces);
  auto* recheck = new QPushButton(this);
  recheck->setObjectName(QStringLiteral("sim_recheck"));
  recheck->setProperty("outline", true);
  bindText(recheck, t::kRecheck);
  // Recheck asks for a new reading of the current city and redraws at once, without waiting for a
  // refresh.
  connect(recheck, &QPushButton::clicked, this, [this] {
    reading_.recheck(state().cityId);
    showReading();
  });
  addItem(buttonRow(this, recheck));

  // SIM lines of the chosen plan.
  plans_ = new ChoiceChips(
      [this](int index) {
        // The chip index is an index into mobilePlans(), because the chips are added in that order
        // further down.
        planId_ = mobilePlans()[static_cast<size_t>(index)].id;
        showLine();
      },
      this);
  for (const MobilePlan& p : mobilePlans()) plans_->add(qs("plan_" + p.id));
  addItem(plans_);
  voice_ = line(this);
  voice_->setObjectName(QStringLiteral("sim_voice"));
  addItem(voice_);
  // Every change in the number of lines re-issues them at once through showLine().
  auto* linesBar = new QtyBar(*this, kMostLines, [this](int64_t n) { lines_ = n; showLine(); }, this);
  linesBar->setObjectName(QStringLiteral("sim_qty"));
  addItem(linesBar);
  issued_ = theme::makeFaint(line(this, theme::kSmallPixels));
  issued_->setObjectName(QStringLiteral("sim_lines"));
  addItem(issued_);
  provision_ = new QPushButton(this);
  provision_->setObjectName(QStringLiteral("provision_line"));
  connect(provision_, &QPushButton::clicked, this, &LinkScreen::provision);
  addItem(buttonRow(this, provision_));

  // Hotspots.
  QLabel* hotspotsTitle = kit::sectionTitle(this);
  bindText(hotspotsTitle, t::kHotspots);
  addItem(hotspotsTitle);
  auto* hotspotBar = new QtyBar(*this, kMostLines, [this](int64_t n) { hotspots_ = n; showPrices(); }, this);
  hotspotBar->setObjectName(QStringLiteral("hotspot_qty"));
  addItem(hotspotBar);
  auto* hotspots = new kit::ListCard(this);
  for (const HomeHotspot& h : homeHotspots()) {
    // The tap books hotspots_ units of this hotspot, read at the time of the tap, so the bar above
    // sets the count.
    auto* row = new TapRow([this, &h] { payFor(this->ctx(), hotspotBooking(langOf(*this), h, hotspots_)); }, hotspots);
    row->setObjectName(qs("hotspot_" + h.id));
    const NamedFigures parts = fillRow(row);
    parts.end->setObjectName(QStringLiteral("row_price"));
    hotspotRows_.push_back({row, parts.name, parts.figures, parts.end});
    hotspots->addRow(row);
  }
  addItem(hotspots);

  // Fixed lines: every row is made once; the search shows or hides them.
  QLabel* fiberTitle = kit::sectionTitle(this);
  bindText(fiberTitle, t::kFiberAndCable);
  addItem(fiberTitle);
  search_ = new QLineEdit(this);
  search_->setObjectName(QStringLiteral("fiber_search"));
  search_->setClearButtonEnabled(true);
  bindPlaceholder(search_, t::kSearchOperators);
  // Each keystroke re-filters the already built fiber rows. No rows are made or destroyed.
  connect(search_, &QLineEdit::textChanged, this, [this] { showFound(); });
  addItem(search_);
  auto* fiberBar = new QtyBar(*this, kMostLines, [this](int64_t n) { fixedLines_ = n; showPrices(); }, this);
  fiberBar->setObjectName(QStringLiteral("fiber_qty"));
  addItem(fiberBar);
  found_ = theme::makeFaint(line(this, theme::kSmallPixels));
  found_->setObjectName(QStringLiteral("fiber_count"));
  addItem(found_);
  auto* fibers = new kit::ListCard(this);
  fibers->setObjectName(QStringLiteral("fiber_rows"));
  for (const FiberPlan& f : fiberPlans()) {
    // Like the hotspot rows: fixedLines_ is read when the row is tapped.
    auto* row = new TapRow([this, &f] { payFor(this->ctx(), fiberBooking(langOf(*this), f, fixedLines_)); }, fibers);
    row->setObjectName(qs("fiber_" + f.id));
    const NamedFigures parts = fillRow(row);
    parts.end->setObjectName(QStringLiteral("row_price"));
    fiberRows_.push_back({row, parts.name, parts.figures, parts.end});
    fibers->addRow(row);
  }
  addItem(fibers);

  // Coverage, folded until asked for.
  auto* header = new TapRow(
      [this] {
        // The town list is built on the first tap, then only shown and hidden on later taps.
        if (!towns_) {
          towns_ = new kit::ListCard(this);
          towns_->setObjectName(QStringLiteral("coverage_towns"));
          addItem(towns_);
          showTowns();
        } else {
          towns_->setVisible(!towns_->isVisible());
        }
        // isVisibleTo(this) follows the list's own shown state, so the arrow is right even while
        // the page itself is hidden.
        static_cast<QToolButton*>(coverageArrow_)->setArrowType(towns_->isVisibleTo(this) ? Qt::DownArrow : Qt::RightArrow);
      },
      this);
  header->setObjectName(QStringLiteral("coverage"));
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(0, 6, 0, 6);
  headerRow->setSpacing(8);
  auto* arrow = new QToolButton(header);
  arrow->setArrowType(Qt::RightArrow);
  arrow->setAutoRaise(true);
  // The arrow lets mouse events through and takes no focus, so clicks on it reach the header
  // TapRow.
  arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
  arrow->setFocusPolicy(Qt::NoFocus);
  coverageArrow_ = arrow;
  coverage_ = kit::sectionTitle(header);
  coverage_->setObjectName(QStringLiteral("coverage_title"));
  headerRow->addWidget(arrow);
  headerRow->addWidget(coverage_, 1);
  addItem(header);
  // The first refresh fills every text and figure that the constructor left empty.
  refresh();
}

void LinkScreen::refresh() {
  Page::refresh();
  // The reading is pointed at the current city before showReading reads it.
  reading_.follow(state().cityId);
  if (changes() & Change::locale) showNames();
  showReading();
}

// Falls back to the first plan when planId_ matches none, as it does before any chip is chosen.
// This needs mobilePlans() to be non-empty.
const MobilePlan& LinkScreen::plan() const {
  for (const MobilePlan& p : mobilePlans()) {
    if (p.id == planId_) return p;
  }
  return mobilePlans().front();
}

void LinkScreen::showReading() {
  const std::string_view lang = langOf(*this);
  const MultiNet net = reading_.read(state().cityId);
  // hostNet can give null when the fastest network is not known. The name then drops out of the
  // line, leaving only the count and the fixed words.
  const HostNet* data = hostNet(net.fastest);
  simOn_->setText(QString::number(net.paces.size()) + text(t::kNetworksLive) +
                  (data ? qsv(data->nameFor(lang)) : QString()) + text(t::kLineEnd));
  // The loop is bounded by both sizes, so a reading with more or fewer paces than there are rows
  // only fills the rows both have.
  for (size_t i = 0; i < net.paces.size() && i < paces_.size(); ++i) {
    const IspPace& pace = net.paces[i];
    paces_[i].mbps->setText(QString::number(std::llround(pace.mbps)) + QStringLiteral(" Mbps"));
    // The fastest network's row says Data in the success colour; every other row says Live in the
    // secondary ink.
    paces_[i].mark->setText(text(pace.hostId == net.fastest ? t::kData : t::kLive));
    theme::setTextColour(paces_[i].mark, pace.hostId == net.fastest ? theme::kSuccess : theme::kInkSecondary);
  }
  showLine();
}

void LinkScreen::showLine() {
  const MobilePlan& p = plan();
  const auto& all = mobilePlans();
  // The chip index comes from pointer arithmetic. This works because plan() always returns a
  // reference into mobilePlans() itself, through either the loop or front().
  plans_->select(static_cast<int>(&p - all.data()));
  voice_->setText(text(t::kVoice) + qs(moneyUsd(0)) + QStringLiteral(" · ") +
                  (p.gb > 0 ? QString::number(p.gb) + QStringLiteral(" GB") : text(t::kUnmetered)));
  // The issued lines and their total price both come from one issueLines call for lines_ lines of
  // the chosen plan.
  const IssuedLines lines = issueLines(lines_, p.id, p.usd);
  issued_->setText(qs(issuedRange(lines)));
  provision_->setText(text(t::kProvision) + QStringLiteral(" · ") + qs(moneyUsd(lines.usd)));
}

// The row vectors must have the same lengths as the catalogue lists they index, since the
// constructor built one row per entry.
void LinkScreen::showNames() {
  const std::string_view lang = langOf(*this);
  const auto& plans = mobilePlans();
  for (size_t i = 0; i < plans.size(); ++i) {
    plans_->chips()[i]->setText(qsv(plans[i].nameFor(lang)) + QStringLiteral(" · ") + kit::usdText(plans[i].usd));
  }
  const auto& nets = hostNets();
  for (size_t i = 0; i < nets.size(); ++i) paces_[i].name->setText(qsv(nets[i].nameFor(lang)));
  const auto& hotspots = homeHotspots();
  for (size_t i = 0; i < hotspots.size(); ++i) {
    hotspotRows_[i].name->setText(qsv(hotspots[i].nameFor(lang)));
    hotspotRows_[i].figures->setText(QStringLiteral("5G+ · ") + kit::usdText(hotspots[i].usd));
  }
  const auto& fibers = fiberPlans();
  for (size_t i = 0; i < fibers.size(); ++i) {
    fiberRows_[i].name->setText(qsv(fibers[i].nameFor(lang)));
    fiberRows_[i].figures->setText(QString::number(fibers[i].gbps) + QStringLiteral(" Gbps · ") +
                                   text(fibers[i].medium == Medium::cable ? t::kCable : t::kFiber) +
                                   QStringLiteral(" · ") + kit::usdText(fibers[i].usd));
  }
  // While populatedSaturated() holds, the title shows the number of towns reached; otherwise it
  // shows the plain coverage text.
  coverage_->setText(populatedSaturated()
                         ? QString::number(populatedTowns().size()) + text(t::kCentersReached)
                         : text(t::kCoverage));
  // The town names are rebuilt in the new language only if the list has already been opened once.
  if (towns_) showTowns();
  showPrices();
  showFound();
}

void LinkScreen::showPrices() {
  const auto& hotspots = homeHotspots();
  for (size_t i = 0; i < hotspots.size(); ++i) {
    // Each price is the bulk price of the current hotspot count at that hotspot's unit price.
    // Fiber below works the same way with fixedLines_.
    hotspotRows_[i].price->setText(kit::usdText(bulkUsd(hotspots_, hotspots[i].usd)));
  }
  const auto& fibers = fiberPlans();
  for (size_t i = 0; i < fibers.size(); ++i) {
    fiberRows_[i].price->setText(kit::usdText(bulkUsd(fixedLines_, fibers[i].usd)));
  }
}

void LinkScreen::showFound() {
  const std::string search = search_->text().toStdString();
  const auto& fibers = fiberPlans();
  int found = 0;
  for (size_t i = 0; i < fibers.size(); ++i) {
    const bool match = fiberMatches(fibers[i], search);
    fiberRows_[i].row->setVisible(match);
    // The match adds 1 or 0 to the count shown under the search.
    found += match;
  }
  found_->setText(QString::number(found) + text(t::kKinds));
}

void LinkScreen::showTowns() {
  // The town rows are dropped and made again, so repeated calls never double the list.
  towns_->clear();
  const std::string_view lang = langOf(*this);
  for (const TownLink& town : populatedTowns()) {
    auto* row = new kit::Box(towns_);
    row->setObjectName(qs("town_" + town.cityId));
    const NamedFigures parts = fillRow(row);
    parts.name->setText(qsv(city(town.cityId).nameFor(lang)));
    parts.figures->setText(QString::number(town.gbps) + QStringLiteral(" Gbps · ") + qs(town.network));
    parts.end->hide();
    towns_->addRow(row);
  }
}

void LinkScreen::provision() {
  const MultiNet net = reading_.read(state().cityId);
  const HostNet* data = hostNet(net.fastest);
  // With no fastest network there is nothing to carry the lines, so the tap does nothing.
  if (!data) return;
  payFor(ctx(), linesBooking(langOf(*this), plan(), *data, lines_));
}

// --- travel ---

TravelScreen::TravelScreen(AppContext& ctx, QWidget* parent) : Page(ctx, t::kBusAndAir, parent) {
  setObjectName(QStringLiteral("travel_screen"));
  // No extra change kinds are watched. refresh() only lists the passages again when the language
  // changes.
  watch({});
  auto* scenes = new kit::Box(this);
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
  // The row list is emptied and rebuilt on each call, one TapRow per passage found.
  const std::vector<Passage> found = passagesBetween(from_, to_);
  for (const Passage& p : found) {
    // The passage is captured by value, so the row keeps it after found is gone. seats_ is read
    // when the row is tapped.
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
    // The total is the bulk price of seats_ seats at the passage's unit price.
    total->setText(kit::usdText(bulkUsd(seats_, p.usd)));
    layout->addWidget(icon);
    layout->addLayout(words, 1);
    layout->addWidget(total);
    rows_->addRow(row);
  }
  // When no passage is found, the card is hidden and the "no ticket" line is shown instead.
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
    // An index below zero comes from an empty or cleared box and is ignored.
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
  auto* buttons = new kit::Box(this);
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
  // Without a fix, a default TripFix supplies the coordinates.
  const TripFix at = state().fix.value_or(TripFix{});
  const CareSite site = careSiteFor(chosen_, at.latitude, at.longitude);
  const TripQuote quote = ambulanceQuote(at.latitude, at.longitude, site.lat, site.lng);
  {
    // Signals are blocked so that refilling and re-selecting the box does not run the index
    // handler, which would call refresh() again.
    const QSignalBlocker quiet(sites_);
    // The sites are listed on the first run and again only when the language changes.
    if (sites_->count() == 0 || changes() & Change::locale) {
      sites_->clear();
      for (const CareSite& s : careSites()) sites_->addItem(qsv(s.nameFor(lang)), qs(s.id));
    }
    // findData gives -1 if the site is not listed, and the box then shows no choice.
    sites_->setCurrentIndex(sites_->findData(qs(site.id)));
  }
  siteLine_->setText(text(t::kToSite) + qsv(site.nameFor(lang)) + QStringLiteral(" · ") +
                     qs(clock(lang, quote.minutes)) + QStringLiteral(" · ") +
                     qs(moneyUsd(runUsd(quote))));
  send_->setText(text(t::kSendAmbulance) + QStringLiteral(" · ") + qs(moneyUsd(ambulancesUsd(quote, count_))));
  call_->setText(text(t::kCallCrew) + QStringLiteral(" · ") + qs(moneyUsd(0)) + QStringLiteral(" · iroh"));
}

// The quote is worked out again from the current fix and choice instead of being taken from the
// shown text. The crew note is saved to the state before payment starts.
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
    : QWidget(parent),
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
  // When there is no shipping quote, the tile only shows an error line and returns. No buttons or
  // runs line are made, and showFigures is never hooked up, so it never reads the missing quote.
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
  // The "from" line is set again in the new language on each rebuild of the owner.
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
      // The bar goes in just before the last item of the column, which is the actions row. With
      // four items it lands at index 3, above the buttons.
      static_cast<QVBoxLayout*>(layout())->insertWidget(layout()->count() - 1, bar_);
      bar_->show();
    } else {
      bar_->setVisible(!bar_->isVisible());
    }
    showFigures();
  });
  connect(buy_, &QPushButton::clicked, this, [this] {
    // The quote is dereferenced here only because these buttons exist only when quote_ holds a
    // value.
    payFor(owner_.ctx(), shelfBooking(title_, key_, quantity_, unitUsd_, *quote_));
  });
  auto* actions = new QHBoxLayout;
  actions->setSpacing(8);
  actions->addWidget(toggle_);
  actions->addStretch(1);
  actions->addWidget(buy_);
  column->addLayout(actions);
  // The first rebuild fills the runs line and both button texts, which start empty.
  owner.onRebuild(this, [this](const AppLocalizations&) { showFigures(); });
}

void ShelfTile::showFigures() {
  const AppLocalizations& l = owner_.l10n();
  const double run = runUsd(*quote_);
  // The number of runs follows the quantity through haulCount, and each run is priced at run.
  runs_->setText(qs(runsLine(l.languageCode(), haulCount(quantity_), run)));
  toggle_->setText(l.text(bar_ && bar_->isVisible() ? t::kHideQuantity : t::kQuantity));
  buy_->setText(l.text(t::kBuy) + QStringLiteral(" · ") + qs(moneyUsd(landedUsd(quantity_, run, unitUsd_))));
}

// The key prefix "shelf:" tells catalogue goods apart from the user's own shop items, which get
// "shop:".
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
  auto* goods = new kit::Box(this);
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
  // The old tiles are cleared and every tile is made again, so the search, the buyer's city and
  // the language all take effect together.
  clearLayout(goods_);
  auto* host = goods_->parentWidget();
  const std::string search = search_->text().toStdString();
  for (const ShelfGood& g : shelfGoods()) {
    // Catalogue goods are filtered by the search. The state's own items below are listed whatever
    // the search says.
    if (goodMatches(g, search)) goods_->addWidget(goodTile(*this, g, buyer_, host));
  }
  for (const ShopItem& item : state().items) {
    // Removed items are skipped.
    if (item.removed) continue;
    const BusinessListing* business = nullptr;
    for (const BusinessListing& b : state().businesses) {
      // If several businesses share the id, the last one wins. If none matches, the seller name is
      // empty and the state's city is used as the seller's city.
      if (b.id == item.businessId) business = &b;
    }
    goods_->addWidget(new ShelfTile(*this, item.description, business ? business->name : std::string(),
                                    business ? business->cityId : state().cityId, item.usd, buyer_,
                                    "shop:" + item.id, host));
  }
}

void addDirectoryScreens(RouteTable& routes) {
  // Only the link page is created with the navigator as its parent; the other three are created
  // with no parent.
  routes.add<route::Link>([](AppContext& c, const route::Link&) -> Screen* { return new LinkScreen(c, &c.nav); });
  routes.add<route::Travel>([](AppContext& c, const route::Travel&) -> Screen* { return new TravelScreen(c); });
  routes.add<route::Care>([](AppContext& c, const route::Care&) -> Screen* { return new CareScreen(c); });
  routes.add<route::Trade>([](AppContext& c, const route::Trade&) -> Screen* { return new TradeScreen(c); });
}

bool ShelfTile::event(QEvent* event) { return theme::polishAlone(this, event) || QWidget::event(event); }

}  // namespace vora
