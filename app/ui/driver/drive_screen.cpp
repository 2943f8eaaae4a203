/*
 * Builds the driver sign-up page and registers the routes for it and for driver chat rooms. The
 * constructor lays the form out as cards in two columns. It records every text field, photo button
 * and check box in fields_, photos_ and flags_, together with the part of the draft each one
 * writes. User input goes into the DriverSignup draft through update, takePhoto or submit, and the
 * signup's changed signal calls refresh. refresh then rewrites the widgets from the draft and
 * rebuilds the checklist of what is still missing. Review status and staff id are read from the
 * driver profile held in the state, not from the draft.
 */
#include "app/ui/driver/drive_screen.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/core/vora_state.h"
#include "app/driver/driver_rules.h"
#include "app/listings/photo_pick.h"
#include "app/market/market_config.h"
#include "app/platform/file_picker.h"
#include "app/ui/chat/talk_screen.h"
#include "app/ui/driver/drive_texts.h"
#include "app/ui/icons.h"
#include "app/ui/kit/box.h"
#include "app/ui/kit/cards.h"
#include "app/ui/kit/check_box.h"
#include "app/ui/kit/chips.h"
#include "app/ui/kit/photo.h"
#include "app/ui/kit/two_columns.h"
#include "app/ui/theme.h"

namespace vora {

namespace {

namespace t = drive_text;

// Side in pixels of the thumbnail shown on each photo button, used both for the icon size and for
// the rendered photo.
constexpr int kPhotoSide = 72;

QLabel* fieldLabel(QWidget* parent) {
  return theme::makeFaint(theme::textLabel(parent, theme::kSmallPixels));
}

}  // namespace

// For "ride:motorcycle", ride is true and kind is "motorcycle". With no ':' at all, find returns
// npos, and npos + 1 wraps to 0, so kind is the whole room.
QString driverRoomTitle(const AppLocalizations& l10n, std::string_view room) {
  const bool ride = room.starts_with("ride:");
  const std::string_view kind = room.substr(room.find(':') + 1);
  QString name = QString::fromUtf8(kind.data(), static_cast<qsizetype>(kind.size()));
  // If no vehicle id matches, the raw kind text stays as the name; if several match, the last one
  // wins.
  for (const VehicleOffer& v : regularVehicles()) {
    if (v.id != kind) continue;
    const std::string_view shown = v.nameFor(l10n.languageCode());
    name = QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
  }
  // Any room that does not start with "ride:" gets the rent title.
  return l10n.text(ride ? t::kRideRoom : t::kRentRoom) + QStringLiteral(" · ") + name;
}

void addDriverScreens(RouteTable& routes) {
  routes.add<route::Drive>([](AppContext& c, const route::Drive&) -> Screen* { return new DriveScreen(c); });
  // The driver bargains in the room under the room itself: customers of one vehicle kind share
  // it, and the driver's device knows no trip of theirs.
  routes.add<route::DriverRoom>([](AppContext& c, const route::DriverRoom& r) -> Screen* {
    return new ChatScreen(c, r.room, QString::fromStdString(r.title), r.room, 0);
  });
}

// signup_ is created in the initializer list, so it exists before the connections and the refresh
// at the end of the constructor use it.
DriveScreen::DriveScreen(AppContext& ctx, QWidget* parent)
    : Page(ctx, t::kDriveWithVora, parent, theme::kWideWidth),
      signup_(std::make_unique<DriverSignup>(ctx.state)) {
  setObjectName(QStringLiteral("drive_screen"));
  watch(Change::session | Change::trust | Change::drive);
  // Every update to the draft emits changed, so every keystroke, pick or toggle redraws the page
  // through refresh.
  connect(signup_.get(), &DriverSignup::changed, this, [this] { refresh(); });

  auto* columns = new TwoColumns(this);
  columns->setObjectName(QStringLiteral("drive_columns"));
  addItem(columns);
  // Makes a titled card in the given column and returns it for the caller to fill; the card's
  // object name is the given name.
  const auto section = [&](QVBoxLayout* column, const char* name, Text title) {
    QWidget* card = kit::card(this, {18, 16, 18, 18}, 8);
    card->setObjectName(QString::fromLatin1(name));
    auto* heading = kit::sectionTitle(card);
    bindText(heading, title);
    kit::cardLayout(card)->addWidget(heading);
    column->addWidget(card);
    return card;
  };

  // Where the review stands.
  QWidget* status = section(columns->main(), "drive_status_card", t::kBecomeADriver);
  QVBoxLayout* statusLayout = kit::cardLayout(status);
  auto* intro = theme::textLabel(status);
  bindText(intro, t::kIntro);
  review_ = theme::textLabel(status, theme::kLeadPixels, QFont::DemiBold);
  review_->setObjectName(QStringLiteral("drive_review"));
  staffId_ = theme::makeFaint(theme::textLabel(status));
  staffId_->setObjectName(QStringLiteral("drive_staff_id"));
  staffId_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* privacy = theme::makeFaint(theme::textLabel(status, theme::kSmallPixels));
  bindText(privacy, t::kPrivacy);
  statusLayout->addWidget(intro);
  statusLayout->addWidget(review_);
  statusLayout->addWidget(staffId_);
  statusLayout->addWidget(privacy);

  // Who the driver is.
  QWidget* who = section(columns->main(), "drive_who", t::kWhoYouAre);
  QVBoxLayout* whoLayout = kit::cardLayout(who);
  addField(whoLayout, who, "drive_legal_name", t::kLegalName, &DriverProfile::legalName);
  addField(whoLayout, who, "drive_name_on_id", t::kNameOnId, &DriverProfile::nameOnId);
  addField(whoLayout, who, "drive_id_number", t::kIdNumber, &DriverProfile::idNumber);
  addField(whoLayout, who, "drive_phone", t::kPhone, &DriverProfile::phone);
  addPhoto(whoLayout, who, "drive_photo_selfie", t::kSelfie, DriverSignup::Photo::selfie);
  addPhoto(whoLayout, who, "drive_photo_id_card", t::kIdCard, DriverSignup::Photo::idCard);

  // The vehicle: its kind decides which documents are asked.
  QWidget* vehicle = section(columns->main(), "drive_vehicle", t::kYourVehicle);
  QVBoxLayout* vehicleLayout = kit::cardLayout(vehicle);
  auto* kindLabel = fieldLabel(vehicle);
  bindText(kindLabel, t::kVehicleKind);
  kinds_ = new ChoiceChips(
      [this](int i) {
        // The chip index is the position in regularVehicles(), because the chips are added below
        // in that same order.
        const std::string id(regularVehicles()[static_cast<size_t>(i)].id);
        signup_->update([&](DriverProfile& p) { p.vehicleKind = id; });
      },
      vehicle);
  kinds_->setObjectName(QStringLiteral("drive_kinds"));
  for (const VehicleOffer& v : regularVehicles()) {
    Chip* chip = kinds_->add(QStringLiteral("drive_kind_") + QString::fromLatin1(v.id.data(), v.id.size()));
    // The lambda keeps a reference to the vehicle entry, so the entry must outlive the chip. It is
    // run with the localizations to put the vehicle's name in the current language on the chip.
    onRebuild(chip, [chip, &v](const AppLocalizations& l) {
      const std::string_view name = v.nameFor(l.languageCode());
      chip->setText(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    });
  }
  vehicleLayout->addWidget(kindLabel);
  vehicleLayout->addWidget(kinds_);
  noMotorFile_ = theme::makeFaint(theme::textLabel(vehicle));
  noMotorFile_->setObjectName(QStringLiteral("drive_no_motor_file"));
  bindText(noMotorFile_, t::kNoMotorFile);
  vehicleLayout->addWidget(noMotorFile_);
  // These documents are asked only for kinds that need a motor file; showDraft shows or hides the
  // whole box.
  motorFile_ = new kit::Box(vehicle);
  motorFile_->setObjectName(QStringLiteral("drive_motor_file"));
  auto* motorLayout = new QVBoxLayout(motorFile_);
  motorLayout->setContentsMargins(0, 4, 0, 0);
  motorLayout->setSpacing(8);
  addField(motorLayout, motorFile_, "drive_licence", t::kLicenceNumber, &DriverProfile::licenceNumber);
  addPhoto(motorLayout, motorFile_, "drive_photo_licence", t::kLicencePhoto, DriverSignup::Photo::licence);
  addField(motorLayout, motorFile_, "drive_plate", t::kPlate, &DriverProfile::plate);
  addField(motorLayout, motorFile_, "drive_registration", t::kRegistration, &DriverProfile::registration);
  addPhoto(motorLayout, motorFile_, "drive_photo_registration", t::kRegistrationPhoto,
           DriverSignup::Photo::registration);
  addField(motorLayout, motorFile_, "drive_insurance", t::kInsurance, &DriverProfile::insurance);
  addPhoto(motorLayout, motorFile_, "drive_photo_insurance", t::kInsurancePhoto,
           DriverSignup::Photo::insurance);
  // Nested inside motorFile_, so it stays hidden while the motor file is hidden, even when the
  // kind needs an inspection.
  inspection_ = new kit::Box(motorFile_);
  auto* inspectionLayout = new QVBoxLayout(inspection_);
  inspectionLayout->setContentsMargins(0, 0, 0, 0);
  inspectionLayout->setSpacing(8);
  addField(inspectionLayout, inspection_, "drive_inspection", t::kInspection, &DriverProfile::inspection);
  motorLayout->addWidget(inspection_);
  domesticCert_ = new kit::Box(motorFile_);
  auto* certLayout = new QVBoxLayout(domesticCert_);
  certLayout->setContentsMargins(0, 0, 0, 0);
  certLayout->setSpacing(8);
  addField(certLayout, domesticCert_, "drive_domestic_cert", t::kDomesticCert, &DriverProfile::domesticCert);
  motorLayout->addWidget(domesticCert_);
  addFlag(motorLayout, motorFile_, "drive_logo", t::kLogo, &DriverProfile::logoOnVehicle);
  vehicleLayout->addWidget(motorFile_);

  // The partner's word.
  QWidget* word = section(columns->main(), "drive_word", t::kYourWord);
  QVBoxLayout* wordLayout = kit::cardLayout(word);
  addFlag(wordLayout, word, "drive_independent", t::kIndependent, &DriverProfile::independentPartner);
  addFlag(wordLayout, word, "drive_trained", t::kTrained, &DriverProfile::trained);

  // What is still missing, and sending.
  QWidget* check = kit::card(this, {18, 16, 18, 18}, 8);
  check->setObjectName(QStringLiteral("drive_checklist"));
  checklistTitle_ = kit::sectionTitle(check);
  checklistTitle_->setObjectName(QStringLiteral("drive_checklist_title"));
  // Created without a parent. It gets one only once it is added to the card layout below, and
  // showChecklist relies on that parent when it makes its rows.
  checklist_ = new QVBoxLayout;
  checklist_->setSpacing(6);
  error_ = theme::textLabel(check);
  error_->setObjectName(QStringLiteral("drive_error"));
  theme::makeErrorBox(error_);
  signInLine_ = theme::textLabel(check);
  signInLine_->setObjectName(QStringLiteral("drive_sign_in_line"));
  bindText(signInLine_, t::kSignInFirst);
  signIn_ = new QPushButton(check);
  signIn_->setObjectName(QStringLiteral("drive_sign_in"));
  signIn_->setProperty("outline", true);
  bindText(signIn_, t::kSignIn);
  ctx.link(signIn_, route::SignIn{});
  send_ = new QPushButton(check);
  send_->setObjectName(QStringLiteral("drive_send"));
  send_->setIcon(makeIcon(Icon::verified, theme::color(theme::kOnPrimary)));
  connect(send_, &QPushButton::clicked, this, [this] { signup_->submit(); });
  QVBoxLayout* checkLayout = kit::cardLayout(check);
  checkLayout->addWidget(checklistTitle_);
  checkLayout->addLayout(checklist_);
  checkLayout->addSpacing(4);
  checkLayout->addWidget(error_);
  checkLayout->addWidget(signInLine_);
  checkLayout->addWidget(signIn_, 0, Qt::AlignLeft);
  checkLayout->addWidget(send_);
  columns->side()->addWidget(check);
  columns->side()->addStretch(1);

  // Fills every widget from the draft before the page is first shown.
  refresh();
}

DriveScreen::~DriveScreen() = default;

void DriveScreen::addField(QVBoxLayout* layout, QWidget* parent, const char* name, Text label,
                           std::string DriverProfile::* member) {
  auto* caption = fieldLabel(parent);
  bindText(caption, label);
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  caption->setBuddy(edit);
  // maxLength counts UTF-16 units, and each unit is at most 4 bytes of UTF-8. So a quarter of the
  // byte limit in characters can never exceed the byte limit: 400 bytes would allow 100
  // characters.
  edit->setMaxLength(static_cast<int>(kDriverTextMaxBytes / 4));
  // textEdited fires only on user edits, not on setText, so showDraft writing the field back does
  // not trigger another update.
  connect(edit, &QLineEdit::textEdited, this, [this, member](const QString& text) {
    const std::string value = text.toStdString();
    signup_->update([&](DriverProfile& p) { p.*member = value; });
  });
  layout->addWidget(caption);
  layout->addWidget(edit);
  fields_.push_back({edit, member});
}

void DriveScreen::addPhoto(QVBoxLayout* layout, QWidget* parent, const char* name, Text label,
                           DriverSignup::Photo photo) {
  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  auto* caption = theme::textLabel(parent);
  bindText(caption, label);
  auto* button = new QPushButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setProperty("outline", true);
  button->setIconSize(QSize(kPhotoSide, kPhotoSide));
  // The label is captured so the file picker can show it as its title.
  connect(button, &QPushButton::clicked, this, [this, photo, label] { pick(photo, label); });
  row->addWidget(button);
  row->addWidget(caption, 1);
  layout->addLayout(row);
  photos_.push_back({button, photo});
}

QCheckBox* DriveScreen::addFlag(QVBoxLayout* layout, QWidget* parent, const char* name, Text label,
                                bool DriverProfile::* member) {
  auto* box = new kit::CheckBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  bindText(box, label);
  // toggled also fires on programmatic setChecked, which is why showDraft blocks this box's
  // signals when it syncs the box.
  connect(box, &QCheckBox::toggled, this, [this, member](bool on) {
    signup_->update([&](DriverProfile& p) { p.*member = on; });
  });
  layout->addWidget(box);
  flags_.emplace_back(box, member);
  return box;
}

QCoro::Task<> DriveScreen::pick(DriverSignup::Photo photo, Text title) {
  // The picker is awaited, so the screen may be destroyed meanwhile. The QPointer turns null in
  // that case and is checked before signup_ is touched.
  QPointer<DriveScreen> self(this);
  PhotoPick picker(ctx().platform.share<FilePicker>(plugins::kFilePicker));
  const std::optional<QByteArray> file = co_await picker.image(window(), text(title));
  if (!self || !file) co_return;  // cancelled: nothing changes
  signup_->takePhoto(photo, *file);
}

void DriveScreen::refresh() {
  // Page::refresh runs first; the draft and then the checklist are redrawn on top of it.
  Page::refresh();
  showDraft();
  showChecklist();
}

void DriveScreen::showDraft() {
  const DriverProfile& p = signup_->draft();
  const std::optional<DriverProfile>& own = state().driver;

  // Where the review stands: of the profile the state holds, not of the draft.
  QString review = text(t::reviewText(own));
  // The review note, when present, is appended after the review text, separated by a space.
  if (own && !own->reviewNote.empty()) review += QStringLiteral(" ") + qs(own->reviewNote);
  review_->setText(review);
  // The staff id line is hidden both when there is no own profile and when its id is empty.
  const bool hasStaffId = own && !own->staffId.empty();
  staffId_->setVisible(hasStaffId);
  if (hasStaffId) staffId_->setText(text(t::kStaffId) + QStringLiteral(" ") + qs(own->staffId));

  for (const TextField& f : fields_) {
    const QString value = qs(p.*f.member);
    // Setting only on a real difference leaves alone the field the user is typing in, whose cursor
    // a setText would move to the end.
    if (f.edit->text() != value) f.edit->setText(value);
  }
  for (const auto& [box, member] : flags_) {
    if (box->isChecked() != p.*member) {
      const QSignalBlocker quiet(box);
      box->setChecked(p.*member);
    }
  }
  for (const PhotoTile& tile : photos_) {
    const std::optional<Bytes> bytes = signup_->photo(tile.photo);
    // With no photo, the icon is cleared and the button offers to add one instead of to change it.
    tile.button->setIcon(bytes ? QIcon(kit::filledPhoto(*bytes, kPhotoSide, 8)) : QIcon());
    tile.button->setText(text(bytes ? t::kChangePhoto : t::kAddPhoto));
  }

  const std::optional<std::string> vehicle = driverVehicle(p.vehicleKind);
  // Stays -1 when the draft has no recognised kind, and that -1 is what is passed to select.
  int chosen = -1;
  for (size_t i = 0; i < regularVehicles().size(); ++i)
    if (vehicle && regularVehicles()[i].id == *vehicle) chosen = static_cast<int>(i);
  kinds_->select(chosen);
  // With no recognised kind, both the motor file and the no-motor-file note are hidden. With a
  // recognised kind, exactly one of them is shown.
  const bool motorFile = vehicle && CambodiaRules::needsMotorFile(p.vehicleKind);
  motorFile_->setVisible(motorFile);
  noMotorFile_->setVisible(vehicle && !motorFile);
  // These two use the raw kind, but being inside motorFile_ they only appear when the motor file
  // does.
  inspection_->setVisible(CambodiaRules::needsInspection(p.vehicleKind));
  domesticCert_->setVisible(CambodiaRules::needsDomesticCert(p.vehicleKind));

  const std::optional<std::string>& error = signup_->error();
  error_->setVisible(error.has_value());
  if (error) error_->setText(text(t::errorText(*error)));
  const bool signedIn = state().session.has_value();
  // The sign-in prompt and its button show only while there is no session.
  signInLine_->setVisible(!signedIn);
  signIn_->setVisible(!signedIn);
  send_->setText(text(signup_->sending() ? t::kSending : t::kSend));
  // The send button is enabled only when canSubmit is true; the label alone reflects whether a
  // send is under way.
  send_->setEnabled(signup_->canSubmit());
}

void DriveScreen::showChecklist() {
  // Rows are rebuilt from scratch on every refresh, so finished needs simply drop out.
  clearLayout(checklist_);
  int missing = 0;
  for (const DriverCheck& c : signup_->checklist()) {
    if (c.done) continue;
    ++missing;
    auto* row = new kit::Box(checklist_->parentWidget());
    // Each row's object name is "check_" followed by the rule's key for that need.
    row->setObjectName(QStringLiteral("check_") + QString::fromLatin1(CambodiaRules::driverNeedKey(c.need).data(),
                                                                        CambodiaRules::driverNeedKey(c.need).size()));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* mark = new QLabel(glyph(Icon::errorOutline), row);
    mark->setFont(iconFont(theme::kSmallIconPixels));
    theme::setTextColour(mark, theme::kSecondary);
    auto* label = theme::textLabel(row);
    label->setText(text(t::needText(c.need)));
    layout->addWidget(mark, 0, Qt::AlignTop);
    layout->addWidget(label, 1);
    checklist_->addWidget(row);
  }
  // With zero missing needs, the title says nothing is missing and the list below it is empty.
  checklistTitle_->setText(text(missing ? t::kStillMissing : t::kNothingMissing));
}

}  // namespace vora
