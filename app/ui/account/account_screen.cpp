/*
 * Shows the account page: who is signed in, a card with links to open a business or list a
 * vehicle, a driving card with a duty switch and the driver's customer rooms, the user's
 * businesses and vehicles, and a sign-out button. The constructor lays out the fixed widgets once
 * and keeps pointers to those whose content changes. refresh() fills them from the state through
 * one refresher per section. Each refresher consults changes() to decide whether to rebuild its
 * widgets or leave them. Rebuilt lists are cleared and created anew, so no widget of an earlier
 * pass is reused.
 */
#include "app/ui/account/account_screen.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/core/vora_state.h"
#include "app/driver/driver_rules.h"
#include "app/driver/driving.h"
#include "app/listings/cambodia_rules.h"
#include "app/ui/account/account_texts.h"
#include "app/ui/driver/drive_screen.h"
#include "app/ui/driver/drive_texts.h"
#include "app/ui/icons.h"
#include "app/ui/kit/box.h"
#include "app/ui/kit/cards.h"
#include "app/ui/kit/check_box.h"
#include "app/ui/navigator.h"
#include "app/ui/reply_mark_view.h"
#include "app/ui/signin/sign_in_texts.h"
#include "app/ui/theme.h"

namespace vora {

namespace {

namespace t = account_text;

}  // namespace

void addAccountScreens(RouteTable& routes) {
  // Each visit to route::Account makes a fresh screen, built from the app context alone.
  routes.add<route::Account>([](AppContext& c, const route::Account&) -> Screen* { return new AccountScreen(c); });
}

AccountScreen::AccountScreen(AppContext& ctx, QWidget* parent)
    : Page(ctx, t::kAccount, parent, theme::kWideWidth) {
  setObjectName(QStringLiteral("account_screen"));
  // Reply marks follow the messages; the rest the session and the listings.
  watch(Change::session | Change::listings | Change::messages | Change::trust | Change::drive);

  // Who is signed in.
  QWidget* who = kit::card(this, {18, 16, 18, 16}, 4);
  who->setObjectName(QStringLiteral("account_identity"));
  auto* whoRow = new QHBoxLayout;
  whoRow->setSpacing(14);
  auto* avatar = new QLabel(glyph(Icon::person), who);
  avatar->setFont(iconFont(theme::kAvatarIconPixels));
  avatar->setAlignment(Qt::AlignCenter);
  avatar->setFixedSize(52, 52);
  // A 26px radius on a 52px square makes the avatar a circle.
  avatar->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 26px;")
                            .arg(theme::css(theme::kOnSecondary), theme::css(theme::kSecondary)));
  auto* whoText = new QVBoxLayout;
  whoText->setSpacing(2);
  signedOut_ = theme::textLabel(who, theme::kLeadPixels, QFont::Medium);
  signedOut_->setObjectName(QStringLiteral("account_signed_out"));
  // This label shows only while there is no session; refreshIdentity hides name and method then.
  bindText(signedOut_, sign_in_text::kCouldNotSignIn);
  name_ = theme::textLabel(who, theme::kTitlePixels, QFont::Bold);
  name_->setObjectName(QStringLiteral("account_name"));
  name_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  method_ = theme::makeFaint(theme::textLabel(who));
  method_->setObjectName(QStringLiteral("account_method"));
  method_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  whoText->addWidget(signedOut_);
  whoText->addWidget(name_);
  whoText->addWidget(method_);
  whoRow->addWidget(avatar, 0, Qt::AlignTop);
  whoRow->addLayout(whoText, 1);
  kit::cardLayout(who)->addLayout(whoRow);
  addItem(who);

  // Earning.
  QWidget* earn = kit::card(this, {18, 16, 18, 16}, 8);
  earn->setObjectName(QStringLiteral("account_earn"));
  QVBoxLayout* earnLayout = kit::cardLayout(earn);
  auto* earnTitle = kit::sectionTitle(earn);
  bindText(earnTitle, t::kEarn);
  auto* earnLine = theme::textLabel(earn);
  bindText(earnLine, t::kEarnLine);
  auto* driversLine = theme::makeFaint(theme::textLabel(earn, theme::kSmallPixels));
  bindText(driversLine, t::kDriversLine);
  auto* openBusiness = new QPushButton(earn);
  openBusiness->setObjectName(QStringLiteral("open_business"));
  openBusiness->setIcon(makeIcon(Icon::store, theme::color(theme::kOnPrimary)));
  bindText(openBusiness, t::kOpenBusiness);
  ctx.link(openBusiness, route::Business{});
  auto* listVehicle = new QPushButton(earn);
  listVehicle->setObjectName(QStringLiteral("list_vehicle"));
  listVehicle->setProperty("outline", true);
  listVehicle->setIcon(makeIcon(Icon::directionsCar, theme::color(theme::kInk)));
  bindText(listVehicle, t::kListVehicle);
  ctx.link(listVehicle, route::VehicleListing{});
  auto* earnButtons = new QHBoxLayout;
  earnButtons->setSpacing(10);
  earnButtons->addWidget(openBusiness);
  earnButtons->addWidget(listVehicle);
  earnButtons->addStretch(1);
  earnLayout->addWidget(earnTitle);
  earnLayout->addWidget(earnLine);
  earnLayout->addWidget(driversLine);
  earnLayout->addSpacing(4);
  earnLayout->addLayout(earnButtons);
  addItem(earn);

  // Driving.
  QWidget* drive = kit::card(this, {18, 16, 18, 16}, 8);
  drive->setObjectName(QStringLiteral("account_drive"));
  QVBoxLayout* driveLayout = kit::cardLayout(drive);
  auto* driveTitle = kit::sectionTitle(drive);
  bindText(driveTitle, drive_text::kDriveWithVora);
  driveStatus_ = theme::textLabel(drive);
  driveStatus_->setObjectName(QStringLiteral("drive_status"));
  driveButton_ = new QPushButton(drive);
  driveButton_->setObjectName(QStringLiteral("drive_with_vora"));
  driveButton_->setProperty("outline", true);
  driveButton_->setIcon(makeIcon(Icon::directionsCar, theme::color(theme::kInk)));
  ctx.link(driveButton_, route::Drive{});
  duty_ = new kit::CheckBox(drive);
  duty_->setObjectName(QStringLiteral("duty_switch"));
  bindText(duty_, drive_text::kOnDuty);
  // setDriving may refuse the switch; refreshDrive then sets the box back to state().driving with
  // its signals blocked, so this slot does not run again.
  connect(duty_, &QCheckBox::toggled, this, [this](bool on) {
    setDriving(state(), on);
    refreshDrive();  // a refused switch goes back at once
  });
  dutyLine_ = theme::makeFaint(theme::textLabel(drive, theme::kSmallPixels));
  dutyLine_->setObjectName(QStringLiteral("duty_line"));
  // The rooms box is hidden unless the user is driving and has a driver profile.
  rooms_ = new kit::Box(drive);
  rooms_->setObjectName(QStringLiteral("duty_rooms"));
  auto* roomsLayout = new QVBoxLayout(rooms_);
  roomsLayout->setContentsMargins(0, 4, 0, 0);
  roomsLayout->setSpacing(6);
  auto* roomsTitle = theme::textLabel(rooms_, theme::kBodyPixels, QFont::DemiBold);
  bindText(roomsTitle, drive_text::kCustomerRooms);
  roomsLayout->addWidget(roomsTitle);
  roomList_ = new QVBoxLayout;
  roomList_->setSpacing(6);
  roomsLayout->addLayout(roomList_);
  driveLayout->addWidget(driveTitle);
  driveLayout->addWidget(driveStatus_);
  driveLayout->addWidget(driveButton_, 0, Qt::AlignLeft);
  driveLayout->addWidget(duty_);
  driveLayout->addWidget(dutyLine_);
  driveLayout->addWidget(rooms_);
  addItem(drive);

  // The user's businesses and vehicles, rebuilt from the state.
  const auto section = [this](const char* name, Text title, QVBoxLayout*& list) {
    auto* box = new kit::Box(this);
    box->setObjectName(QString::fromLatin1(name));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(10);
    auto* heading = kit::sectionTitle(box);
    bindText(heading, title);
    layout->addWidget(heading);
    list = new QVBoxLayout;
    list->setSpacing(10);
    layout->addLayout(list);
    addItem(box);
    return box;
  };
  // section stores each new list layout through its reference parameter, so businessList_ and
  // vehicleList_ are set here, before refresh() fills them.
  businesses_ = section("account_businesses", t::kMyBusinesses, businessList_);
  vehicles_ = section("account_vehicles", t::kMyVehicles, vehicleList_);

  auto* signOut = new QPushButton(this);
  signOut->setObjectName(QStringLiteral("sign_out"));
  signOut->setProperty("text_button", true);
  signOut->setCursor(Qt::PointingHandCursor);
  signOut->setIcon(makeIcon(Icon::exitToApp, theme::color(theme::kPrimary)));
  bindText(signOut, t::kSignOut);
  connect(signOut, &QPushButton::clicked, this, [this] {
    // Signing out first, then dropping back to the first screen, leaves no page of the signed-in
    // user on the stack.
    state().signOut();
    this->ctx().nav.popToFirst();
  });
  auto* signOutRow = new kit::Box(this);
  auto* signOutLayout = new QHBoxLayout(signOutRow);
  signOutLayout->setContentsMargins(0, 8, 0, 0);
  signOutLayout->addWidget(signOut);
  signOutLayout->addStretch(1);
  addItem(signOutRow);

  // This runs last because it reads every member pointer set above.
  refresh();
}

void AccountScreen::refresh() {
  // The base page refreshes first; then each section follows in the order it appears on the page.
  Page::refresh();
  refreshIdentity();
  refreshDrive();
  refreshBusinesses();
  refreshVehicles();
}

void AccountScreen::refreshIdentity() {
  const std::optional<Session>& s = state().session;
  signedOut_->setVisible(!s);
  name_->setVisible(s.has_value());
  method_->setVisible(s.has_value());
  // When signed out, the old name and method texts stay in their hidden labels.
  if (!s) return;
  name_->setText(qs(s->displayName));
  method_->setText(qs(s->method + " · " + s->handle));
}

void AccountScreen::refreshDrive() {
  namespace d = drive_text;
  const VoraState& s = state();
  const std::optional<DriverProfile>& own = s.driver;
  QString status = text(d::reviewText(own));
  // With a staff id, the status reads the review text, then " · ", the staff-id label and the id
  // itself.
  if (own && !own->staffId.empty()) status += QStringLiteral(" · ") + text(d::kStaffId) + QStringLiteral(" ") + qs(own->staffId);
  driveStatus_->setText(status);
  driveButton_->setText(text(own ? d::kEditProfile : d::kDriveWithVora));
  // may is false without a profile, or when mayDrive refuses it given the suspended partner ids.
  const bool may = own && CambodiaRules::mayDrive(*own, s.suspendedPartnerIds);
  // While driving, the switch stays enabled even when may is false, so duty can still be switched
  // off.
  duty_->setEnabled(may || s.driving);
  if (duty_->isChecked() != s.driving) {
    // Without the blocker, setChecked would emit toggled and call setDriving a second time.
    const QSignalBlocker quiet(duty_);
    duty_->setChecked(s.driving);
  }
  dutyLine_->setText(text(may ? d::kOnDutyLine : d::kNotYet));

  // One step to the rooms where the customers' Talk buttons land.
  rooms_->setVisible(s.driving && own);
  // When not driving, or without a profile, the list is empty. An earlier non-empty list then
  // differs from it, and the buttons are cleared once.
  const std::vector<std::string> rooms =
      s.driving && own ? driverRooms(*own, s.vehicles) : std::vector<std::string>{};
  // The room buttons are rebuilt only when the rooms differ or the locale changed their titles.
  // For example, with rooms a and b already shown, a trust change alone returns here and keeps the
  // buttons.
  if (rooms == roomsShown_ && !(changes() & Change::locale)) return;
  roomsShown_ = rooms;
  clearLayout(roomList_);
  for (const std::string& room : rooms) {
    // The same localized title labels the button and goes with the route, as the room's title
    // there.
    const QString title = driverRoomTitle(l10n(), room);
    auto* open = new QPushButton(title, rooms_);
    open->setObjectName(QStringLiteral("duty_room_") + qs(room));
    open->setIcon(makeIcon(Icon::forum, theme::color(theme::kOnPrimary)));
    ctx().link(open, route::DriverRoom{room, title.toStdString()});
    roomList_->addWidget(open, 0, Qt::AlignLeft);
  }
}

// Cards are rebuilt only on a listings, locale or loaded change. Other watched changes, such as
// messages or trust, reach just the reply marks below.
void AccountScreen::refreshBusinesses() {
  const std::vector<BusinessListing>& all = state().businesses;
  if (!(changes() & (Change::listings | Change::locale | Change::loaded))) {
    // Same cards; only the reply marks follow the state's answers.
    for (ReplyMarkView* mark : businesses_->findChildren<ReplyMarkView*>()) mark->refresh();
    return;
  }
  // The old cards go before new ones are added, or each rebuild would append another set.
  clearLayout(businessList_);
  // With no businesses, one faint line stands in the list instead of cards.
  if (all.empty()) {
    auto* none = theme::makeFaint(theme::textLabel(businesses_));
    none->setObjectName(QStringLiteral("account_no_businesses"));
    none->setText(text(t::kNoBusinesses));
    businessList_->addWidget(none);
    return;
  }
  for (const BusinessListing& b : all) {
    QWidget* c = kit::card(businesses_);
    c->setObjectName(QStringLiteral("business_") + qs(b.id));
    QVBoxLayout* layout = kit::cardLayout(c);
    auto* name = theme::textLabel(c, theme::kLeadPixels, QFont::Bold);
    name->setText(qs(b.name));
    auto* kind = theme::makeFaint(theme::textLabel(c));
    kind->setText(qs(b.kind + " · " + b.cityId));
    // Each card's mark is found again by findChildren on later refreshes and refreshed in place.
    auto* mark = new ReplyMarkView(state(), b.id, c);
    // Inside this loop the name addItem is this button, not the page's method.
    auto* addItem = new QPushButton(text(t::kAddItem), c);
    addItem->setObjectName(QStringLiteral("add_item_") + qs(b.id));
    addItem->setProperty("outline", true);
    // Both buttons carry the business id and name into their routes.
    ctx().link(addItem, route::Shop{b.id, b.name});
    auto* chat = new QPushButton(text(t::kChat), c);
    chat->setObjectName(QStringLiteral("chat_") + qs(b.id));
    chat->setProperty("outline", true);
    chat->setIcon(makeIcon(Icon::forum, theme::color(theme::kInk)));
    ctx().link(chat, route::PlaceChat{b.id, b.name});
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addWidget(addItem);
    buttons->addWidget(chat);
    buttons->addStretch(1);
    layout->addWidget(name);
    layout->addWidget(kind);
    layout->addWidget(mark);
    layout->addSpacing(4);
    layout->addLayout(buttons);
    businessList_->addWidget(c);
  }
}

void AccountScreen::refreshVehicles() {
  // Vehicle cards hold nothing that other changes affect, so without a listings, locale or loaded
  // change the list is left as it is.
  if (!(changes() & (Change::listings | Change::locale | Change::loaded))) return;
  const std::vector<ListedVehicle>& all = state().vehicles;
  clearLayout(vehicleList_);
  if (all.empty()) {
    auto* none = theme::makeFaint(theme::textLabel(vehicles_));
    none->setObjectName(QStringLiteral("account_no_vehicles"));
    none->setText(text(t::kNoVehicles));
    vehicleList_->addWidget(none);
    return;
  }
  for (const ListedVehicle& v : all) {
    QWidget* c = kit::card(vehicles_, {18, 16, 18, 16}, 2);
    c->setObjectName(QStringLiteral("vehicle_") + qs(v.id));
    auto* kind = theme::textLabel(c, theme::kLeadPixels, QFont::Bold);
    kind->setText(qs(v.kind));
    // The line reads the with-driver or self-drive text, followed by " · " and the drives-itself
    // text for an autonomous vehicle.
    QString how = text(v.withDriver ? t::kWithDriver : t::kSelfDrive);
    if (v.autonomous) how += QStringLiteral(" · ") + text(t::kDrivesItself);
    auto* line = theme::makeFaint(theme::textLabel(c));
    line->setObjectName(QStringLiteral("vehicle_line"));
    line->setText(how);
    c->layout()->addWidget(kind);
    c->layout()->addWidget(line);
    // The stretch keeps kind and line together at the top of the card.
    kit::cardLayout(c)->addStretch(1);
    vehicleList_->addWidget(c);
  }
}

}  // namespace vora
