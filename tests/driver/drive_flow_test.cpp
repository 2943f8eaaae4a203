// Becoming a driver against the real vora-service: the form, the review by the admin command,
// going on duty, the customers' room where the bargain names the user the driver, and a report
// that takes the driver off duty again.
#include <QAbstractButton>
#include <QBuffer>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "app/chat/talk_room.h"
#include "app/core/vora_state.h"
#include "app/driver/driving.h"
#include "app/identity/auth_api.h"
#include "app/ui/account/account_screen.h"
#include "app/ui/chat/talk_screen.h"
#include "app/ui/driver/drive_screen.h"
#include "tests/identity/run_task.h"
#include "tests/support/fake_file_picker.h"
#include "tests/ui/ui_support.h"

namespace vora {
namespace {

using testing::named;
using testing::settle;

// A small picture as a camera's file would carry it.
QByteArray pictureFile(QRgb colour) {
  // One flat colour, encoded as PNG, gives the photo step a readable picture that is not already a
  // JPEG.
  QImage image(96, 64, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// Polls every 10 ms while Qt processes events, then checks once more after the time runs out, so a
// late result still counts.
template <class F>
bool waitFor(F done, int ms = 10000) {
  for (int waited = 0; waited < ms; waited += 10) {
    if (done()) return true;
    QTest::qWait(10);
  }
  return done();
}

class DriveFlow : public testing::ServiceFrameTest {
 protected:
  // shoot changes the width and then restores this size.
  QSize frameSize() const override { return {1280, 900}; }

  // The fake picker answers the photo buttons with scripted files. Each test starts in English
  // because the checks compare English texts.
  void SetUp() override {
    ServiceFrameTest::SetUp();
    platform_.registry.add<FilePicker>(plugins::kFilePicker, picker_);
    if (state().locale != "en") state().toggleLocale();
    settle();
  }

  // A new account at the service, signed in on this device.
  void signIn(const std::string& name) {
    // Registers a fresh account with the service and builds the session from the returned user id
    // and token. Notifying Change::session lets the screens redraw as signed in.
    const Json answer = testing::run(AuthApi::post(
        "/v1/auth/email/register", Json{{"email", email(name)}, {"password", "correct horse"}, {"name", name}}));
    state().session = Session{answer["user"]["id"].get<std::string>(), "email", name, email(name),
                              answer["token"].get<std::string>()};
    state().notifyListeners(Change::session);
    settle();
  }
  // The process id keeps the addresses unique across runs against the same service data.
  static std::string email(const std::string& name) {
    return name + std::to_string(::getpid()) + "@example.com";
  }

  // Runs the service binary's admin command on this test's data directory and returns its standard
  // output; if popen fails the pipe is null and an empty string comes back.
  std::string admin(const std::string& args) {
    const std::string cmd = test::serviceBinary() + " admin --data-dir '" + service_->dataDir() + "' " + args;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
    std::string out;
    char buf[512];
    while (pipe && fgets(buf, sizeof buf, pipe.get())) out += buf;
    return out;
  }

  // Every lookup searches only the screen on top of the navigator.
  QWidget* top() { return frame_->navigator().top(); }
  template <class W = QWidget>
  W* on(const char* name) { return named<W>(top(), name); }
  // Unlike on, a hidden widget counts as absent here.
  bool shown(const char* name) {
    auto* w = top()->findChild<QWidget*>(QString::fromLatin1(name));
    return w && w->isVisible();
  }
  // The ASSERTs end only this helper, so a missing or disabled button is reported while the test
  // itself runs on.
  void click(const char* name) {
    auto* b = on<QAbstractButton>(name);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->isVisible() && b->isEnabled()) << name;
    b->click();
    settle();
  }
  void type(const char* name, const char* text) {
    auto* edit = on<QLineEdit>(name);
    ASSERT_NE(edit, nullptr);
    // Clearing first makes the typing replace any prefilled text.
    edit->clear();
    QTest::keyClicks(edit, QString::fromUtf8(text));
    settle();
  }
  // The checklist items still missing, by the profile key each asks for.
  QStringList missing() {
    QStringList keys;
    for (QWidget* row : top()->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^check_"))))
      if (row->isVisible()) keys << row->objectName().mid(6);
    keys.sort();
    return keys;
  }
  // Screenshots are taken in both languages at a wide and a narrow width. Afterwards English and
  // the fixture size are restored, so later checks read the same texts.
  void shoot(const char* name) {
    for (const char* locale : {"en", "km"}) {
      if (state().locale != locale) state().toggleLocale();
      settle();
      for (int width : {1280, 720}) {
        frame_->resize(width, 900);
        settle();
        testing::screenshot(frame_.get(),
                            (std::string(name) + "_" + locale + "_" + std::to_string(width)).c_str());
      }
    }
    if (state().locale != "en") state().toggleLocale();
    frame_->resize(frameSize());
    settle();
  }

  std::shared_ptr<testing::FakeFilePicker> picker_ = std::make_shared<testing::FakeFilePicker>();
};

TEST_F(DriveFlow, AMotorcycleDriverFromTheFormToTheCustomersBargainAndOffDutyAfterAReport) {
  signIn("Dara");
  ASSERT_TRUE(frame_->context().open(route::Account{}));
  settle();
  // Before anything is sent, the status says so and the duty switch stays disabled.
  EXPECT_EQ(on<QLabel>("drive_status")->text(), "Not sent for review yet.");
  EXPECT_FALSE(on<QCheckBox>("duty_switch")->isEnabled());

  // The form: the vehicle kind decides what is asked.
  click("drive_with_vora");
  ASSERT_NE(qobject_cast<DriveScreen*>(top()), nullptr);
  EXPECT_EQ(on<QLineEdit>("drive_legal_name")->text(), "Dara");
  // A car asks for an inspection and a domestic certificate, and a bicycle swaps the motor file
  // for its no-motor line. The test ends on motorcycle.
  click("drive_kind_car");
  EXPECT_TRUE(shown("drive_inspection") && shown("drive_domestic_cert"));
  click("drive_kind_bicycle");
  EXPECT_FALSE(shown("drive_motor_file"));
  EXPECT_TRUE(shown("drive_no_motor_file"));
  click("drive_kind_motorcycle");
  EXPECT_TRUE(shown("drive_motor_file"));
  EXPECT_FALSE(shown("drive_inspection") || shown("drive_domestic_cert"));
  // Send stays disabled while the checklist is incomplete.
  EXPECT_FALSE(on<QPushButton>("drive_send")->isEnabled());

  type("drive_legal_name", "Sok Dara");
  type("drive_name_on_id", "SOK DARA");
  type("drive_id_number", "010203040");
  type("drive_phone", "012 345 678");
  type("drive_licence", "L-12345");
  type("drive_plate", "2A-4521");
  type("drive_registration", "R-55555");
  type("drive_insurance", "I-77777");
  click("drive_logo");
  click("drive_independent");
  // After the typed fields, only the photos, the training and the review remain.
  EXPECT_EQ(missing(), (QStringList{"idCard", "insurancePhoto", "licencePhoto", "registrationPhoto",
                                    "review", "selfie", "trained"}));

  // Photos come through the picker, bounded; a cancelled pick and a file that is no image
  // change nothing.
  picker_->answers = {std::nullopt, QByteArray("%PDF-1.4 not a picture")};
  click("drive_photo_selfie");
  click("drive_photo_selfie");
  EXPECT_EQ(on<QLabel>("drive_error")->text(),
            "A photo could not be read. Choose a JPEG, PNG, or WebP picture.");
  EXPECT_TRUE(missing().contains("selfie"));
  int colour = 0;
  for (const char* name : {"drive_photo_selfie", "drive_photo_id_card", "drive_photo_licence",
                           "drive_photo_registration", "drive_photo_insurance"}) {
    // Each photo gets its own colour, so the five files differ.
    picker_->answers = {pictureFile(qRgb(40 * ++colour, 90, 120))};
    click(name);
    EXPECT_EQ(on<QPushButton>(name)->text(), "Change photo");
  }
  EXPECT_EQ(picker_->lastTypes.name, "images");
  auto* signup = &qobject_cast<DriveScreen*>(top())->signup();
  ASSERT_TRUE(signup->photo(DriverSignup::Photo::selfie));
  EXPECT_EQ(signup->photo(DriverSignup::Photo::selfie)->at(0), 0xFF);  // kept as JPEG
  click("drive_trained");
  EXPECT_EQ(missing(), QStringList{"review"});
  EXPECT_EQ(on<QLabel>("drive_checklist_title")->text(), "Still missing");
  shoot("drive_form");

  // Sent: pending review under the staff id the service issued, and not yet on duty.
  click("drive_send");
  // Sending is asynchronous, so the test waits for the driver record to appear.
  ASSERT_TRUE(waitFor([&] { return state().driver.has_value(); }));
  const std::string staffId = state().driver->staffId;
  // rfind from position 0 checks that the staff id starts with the prefix.
  EXPECT_EQ(staffId.rfind("VORA-KH-", 0), 0u) << staffId;
  EXPECT_EQ(state().driver->review, "pending");
  EXPECT_EQ(state().driver->selfie, *signup->photo(DriverSignup::Photo::selfie));
  EXPECT_EQ(on<QLabel>("drive_review")->text(), "Sent. Vora is reviewing your profile.");
  EXPECT_EQ(on<QLabel>("drive_staff_id")->text(), QString::fromStdString("Staff ID " + staffId));
  frame_->navigator().pop();
  settle();
  EXPECT_EQ(on<QLabel>("drive_status")->text(),
            QString::fromStdString("Sent. Vora is reviewing your profile. · Staff ID " + staffId));
  EXPECT_FALSE(on<QCheckBox>("duty_switch")->isEnabled());
  // setDriving refuses to go on duty while the review is pending.
  EXPECT_FALSE(setDriving(state(), true));

  // The admin approves; the trust refresh brings it over and the switch goes on.
  EXPECT_NE(admin("drivers").find(staffId), std::string::npos);
  // The approval reaches the app only through refreshTrust, which the test runs itself.
  admin("review " + staffId + " approved");
  testing::run(state().refreshTrust());
  settle();
  EXPECT_EQ(state().driver->review, "approved");
  EXPECT_EQ(on<QLabel>("duty_line")->text(),
            "While on, customers see you as their driver and their bargains reach you.");
  ASSERT_TRUE(on<QCheckBox>("duty_switch")->isEnabled());
  on<QCheckBox>("duty_switch")->click();
  settle();
  EXPECT_TRUE(state().driving);
  EXPECT_TRUE(on<QCheckBox>("duty_switch")->isChecked());
  testing::screenshot(frame_.get(), "drive_account_on_duty_en");

  // One step to the room where motorcycle customers' Talk buttons land; the bargain there is the
  // driver's.
  click("duty_room_ride:motorcycle");
  auto* room = qobject_cast<TalkScreen*>(top());
  ASSERT_NE(room, nullptr);
  EXPECT_EQ(room->room().options().room, "ride:motorcycle");
  EXPECT_EQ(room->room().options().fareKey, std::optional<std::string>("ride:motorcycle"));
  EXPECT_FALSE(on<QLabel>("fare_header")->isVisible());  // no app price of the driver's own
  // A driver proposing a fare records a driver-side bid. The test then waits for the matching
  // price message to land in the room's thread.
  on<QLineEdit>("fare_field")->setText("6.5");
  click("fare_propose");
  ASSERT_TRUE(state().askFor("ride:motorcycle"));
  EXPECT_EQ(state().askFor("ride:motorcycle")->bids.back().side, FareSide::driver);
  EXPECT_EQ(on<QLabel>("fare_bid")->text(), "Driver  $6.50");
  ASSERT_TRUE(waitFor([&] {
    for (const ChatMessage& m : state().thread("ride:motorcycle"))
      if (m.kind == MessageKind::price && m.text == "ask 6.50 driver") return true;
    return false;
  }));
  EXPECT_NE(room->bubbleText(state().thread("ride:motorcycle").back()).indexOf("Driver proposes $6.50"), -1);
  frame_->navigator().pop();
  settle();

  // A rider reports the driver's staff id: the next trust refresh takes the driver off duty.
  const Json rider = testing::run(AuthApi::post(
      "/v1/auth/email/register", Json{{"email", email("rider")}, {"password", "correct horse"}, {"name", "Rider"}}));
  // The report is sent with the rider's own token and names the staff id as its subject.
  testing::run(AuthApi::post("/v1/report", Json{{"category", "harassment"}, {"subjectId", staffId}},
                             rider["token"].get<std::string>()));
  testing::run(state().refreshTrust());
  settle();
  EXPECT_FALSE(state().driving);
  EXPECT_TRUE(state().driver->suspended);
  EXPECT_FALSE(on<QCheckBox>("duty_switch")->isChecked());
  EXPECT_FALSE(on<QCheckBox>("duty_switch")->isEnabled());
  EXPECT_EQ(on<QLabel>("drive_status")->text(),
            QString::fromStdString("Suspended from new trips. · Staff ID " + staffId));
  // A suspended driver cannot go back on duty.
  EXPECT_FALSE(setDriving(state(), true));
}

TEST_F(DriveFlow, SignedOutTheFormAsksToSignInAndSendsNothing) {
  // Signed out, the form offers sign-in and keeps Send disabled. submitDriver answers sign_in and
  // stores no driver.
  ASSERT_TRUE(frame_->context().open(route::Drive{}));
  settle();
  EXPECT_TRUE(shown("drive_sign_in_line"));
  EXPECT_TRUE(on<QPushButton>("drive_sign_in")->isEnabled());
  EXPECT_FALSE(on<QPushButton>("drive_send")->isEnabled());
  EXPECT_EQ(testing::run(submitDriver(state(), DriverProfile{})), std::optional<std::string>("sign_in"));
  EXPECT_FALSE(state().driver);
}

}  // namespace
}  // namespace vora
