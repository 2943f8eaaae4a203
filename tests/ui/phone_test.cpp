// The phone page and the call banner driven by object name: the app's handset on the in-process
// party line (test harness), peers as handsets on the same line, the directory of the real
// vora-service.
#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "app/identity/auth_api.h"
#include "app/phone/handset.h"
#include "app/phone/memory_phone_link.h"
#include "app/phone/phone_boot.h"
#include "app/phone/phone_gear.h"
#include "app/ui/app_frame.h"
#include "app/ui/entry.h"
#include "app/ui/navigator.h"
#include "app/ui/phone/phone_row.h"
#include "app/ui/phone/phone_screen.h"
#include "app/ui/phone/phone_shell.h"
#include "tests/identity/run_task.h"
#include "tests/support/service_process.h"
#include "tests/ui/ui_support.h"

namespace vora {
namespace {

using testing::named;
using testing::run;
using testing::settle;

// Another device on the party line.
struct Peer {
  // Builds a handset with silent gear, its own in-memory link and callbacks that ignore
  // everything. key is declared before number and handset, so it is generated before this body
  // reads it. The number is the z32 encoding of the key's public half, and open() runs to
  // completion with that number and the seed bytes, so the peer is on the line before any test
  // dials it.
  Peer() {
    handset = std::make_unique<Handset>(
        std::make_shared<SilentGear>(), std::make_shared<MemoryPhoneLink>(),
        [](const std::string&, const std::string&) {}, [](const PhoneContact&) {},
        [](const CallRecord&) {});
    number = z32Encode(key.publicKey());
    run(handset->open(number, std::vector<uint8_t>(key.seed().begin(), key.seed().end())));
  }
  // Closes synchronously, so no peer handset outlives its test on the shared line.
  ~Peer() { run(handset->close()); }

  DeviceKey key = DeviceKey::generate();
  std::string number;
  std::unique_ptr<Handset> handset;
};

// The default address "mem" puts the contact on the in-memory line. An empty address yields a
// contact the screen cannot dial.
PhoneContact contact(const std::string& endpoint, const std::string& name,
                     const std::string& addr = "mem") {
  PhoneContact c;
  c.endpoint = endpoint;
  c.addr = addr;
  c.name = name;
  return c;
}

class PhoneScreenTest : public ::testing::Test {
 protected:
  // Runs once for the whole suite. It starts one service process with its access log on, so
  // directoryAsks can read its lines. A failed start is kept in startError_ rather than aborting,
  // and every SetUp reports it.
  static void SetUpTestSuite() {
    testing::uiApp();
    qputenv("VORA_TEST_HARNESS", "true");
    test::ServiceProcess::Options withAccessLog;
    withAccessLog.env = {{"VORA_SERVICE_ACCESS_LOG", "1"}};
    service_ = std::make_unique<test::ServiceProcess>(withAccessLog);
    if (!service_->start()) startError_ = service_->error();
  }
  static void TearDownTestSuite() {
    // Stops the service before clearing the harness variable, the reverse of the setup order.
    service_.reset();
    qunsetenv("VORA_TEST_HARNESS");
  }

  void SetUp() override {
    ASSERT_TRUE(service_ && service_->running()) << startError_;
    // Points the app at this suite's service; it is set before the frame is built.
    qputenv("VORA_API_URL", QByteArray::fromStdString(service_->baseUrl()));
    frame_.reset(voraEntry(platform.registry));
    frame_->resize(900, 1300);
    // The spy is made before show(), so a loaded signal emitted during show is not missed.
    QSignalSpy loaded(frame_.get(), &AppFrame::loaded);
    frame_->show();
    ASSERT_TRUE(loaded.wait(5000));
    settle();
    // Signing in turns the phone on.
    run(state().signIn("", "key", {.name = "Vanna"}));
    ASSERT_TRUE(state().session) << state().signInError.value_or("");
    // Every test dials or is dialled, so this waits until the wire is up and the handset has a
    // number, for up to five seconds.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return handset().wire() == Wire::up && !handset().number().empty(); }, 5000));
    // The checks compare English texts, so the locale is forced to en whatever the restore chose.
    if (state().locale != "en") state().toggleLocale();
    settle();
  }
  void TearDown() override {
    // Destroys the frame, and with it the app's handset, before the API variable is cleared.
    frame_.reset();
    qunsetenv("VORA_API_URL");
  }

  VoraState& state() { return frame_->app().state(); }
  Handset& handset() { return frame_->phone().handset(); }
  Navigator& nav() { return frame_->navigator(); }

  // Opens the page through the app context the way a route does, then expects the navigator's top
  // to be a PhoneScreen. qobject_cast gives null otherwise, after a recorded failure.
  PhoneScreen* openPhone() {
    EXPECT_TRUE(frame_->context().open(route::Phone{}));
    settle();
    auto* screen = qobject_cast<PhoneScreen*>(nav().top());
    EXPECT_NE(screen, nullptr);
    return screen;
  }
  // Types the text and taps call. The result arrives later, so callers wait on a peer's phase or
  // on the fault line.
  void dial(const std::string& text) {
    auto* field = named<QLineEdit>(frame_.get(), "phone_dial");
    field->setText(QString::fromStdString(text));
    QTest::mouseClick(named<QPushButton>(frame_.get(), "phone_call"), Qt::LeftButton);
  }
  // Counts access-log lines that mention the quoted path /v1/phone/find. Every test in the suite
  // shares one service and log, so tests compare counts before and after a dial, never absolute
  // values.
  size_t directoryAsks() const {
    size_t n = 0;
    for (const std::string& line : service_->lines()) {
      if (line.find("\"/v1/phone/find\"") != std::string::npos) ++n;
    }
    return n;
  }
  // A missing widget reads as not visible instead of crashing.
  bool visible(const char* name) {
    auto* w = named<QWidget>(frame_.get(), name);
    return w && w->isVisible();
  }
  QString labelText(const char* name) {
    auto* l = named<QLabel>(frame_.get(), name);
    return l ? l->text() : QString();
  }
  bool callEnabled() { return named<QPushButton>(frame_.get(), "phone_call")->isEnabled(); }
  // Ends the app's call and waits until both sides are idle again.
  void endCall(Peer& peer) {
    handset().hangup();
    // Waits on the peer rather than the app, since the hangup must reach the other side; settle
    // then lets the screens redraw.
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer.handset->phase() == CallPhase::idle; }, 3000));
    settle();
  }

  testing::TestPlatform platform;
  std::unique_ptr<AppFrame> frame_;
  // Inline statics shared by every test in the suite, alive from SetUpTestSuite to
  // TearDownTestSuite.
  static inline std::unique_ptr<test::ServiceProcess> service_;
  static inline std::string startError_;
};

TEST_F(PhoneScreenTest, NumberCardCopyAndEmptyLists) {
  PhoneScreen* screen = openPhone();
  ASSERT_NE(screen, nullptr);
  const QString card = QString::fromStdString(handset().card());
  // The card is the text form of the number, beginning "vora1 "; the next test pastes the same
  // form into the dial field.
  ASSERT_TRUE(card.startsWith("vora1 "));
  EXPECT_EQ(labelText("phone_card"), card);
  EXPECT_EQ(labelText("phone_free"), "Free · $0.00 · iroh");
  EXPECT_FALSE(visible("phone_wire"));
  EXPECT_FALSE(visible("live_call"));
  EXPECT_FALSE(visible("phone_fault"));
  EXPECT_FALSE(visible("phone_banner"));
  EXPECT_EQ(labelText("phone_no_contacts"), "No contacts yet. A number is an iroh address.");
  QTest::mouseClick(named<QPushButton>(screen, "copy_number"), Qt::LeftButton);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), card);
  // The toast is looked up on the top-level window rather than the frame.
  auto* toast = named<QLabel>(frame_->window(), "toast");
  ASSERT_NE(toast, nullptr);
  EXPECT_TRUE(toast->isVisible());
  EXPECT_EQ(toast->text(), "Number copied");
  testing::screenshot(frame_.get(), "phone_en");
  state().toggleLocale();
  settle();
  EXPECT_EQ(labelText("phone_free"), "ឥតគិតថ្លៃ · $0.00 · iroh");
  testing::screenshot(frame_.get(), "phone_km");
}

TEST_F(PhoneScreenTest, ANameDialsTheContactAFullNumberDialsAtOnceABareOneAsksTheDirectory) {
  Peer dara;
  Peer bopha;
  // Contacts are assigned directly, so notifyListeners is needed before screens show them.
  state().phoneContacts = {contact(dara.number, "Dara")};
  state().notifyListeners();
  openPhone();

  // A contact's whole name: dialled without asking the directory.
  const size_t asked = directoryAsks();
  // Lower-case "dara" still finds the saved name "Dara".
  dial("dara");
  ASSERT_TRUE(QTest::qWaitFor([&] { return dara.handset->phase() == CallPhase::ringing; }, 3000));
  // The callee sees the caller's signed-in name.
  EXPECT_EQ(dara.handset->peerName(), "Vanna");
  EXPECT_EQ(directoryAsks(), asked);
  endCall(dara);

  // A pasted full number: dialled at once.
  dial("vora1 " + bopha.number + " mem");
  ASSERT_TRUE(QTest::qWaitFor([&] { return bopha.handset->phase() == CallPhase::ringing; }, 3000));
  EXPECT_EQ(directoryAsks(), asked);
  endCall(bopha);

  // A bare number nobody saved: the directory, where Bopha's device announced itself.
  testing::MemoryStore otherPrefs, otherSecrets;
  VoraState bophaState(otherPrefs, otherSecrets);
  bophaState.restore();
  run(bophaState.signIn("", "key", {.name = "Bopha"}));
  ASSERT_TRUE(bophaState.session && bophaState.session->token);
  run(AuthApi::phoneHere(bopha.number, "mem", *bophaState.session->token));
  dial(bopha.number);
  ASSERT_TRUE(QTest::qWaitFor([&] { return bopha.handset->phase() == CallPhase::ringing; }, 5000));
  EXPECT_EQ(directoryAsks(), asked + 1);
  EXPECT_EQ(handset().peerName(), "Bopha");
  endCall(bopha);

  // Nothing found anywhere: the unreachable line.
  dial("nobody by that name");
  ASSERT_TRUE(QTest::qWaitFor([&] { return visible("phone_fault"); }, 5000));
  EXPECT_EQ(labelText("phone_fault"), "No route. Paste the full number.");
  EXPECT_EQ(directoryAsks(), asked + 2);
  EXPECT_EQ(handset().phase(), CallPhase::idle);
}

TEST_F(PhoneScreenTest, TwoMatchesBecomeChoicesAndRowsWithoutAnAddressCannotBeTapped) {
  Peer sophal;
  Peer elsewhere;
  // Three names start with "so", but Sovann's entry has an empty address, built from the first 51
  // characters of another number plus "y". Only Sokha and Sophal become choices.
  state().phoneContacts = {contact(elsewhere.number, "Sokha"), contact(sophal.number, "Sophal"),
                           contact(elsewhere.number.substr(0, 51) + "y", "Sovann", "")};
  CallRecord missed;
  missed.endpoint = sophal.number;
  missed.name = "Sophal";
  missed.way = CallWay::missed;
  // The missed call is logged without an address, so its row cannot be tapped.
  state().phoneLog = {missed};
  state().notifyListeners();
  PhoneScreen* screen = openPhone();
  ASSERT_NE(screen, nullptr);

  dial("so");
  // Two matches place no call; the screen offers choices instead, as the idle phases below
  // confirm.
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen->choices().size() == 2; }, 3000));
  settle();
  EXPECT_EQ(sophal.handset->phase(), CallPhase::idle);
  EXPECT_EQ(handset().phase(), CallPhase::idle);
  auto* first = named<PhoneRow>(screen, "choice_0");
  auto* second = named<PhoneRow>(screen, "choice_1");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->title(), "Sokha");
  EXPECT_EQ(second->title(), "Sophal");
  // The choice's detail is the short form of the matched number.
  EXPECT_EQ(second->detail(), QString::fromStdString(phoneShort(sophal.number)));
  testing::screenshot(frame_.get(), "phone_choices_en");

  // Saved contacts without an address, and calls logged without one, cannot be tapped.
  EXPECT_TRUE(named<PhoneRow>(screen, "contact_1")->isEnabled());
  EXPECT_FALSE(named<PhoneRow>(screen, "contact_2")->isEnabled());
  auto* recent = named<PhoneRow>(screen, "recent_0");
  EXPECT_FALSE(recent->isEnabled());
  // A missed call of zero length reads "Missed · 00:00".
  EXPECT_EQ(recent->detail(), "Missed · 00:00");

  // Tapping a choice dials it and clears the choices. The call button stays off while the call is
  // up and returns once both sides are idle.
  QTest::mouseClick(second, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return sophal.handset->phase() == CallPhase::ringing; }, 3000));
  settle();
  EXPECT_TRUE(screen->choices().empty());
  EXPECT_FALSE(visible("phone_choices"));
  EXPECT_FALSE(callEnabled());
  endCall(sophal);
  EXPECT_TRUE(callEnabled());
}

TEST_F(PhoneScreenTest, IncomingCallBannerOverEveryPageAndTheLiveCallPanel) {
  Peer bopha;
  // The app's own address on the in-memory line, for the peer to dial.
  PhoneAddress me;
  me.endpoint = handset().number();
  me.addr = "mem";
  run(bopha.handset->dial(me, "Bopha"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return handset().phase() == CallPhase::ringing; }, 3000));
  settle();

  // The banner shows over the home screen.
  ASSERT_EQ(nav().depth(), 1);
  EXPECT_TRUE(visible("phone_banner"));
  // The tooltip holds the full status, whatever the label shows after cutting.
  EXPECT_EQ(named<QLabel>(frame_.get(), "banner_text")->toolTip(), "Bopha is calling");
  EXPECT_TRUE(visible("banner_accept"));
  EXPECT_TRUE(visible("banner_decline"));
  EXPECT_FALSE(visible("banner_hangup"));
  testing::screenshot(frame_.get(), "phone_banner_home_en");

  // And over the phone page, where the live call panel offers the same.
  openPhone();
  EXPECT_TRUE(visible("phone_banner"));
  EXPECT_TRUE(visible("live_call"));
  EXPECT_EQ(labelText("live_status"), "Bopha is calling");
  EXPECT_TRUE(visible("live_accept"));
  EXPECT_FALSE(visible("live_mute"));
  // No new call can be dialled while one is ringing.
  EXPECT_FALSE(callEnabled());

  QTest::mouseClick(named<QPushButton>(frame_.get(), "live_accept"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return bopha.handset->phase() == CallPhase::live; }, 3000));
  settle();
  EXPECT_EQ(handset().phase(), CallPhase::live);
  // Only the start of the timer is checked, so the test does not depend on how many seconds have
  // passed.
  EXPECT_TRUE(labelText("live_status").startsWith("In call 00:0"));
  EXPECT_FALSE(callEnabled());
  auto* mute = named<QPushButton>(frame_.get(), "live_mute");
  EXPECT_TRUE(mute->isVisible());
  EXPECT_EQ(mute->text(), "Mute");
  QTest::mouseClick(mute, Qt::LeftButton);
  settle();
  EXPECT_TRUE(handset().muted());
  EXPECT_EQ(mute->text(), "Muted");
  EXPECT_TRUE(visible("banner_hangup"));
  // Switching language mid-call re-renders the live status in Khmer; the second toggle restores
  // English for the rest of the test.
  state().toggleLocale();
  settle();
  EXPECT_TRUE(labelText("live_status").startsWith("កំពុងនិយាយ 00:0"));
  testing::screenshot(frame_.get(), "phone_live_km");
  state().toggleLocale();

  // Back to the home screen: the banner stays; hanging up there ends the call on both sides.
  nav().popToFirst();
  settle();
  EXPECT_TRUE(visible("phone_banner"));
  QTest::mouseClick(named<QPushButton>(frame_.get(), "banner_hangup"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return bopha.handset->phase() == CallPhase::idle; }, 3000));
  settle();
  EXPECT_FALSE(visible("phone_banner"));
  // Hanging up logs the call as incoming and stores the caller, Bopha, at the front of the
  // contacts.
  ASSERT_FALSE(state().phoneLog.empty());
  EXPECT_EQ(state().phoneLog.front().way, CallWay::incoming);
  ASSERT_FALSE(state().phoneContacts.empty());
  EXPECT_EQ(state().phoneContacts.front().name, "Bopha");
}

TEST_F(PhoneScreenTest, ALongStatusIsCutToTwoLinesInTheBanner) {
  // A narrow frame, so the long caller name cannot fit on one line.
  frame_->resize(420, 800);
  Peer caller;
  PhoneAddress me;
  me.endpoint = handset().number();
  me.addr = "mem";
  run(caller.handset->dial(me, "Chanthavy Sreymom Ratanak"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return handset().phase() == CallPhase::ringing; }, 3000));
  settle();
  auto* status = named<QLabel>(frame_.get(), "banner_text");
  ASSERT_NE(status, nullptr);
  const QString full = QString::fromStdString(handset().peerName()) + " is calling";
  EXPECT_EQ(status->toolTip(), full);
  // Whatever the font: two lines, each within the label, that read as the start of the full
  // text; an ellipsis (three dots when the font has no ellipsis character) marks a cut.
  const QString shown = status->text();
  const QStringList lines = shown.split('\n');
  ASSERT_EQ(lines.size(), 2) << shown.toStdString();
  const QFontMetrics metrics(status->font());
  // Each shown line must fit the label's width in the label's own font.
  for (const QString& line : lines) EXPECT_LE(metrics.horizontalAdvance(line), status->width());
  QString read = lines.join(' ');
  // The lines are joined with a space to rebuild the reading. A trailing ellipsis (one character,
  // or three dots) is removed before the rest is checked as a prefix of the full status. For
  // example, "Chanthavy Sreymom" and "Ratanak is c…" join to "Chanthavy Sreymom Ratanak is c",
  // which starts the full text.
  const bool cut = read.endsWith(QChar(0x2026)) || read.endsWith("...");
  if (cut) read.chop(read.endsWith(QChar(0x2026)) ? 1 : 3);
  if (cut) EXPECT_TRUE(full.startsWith(read.trimmed())) << shown.toStdString();
  else EXPECT_EQ(read, full);
  testing::screenshot(frame_.get(), "phone_banner_narrow_en");
  // The caller ends the call, and the wait leaves the app idle for the next test.
  caller.handset->hangup();
  ASSERT_TRUE(QTest::qWaitFor([&] { return handset().phase() == CallPhase::idle; }, 3000));
}

TEST_F(PhoneScreenTest, FaultLineShowsTheHandsetsFault) {
  openPhone();
  dial("vora1 " + handset().number() + " mem");  // the own full number
  ASSERT_TRUE(QTest::qWaitFor([&] { return visible("phone_fault"); }, 3000));
  // Dialling its own number gives a fault instead of a call, and the fault text follows the
  // language.
  EXPECT_EQ(labelText("phone_fault"), "That number is this device");
  state().toggleLocale();
  settle();
  EXPECT_EQ(labelText("phone_fault"), "លេខនេះជាឧបករណ៍នេះ");
}

// With a secret store that cannot be read the phone has no number of its own, and says why.
TEST(PhoneWithoutKey, TheNumberCardSaysTheKeyCouldNotBeRead) {
  testing::uiApp();
  testing::TestPlatform platform;
  // Reads from the secret store fail, so the phone has no device key to open with.
  platform.secrets->failRead = true;
  std::unique_ptr<AppFrame> frame(voraEntry(platform.registry));
  QSignalSpy loaded(frame.get(), &AppFrame::loaded);
  frame->show();
  ASSERT_TRUE(loaded.wait(5000));
  VoraState& state = frame->app().state();
  // Forced to English so the card text below can be compared.
  if (state.locale != "en") state.toggleLocale();
  ASSERT_TRUE(frame->context().open(route::Phone{}));
  settle();
  EXPECT_TRUE(state.secretsUnreadable);
  EXPECT_TRUE(frame->phone().handset().card().empty());
  EXPECT_TRUE(named<QLabel>(frame.get(), "phone_card")->text().startsWith("This device's key could not be read"));
  state.flushSave();
  // A failed read must not lead to writing or removing secrets: after the save is flushed, both
  // counters are zero.
  EXPECT_EQ(platform.secrets->writes + platform.secrets->removes, 0);
}

TEST(PhoneScope, APageStackWithoutAPhoneHasNoHandset) {
  testing::uiApp();
  testing::TestPlatform platform;
  // An app context over a bare navigator with no phone around it; asking it for a handset must
  // throw logic_error with the message "PhoneScope missing".
  VoraApp root(*platform.prefs, *platform.secrets);
  Navigator nav;
  AppContext ctx(root, platform.registry, nav);
  try {
    ctx.handset();
    ADD_FAILURE() << "a handset without a phone";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "PhoneScope missing");
  }
}

}  // namespace
}  // namespace vora
