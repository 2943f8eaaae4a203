/*
 * Runs the two-person map screen. Two city menus set first_ and second_, and each change starts a
 * new measurement. estimate computes a Gap between the two fixes right away. measure shows that
 * estimate, then asks for a walking and then a driving road route, applying them only if no newer
 * measurement has started. showGap pushes the gap into the three leg rows, the note and a fresh
 * GapPainter, and share formats the same gap for the clipboard.
 */
#include "app/ui/map/map_screen.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <QCoroTask>

#include "app/core/vora_state.h"
#include "app/l10n/shell_texts.h"
#include "app/market/market_config.h"
#include "app/market/service_pricing.h"
#include "app/ui/kit/box.h"
#include "app/ui/kit/cards.h"
#include "app/ui/kit/city_menu.h"
#include "app/ui/map/gap_painter.h"
#include "app/ui/map/map_texts.h"
#include "app/ui/phone/phone_texts.h"
#include "app/ui/routes.h"
#include "app/ui/theme.h"
#include "app/ui/toast.h"

namespace vora {

namespace t = map_text;

namespace {

// Both city menus use this label width, so their choosers line up.
constexpr int kMenuLabelWidth = 92;
constexpr int kMapHeight = 320;

// A row of the card: the leg's name, and its figures in bold at the end.
QLabel* legRow(Page& page, kit::ListCard* card, const char* key, Text name) {
  // legRow returns the value label so showGap can rewrite the figures; the leg's name stays bound
  // to the language.
  auto* row = new kit::Box(card);
  row->setObjectName(QString::fromLatin1(key));
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(18, 10, 18, 10);
  QLabel* label = theme::textLabel(row);
  label->setWordWrap(false);
  page.bindText(label, name);
  QLabel* value = theme::textLabel(row, theme::kBodyPixels, QFont::Bold);
  value->setWordWrap(false);
  value->setObjectName(QString::fromLatin1(key) + QStringLiteral("_value"));
  value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  line->addWidget(label, 1);
  line->addWidget(value);
  card->addRow(row);
  return value;
}

}  // namespace

MapScreen::MapScreen(AppContext& ctx, QWidget* parent) : Page(ctx, shell_text::kMap, parent) {
  setObjectName(QStringLiteral("map_screen"));
  watch(Change::session);
  // second_ is replaced by otherCityFor(first_) here, so the header's default never survives
  // construction.
  first_ = state().cityId;
  second_ = std::string(otherCityFor(first_));

  QLabel* lead = theme::makeFaint(theme::textLabel(this));
  bindText(lead, t::kLead);
  addItem(lead);

  me_ = new CityMenu(*this, t::kIAmIn, kMenuLabelWidth, QStringLiteral("map_city_me"), first_,
                     [this](std::string id) { choose(&first_, std::move(id)); }, this);
  them_ = new CityMenu(*this, t::kTheyAreIn, kMenuLabelWidth, QStringLiteral("map_city_them"),
                       second_, [this](std::string id) { choose(&second_, std::move(id)); }, this);
  addItem(me_);
  addItem(them_);

  view_ = new GapView(this);
  view_->setObjectName(QStringLiteral("map_view"));
  view_->setFixedHeight(kMapHeight);
  addItem(view_);

  auto* legs = new kit::ListCard(this);
  crow_ = legRow(*this, legs, "map_crow", t::kCrow);
  walk_ = legRow(*this, legs, "map_walk", t::kWalk);
  drive_ = legRow(*this, legs, "map_drive", t::kDrive);
  addItem(legs);

  note_ = theme::makeFaint(theme::textLabel(this, theme::kSmallPixels));
  note_->setObjectName(QStringLiteral("map_note"));
  addItem(note_);

  share_ = new QPushButton(this);
  share_->setObjectName(QStringLiteral("map_share"));
  bindText(share_, t::kCopyForThem);
  connect(share_, &QPushButton::clicked, this, [this] {
    QGuiApplication::clipboard()->setText(QString::fromStdString(share()));
    showToast(this, text(phone_text::kNumberCopied));
  });
  addItem(share_);
  list()->setAlignment(share_, Qt::AlignLeft);
  // The estimate fills the rows without waiting on the network; road routes are first requested on
  // the first show.
  estimate();
}

TripFix MapScreen::fixOf(const std::string& cityId) const {
  // Without a fix of its own the person stands at the city's centre, not at the default
  // position (which is in Phnom Penh whatever city was chosen).
  if (cityId == state().cityId && state().fix) return *state().fix;
  const City& c = city(cityId);
  return {c.latitude, c.longitude};
}

// labelOf uses the session's display name when there is a non-empty one, and the localized "You"
// otherwise.
std::string MapScreen::labelOf() const {
  const auto& session = state().session;
  if (session && !session->displayName.empty()) return session->displayName;
  return text(t::kYou).toStdString();
}

std::string MapScreen::cityName(const std::string& cityId) const {
  return std::string(city(cityId).nameFor(l10n().languageCode()));
}

std::string MapScreen::share() const {
  return gapShare(l10n().languageCode(), labelOf(), cityName(first_), cityName(second_), gap_);
}

void MapScreen::choose(std::string* which, std::string id) {
  // Picking the city already chosen does nothing, so it starts no new request.
  if (*which == id) return;
  *which = std::move(id);
  measure();
}

void MapScreen::showEvent(QShowEvent* event) {
  Page::showEvent(event);
  // shown_ makes only the first show measure; later measurements come from choose.
  if (shown_) return;
  shown_ = true;
  // Measured once the first frame is up, so opening the screen never waits on the estimate.
  QTimer::singleShot(0, this, [this] { measure(); });
}

void MapScreen::estimate() {
  // An empty first_ falls back to the state's city.
  const TripFix from = fixOf(first_.empty() ? state().cityId : first_);
  const TripFix to = fixOf(second_);
  gap_ = gapBetween(from.latitude, from.longitude, to.latitude, to.longitude);
  showGap();
}

void MapScreen::measure() {
  estimate();
  const TripFix from = fixOf(first_.empty() ? state().cityId : first_);
  const TripFix to = fixOf(second_);
  // Each measurement takes a new number. An answer is applied only if asked_ still holds that
  // number. For example, two quick picks take numbers 2 and 3, and when the first coroutine
  // resumes it finds 3, not 2, and returns.
  const uint64_t asked = ++asked_;
  // The coroutine lambda captures nothing; the screen pointer, the number, the fixes and the token
  // are copied into its frame.
  [](QPointer<MapScreen> self, uint64_t asked, TripFix from, TripFix to,
     std::string token) -> QCoro::Task<> {
    // The walking route is asked for first. The screen and the number are checked after each wait,
    // so a stale or deleted screen stops before the second request.
    const std::optional<RoadRoute> walk = co_await roadRoute(from, to, token, "WALK");
    if (!self || self->asked_ != asked) co_return;
    const std::optional<RoadRoute> drive = co_await roadRoute(from, to, token);
    if (!self || self->asked_ != asked) co_return;
    // The routes are merged onto gap_, which still holds this measurement's estimate because no
    // newer measure has run.
    self->gap_ = gapWithRoutes(self->gap_, drive, walk);
    self->showGap();
    emit self->measured();
  }(QPointer<MapScreen>(this), asked, from, to, state().token());
}

void MapScreen::refresh() {
  Page::refresh();
  me_->setCity(first_);
  them_->setCity(second_);
  showGap();
}

void MapScreen::showGap() {
  const std::string_view lang = l10n().languageCode();
  crow_->setText(QString::fromStdString(gapDistance(gap_.crow.meters)));
  walk_->setText(QString::fromStdString(gapLegLine(lang, gap_.walk)));
  drive_->setText(QString::fromStdString(gapLegLine(lang, gap_.drive)));
  // The note says "live" only when the drive leg was routed, whatever happened to the walk.
  note_->setText(text(gap_.drive.routed ? t::kLive : t::kEstimates));
  // The first pin carries the person's label and the second carries the other city's name.
  view_->setPainter(GapPainter(fixOf(first_.empty() ? state().cityId : first_), fixOf(second_),
                               QString::fromStdString(labelOf()),
                               QString::fromStdString(cityName(second_))));
}

void addMapScreens(RouteTable& routes) {
  routes.add<route::Map>([](AppContext& c, const route::Map&) -> Screen* { return new MapScreen(c); });
}

}  // namespace vora
