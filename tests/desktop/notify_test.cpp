// Notes over D-Bus for real: a private session bus (dbus-daemon), a small notification server of
// the test's own on it, and the D-Bus notifier with a ringing handset on the other side.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QProcess>
#include <QVariantMap>

#include <memory>
#include <vector>

#include "app/l10n/l10n.h"
#include "app/phone/call_alerts.h"
#include "app/phone/memory_phone_link.h"
#include "app/platform/linux/dbus_notifier.h"
#include "tests/peer/peer_fixture.h"
#include "tests/phone/phone_fixture.h"

namespace vora {
namespace {

using namespace phonetest;
using peertest::idOfSeed;
using peertest::seedBytes;

// The server registers its object at kPath and claims kInterface as its bus name, which is where
// the notifier sends its calls.
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

// A dbus-daemon of the test's own; its address once started.
class PrivateBus {
 public:
  // With --print-address=1 the daemon writes its address as a line on stdout. If it fails to start
  // or to print within 5 s, the address stays empty and SetUp stops with a message.
  PrivateBus() {
    daemon_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                 QStringLiteral("--print-address=1")});
    if (daemon_.waitForStarted(5000) && daemon_.waitForReadyRead(5000)) {
      address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
  }
  // Waits after terminating so the daemon is gone before the next test starts its own.
  ~PrivateBus() {
    daemon_.terminate();
    daemon_.waitForFinished(5000);
  }
  const QString& address() const { return address_; }

 private:
  QProcess daemon_;
  QString address_;
};

// The desktop's side: org.freedesktop.Notifications, recording what it is asked.
class NotificationServer : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  // One record per Notify call: its arguments plus the id the server returned.
  struct Notified {
    QString app;
    uint replaces;
    QString icon, summary, body;
    QStringList actions;
    QVariantMap hints;
    int timeout;
    uint id;
  };

  explicit NotificationServer(QDBusConnection bus) : bus_(std::move(bus)) {}

  // What the user does: presses `action` on note `id`; the server then closes it (reason 2).
  void press(uint id, const QString& action) {
    // Sends ActionInvoked and then NotificationClosed with reason 2, both from the server's
    // connection, as a desktop does when a note's action is chosen.
    QDBusMessage invoked = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("ActionInvoked"));
    invoked << id << action;
    bus_.send(invoked);
    QDBusMessage gone = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("NotificationClosed"));
    gone << id << 2u;
    bus_.send(gone);
  }

  std::vector<Notified> notified;
  std::vector<uint> closed;

 public slots:
  uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary, const QString& body,
              const QStringList& actions, const QVariantMap& hints, int timeout) {
    // A nonzero `replaces` keeps that id; otherwise ids count up from 1. For example, a first show
    // gets 1, a later show replacing 1 gets 1 again, and a new tag gets 2.
    const uint id = replaces ? replaces : next_++;
    notified.push_back({app, replaces, icon, summary, body, actions, hints, timeout, id});
    return id;
  }
  // Only records the id; the tests compare `closed` to see which notes the notifier withdrew.
  void CloseNotification(uint id) { closed.push_back(id); }
  // Advertises "actions" and "body", so the notifier may send action buttons and body text.
  QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }

 private:
  QDBusConnection bus_;
  uint next_ = 1;
};

class DBusNotes : public ::testing::Test {
 protected:
  void SetUp() override {
    p2p::test::ensureApp();
    ASSERT_FALSE(bus_.address().isEmpty()) << "dbus-daemon did not start";
    // Two named connections, "server" and "client", to the same private bus, so the notifier's
    // calls cross the bus to this server. TearDown disconnects both by these names.
    serverBus_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(bus_.address(), QStringLiteral("server")));
    ASSERT_TRUE(serverBus_->isConnected());
    server_ = std::make_unique<NotificationServer>(*serverBus_);
    // ExportAllSlots makes Notify, CloseNotification and GetCapabilities callable over D-Bus.
    ASSERT_TRUE(serverBus_->registerObject(kPath, server_.get(), QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(serverBus_->registerService(kInterface));
    // Created after the service is registered. "Vora" comes back as the app name, and
    // "app.vora.Vora" as the desktop-entry hint.
    notifier_ = std::make_unique<DBusNotifier>(
        QStringLiteral("Vora"), QStringLiteral("app.vora.Vora"),
        QDBusConnection::connectToBus(bus_.address(), QStringLiteral("client")));
  }
  // The notifier goes first, then the server's name and object, and only then are both connections
  // dropped.
  void TearDown() override {
    notifier_.reset();
    serverBus_->unregisterService(kInterface);
    serverBus_->unregisterObject(kPath);
    server_.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("server"));
    QDBusConnection::disconnectFromBus(QStringLiteral("client"));
  }

  // All phones share `line_`, so phone 1 can dial phone 2 by the id from seed 2.
  std::unique_ptr<Phone> openPhone(uint8_t fill) {
    auto p = std::make_unique<Phone>(std::make_shared<MemoryPhoneLink>(line_));
    run((*p)->open(idOfSeed(fill), seedBytes(fill)));
    return p;
  }

  PrivateBus bus_;
  std::unique_ptr<QDBusConnection> serverBus_;
  std::unique_ptr<NotificationServer> server_;
  std::unique_ptr<DBusNotifier> notifier_;
  PartyLine line_;
};

TEST_F(DBusNotes, ARingingCallIsAnsweredFromTheNote) {
  struct Case {
    const char* lang;
    const char* press;
    CallPhase callee;  // after the press
    CallPhase caller;
    QString summary, body;
    QStringList actions;
  };
  // Actions alternate key and label: accept, its label, decline, its label, default, its label.
  const std::vector<Case> cases = {
      {"km", "accept", CallPhase::live, CallPhase::live, QStringLiteral("ការហៅចូល"), QStringLiteral("Dara កំពុងហៅ"),
       {"accept", "ទទួល", "decline", "បដិសេធ", "default", "បើក"}},
      {"en", "decline", CallPhase::idle, CallPhase::idle, QStringLiteral("Incoming call"),
       QStringLiteral("Dara is calling"), {"accept", "Accept", "decline", "Decline", "default", "Open"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    server_->notified.clear();
    auto a = openPhone(1);
    auto b = openPhone(2);
    int raised = 0;
    // The alerts watch the callee `b`, with the window always away. `raised` counts how often the
    // window is brought forward.
    CallAlerts alerts(**b, *notifier_, [] { return true; },
                      [&]() -> const AppLocalizations& { return lookupAppLocalizations(c.lang); },
                      [&] { ++raised; });

    // The caller's name "Dara" is what the note's body shows.
    run((*a)->dial(PhoneAddress{idOfSeed(2), "memory", "Bopha"}, "Dara"));
    ASSERT_TRUE(spinUntil([&] { return !server_->notified.empty(); }));
    const auto& n = server_->notified.front();
    EXPECT_EQ(n.app, "Vora");
    EXPECT_EQ(n.replaces, 0u);
    EXPECT_EQ(n.summary, c.summary);
    EXPECT_EQ(n.body, c.body);
    EXPECT_EQ(n.actions, c.actions);
    EXPECT_EQ(n.hints.value("desktop-entry").toString(), "app.vora.Vora");
    // Urgency 2 here, against 1 for chat notes in the last test.
    EXPECT_EQ(n.hints.value("urgency").value<uchar>(), 2);
    EXPECT_EQ(n.hints.value("category").toString(), "call.incoming");
    EXPECT_EQ(n.timeout, 0);  // stays until answered

    server_->press(n.id, QString::fromLatin1(c.press));
    ASSERT_TRUE(spinUntil([&] { return phaseIs(*b, c.callee) && phaseIs(*a, c.caller); }));
    if (c.callee == CallPhase::idle) {
      // A declined call leaves the caller idle with the declined fault.
      EXPECT_EQ((*a)->fault(), PhoneFault::declined);
    }
    // The window is raised once on accept and never on decline.
    EXPECT_EQ(raised, c.callee == CallPhase::live ? 1 : 0);
    (*a)->hangup();
    ASSERT_TRUE(spinUntil([&] { return phaseIs(*b, CallPhase::idle); }));
    // A note pressed already is not closed again.
    EXPECT_TRUE(server_->closed.empty());
    run((*a)->close());
    run((*b)->close());
  }
}

TEST_F(DBusNotes, TheNoteGoesWhenTheCallerGivesUpAndNothingRingsInTheWindow) {
  auto a = openPhone(1);
  auto b = openPhone(2);
  bool away = true;
  CallAlerts alerts(**b, *notifier_, [&] { return away; },
                    []() -> const AppLocalizations& { return lookupAppLocalizations("en"); }, [] {});

  run((*a)->dial(PhoneAddress{idOfSeed(2), "memory", ""}, "Dara"));
  ASSERT_TRUE(spinUntil([&] { return server_->notified.size() == 1; }));
  const uint id = server_->notified.front().id;
  (*a)->hangup();
  // When the caller hangs up before an answer, the alerts close the note by the id the server gave
  // it.
  ASSERT_TRUE(spinUntil([&] { return server_->closed.size() == 1; }));
  EXPECT_EQ(server_->closed.front(), id);
  EXPECT_TRUE(phaseIs(*b, CallPhase::idle));

  // The window in front: the banner rings, no note.
  away = false;
  run((*a)->dial(PhoneAddress{idOfSeed(2), "memory", ""}, "Dara"));
  ASSERT_TRUE(spinUntil([&] { return phaseIs(*b, CallPhase::ringing); }));
  // Gives a note time to arrive if one were sent; the count must stay at the first call's single
  // note.
  spin(100);
  EXPECT_EQ(server_->notified.size(), 1u);
  (*a)->hangup();
  ASSERT_TRUE(spinUntil([&] { return phaseIs(*b, CallPhase::idle); }));
  run((*a)->close());
  run((*b)->close());
}

TEST_F(DBusNotes, ShowingATagAgainReplacesItsNoteAndWithdrawClosesIt) {
  std::vector<std::pair<QString, QString>> pressed;
  // `activated` carries the tag, mapped back from the server's id, and the action key.
  QObject::connect(notifier_.get(), &Notifier::activated,
                   [&](const QString& tag, const QString& action) { pressed.emplace_back(tag, action); });
  notifier_->show(Note{.tag = "chat:front", .summary = "New message from Dara", .body = "hi"});
  ASSERT_TRUE(spinUntil([&] { return server_->notified.size() == 1; }));
  const uint first = server_->notified[0].id;
  // A chat note has urgency 1 and timeout -1, leaving its lifetime to the server, unlike a call's
  // 0.
  EXPECT_EQ(server_->notified[0].hints.value("urgency").value<uchar>(), 1);
  EXPECT_EQ(server_->notified[0].timeout, -1);
  spin(50);  // the id comes back with the reply
  notifier_->show(Note{.tag = "chat:front", .summary = "New message from Dara", .body = "again"});
  notifier_->show(Note{.tag = "chat:ride_1", .summary = "New message from Sokha", .body = "here"});
  ASSERT_TRUE(spinUntil([&] { return server_->notified.size() == 3; }));
  // Same tag, so the show replaces `first`; the new tag sends 0 and gets a fresh id.
  EXPECT_EQ(server_->notified[1].replaces, first);
  EXPECT_EQ(server_->notified[2].replaces, 0u);
  const uint other = server_->notified[2].id;

  spin(50);
  // Waits first so the notifier already has the reply that maps `other` to "chat:ride_1".
  server_->press(other, "default");
  ASSERT_TRUE(spinUntil([&] { return !pressed.empty(); }));
  EXPECT_EQ(pressed, (std::vector<std::pair<QString, QString>>{{"chat:ride_1", "default"}}));

  notifier_->withdraw("chat:front");
  // `press` already closed that note, so withdrawing its tag sends no CloseNotification.
  notifier_->withdraw("chat:ride_1");  // pressed already: gone
  ASSERT_TRUE(spinUntil([&] { return !server_->closed.empty(); }));
  // Lets any further close arrive before checking that only `first` was closed.
  spin(50);
  EXPECT_EQ(server_->closed, std::vector<uint>{first});
}

}  // namespace
}  // namespace vora

#include "notify_test.moc"
