// Chat screens of two (or three) devices in one process, through the real service's room relay
// and directly over loopback peer hubs.
#include <QAbstractButton>
#include <QFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include "app/chat/fare_rules.h"
#include "app/phone/iroh_phone_link.h"
#include "tests/chat/chat_fixture.h"
#include "tests/phone/phone_fixture.h"
#include "app/ui/service_row.h"
#include "tests/support/service_process.h"

namespace vora::chattest {
namespace {

class TalkScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { vora::testing::uiApp(); }
  void TearDown() override { spin(50); }

  // The service's room relay, with the base URL pointing at it.
  void startService() {
    ASSERT_TRUE(service_.start()) << service_.error();
    url_ = std::make_unique<BaseUrl>(service_.baseUrl());
  }

  static bool oneEach(Device& a, Device& b, size_t n) {
    return a.thread().size() == n && b.thread().size() == n;
  }

  test::ServiceProcess service_;
  std::unique_ptr<BaseUrl> url_;
};

TEST_F(TalkScreenTest, FrontRoomThroughTheRelay) {
  startService();
  Device a("gdevicea01"), b("gdeviceb01");
  a.state().chatFace = ChatFace::name;
  a.open(roomOptions("front"));
  b.open(roomOptions("front"));
  ASSERT_TRUE(a.room().live() && b.room().live());
  EXPECT_TRUE(a.room().linked() && b.room().linked());
  EXPECT_EQ(a.widget<QLabel>("link_status")->text().toStdString(),
            "People reach each other through iroh. Chat, voice, and video stay on that link. This "
            "device's key is how the others reach you.");
  EXPECT_TRUE(a.widget<QLabel>("no_messages")->isVisible());

  // Each sees the other as a person nearby; only the named member is in the names.
  ASSERT_TRUE(spinUntil([&] { return a.room().people().size() == 1 && b.room().people().size() == 1; }));
  EXPECT_EQ(a.room().people()[0].who, b.state().who());
  EXPECT_EQ(b.room().people()[0].name, "Guest");
  EXPECT_EQ(b.room().names(), std::vector<std::string>{"Guest"});
  ASSERT_TRUE(spinUntil([&] { return a.widget<QLabel>("people_line")->text() == "Under 1 km"; }));
  ASSERT_TRUE(spinUntil([&] { return b.widget<QLabel>("people_line")->text() == "Guest"; }));

  // A say is stored when the service's entry comes back, once on both sides.
  a.type("  hello   there ");
  EXPECT_TRUE(a.thread().empty());
  EXPECT_TRUE(a.widget<QLineEdit>("message_field")->text().isEmpty());
  ASSERT_TRUE(spinUntil([&] { return oneEach(a, b, 1); }));
  spin(200);
  ASSERT_TRUE(oneEach(a, b, 1));
  EXPECT_EQ(a.thread()[0].proof, b.thread()[0].proof);
  EXPECT_EQ(a.thread()[0].who, a.state().who());
  EXPECT_TRUE(a.state().talkOk("front") && b.state().talkOk("front"));
  ASSERT_TRUE(spinUntil([&] { return b.bubbles().size() == 1 && a.widget<QLabel>("checks_out")->isVisible(); }));
  EXPECT_EQ(a.bubbles(), std::vector<std::string>{"Guest: hello there"});
  EXPECT_EQ(b.bubbles(), std::vector<std::string>{"Guest: hello there"});
  EXPECT_TRUE(a.screen->own(a.thread()[0]));
  EXPECT_FALSE(b.screen->own(b.thread()[0]));
  EXPECT_TRUE(b.widget<QLabel>("checks_out")->isVisible());

  // Voice opens and closes; the started line follows the newest one.
  b.widget<QPushButton>("voice_button")->click();
  ASSERT_TRUE(spinUntil([&] { return oneEach(a, b, 2); }));
  ASSERT_TRUE(spinUntil([&] { return a.widget<QLabel>("started_line")->isVisible(); }));
  EXPECT_EQ(a.widget<QLabel>("started_line")->text().toStdString(), "Guest started voice");
  EXPECT_EQ(a.bubbles()[1], "Under 1 km: voice");
  b.widget<QPushButton>("voice_button")->click();
  ASSERT_TRUE(spinUntil([&] { return oneEach(a, b, 3); }))
      << a.thread().size() << " " << b.thread().size() << " " << a.room().live() << b.room().live()
      << b.room().voiceOpen() << b.widget<QPushButton>("voice_button")->isEnabled();
  EXPECT_EQ(a.thread()[2].text, "close");
  ASSERT_TRUE(spinUntil([&] { return !a.widget<QLabel>("started_line")->isVisible(); }));
  vora::testing::screenshot(a.screen, "front_chat_en");

  // Call needs a handset and a peer address; the relay named each peer with its address.
  ASSERT_TRUE(spinUntil([&] { return !a.room().peerAddresses().empty(); }));
  EXPECT_EQ(a.room().firstCallPeer()->endpoint, b.idText());

  // Hidden: nothing can be sent from the front room.
  b.widget<Chip>("face_hide")->click();
  ASSERT_TRUE(spinUntil([&] { return !b.widget<QPushButton>("send_button")->isEnabled(); }));
  EXPECT_EQ(b.state().chatFace, ChatFace::hide);
  EXPECT_TRUE(b.widget<QLabel>("not_in_chat")->isVisible());
  EXPECT_FALSE(b.widget<QPushButton>("voice_button")->isEnabled());
  EXPECT_FALSE(b.widget<QPushButton>("video_button")->isEnabled());
  b.room().send(MessageKind::text, "sneaky", false);
  spin(300);
  EXPECT_TRUE(oneEach(a, b, 3));
  // A no longer has B among the people nearby.
  ASSERT_TRUE(spinUntil([&] { return a.room().people().empty(); }));

  // The slider's right end reaches all of Cambodia.
  auto* slider = a.widget<QSlider>("radius_slider");
  slider->setValue(101);
  ASSERT_TRUE(spinUntil([&] { return a.widget<QLabel>("radius_value")->text() == "All of Cambodia"; }));
  EXPECT_EQ(a.state().chatRadiusKm, 101);
}

// Replying as the business goes through the relay as the shop's line, and is timed as its reply,
// as it is without the relay.
TEST_F(TalkScreenTest, ReplyAsTheBusinessThroughTheRelay) {
  startService();
  Device owner("gowner0001"), customer("gcustome01");
  BusinessListing shop;
  shop.id = "b_shop";
  shop.openHour = 0;
  shop.closeHour = 24;  // every hour is a working hour, whenever the test runs
  owner.state().businesses.push_back(shop);
  run(owner.state().signIn("", "key", {.name = "Sokha"}));
  ASSERT_TRUE(owner.state().session) << owner.state().signInError.value_or("");
  owner.open(roomOptions("b_shop"));
  customer.open(roomOptions("b_shop"));
  ASSERT_TRUE(owner.room().live() && customer.room().live());

  customer.type("is it fresh?");
  ASSERT_TRUE(spinUntil([&] { return oneEach(owner, customer, 1); }));
  ASSERT_TRUE(owner.widget<QPushButton>("reply_as_business")->isVisible());
  owner.widget<QLineEdit>("message_field")->setText("yes, today");
  owner.widget<QPushButton>("reply_as_business")->click();
  ASSERT_TRUE(spinUntil([&] { return oneEach(owner, customer, 2); }));

  for (Device* d : {&owner, &customer}) {
    const ChatMessage reply = d->thread()[1];
    EXPECT_EQ(reply.name, "Shop");
    EXPECT_EQ(reply.who, "");
    EXPECT_EQ(reply.text, "yes, today");
  }
  EXPECT_TRUE(owner.thread()[1].asBusiness);
  ASSERT_EQ(owner.state().replySamples["b_shop"].size(), 1u);
  EXPECT_TRUE(owner.state().talkOk("b_shop") && customer.state().talkOk("b_shop"));

  // A guest cannot speak as the shop through the relay.
  customer.room().send(MessageKind::text, "a fake shop line", true);
  spin(300);
  EXPECT_TRUE(oneEach(owner, customer, 2));
}

// A long room: the welcome brings only the newest lines, the list scrolled to its top brings the
// older pages, and a device that was away fills the lines it missed; the run stays one chain.
TEST_F(TalkScreenTest, LongRoomComesInPagesAndAGapIsFilled) {
  test::ServiceProcess::Options options;
  options.env = {{"VORA_SERVICE_ROOM_WELCOME_LINES", "3"}};
  test::ServiceProcess service(options);
  ASSERT_TRUE(service.start()) << service.error();
  BaseUrl url(service.baseUrl());
  auto texts = [](const std::vector<ChatMessage>& thread) {
    std::vector<std::string> out;
    for (const ChatMessage& m : thread) out.push_back(m.text);
    return out;
  };
  auto say = [](Device& d, int from, int to) {
    for (int i = from; i <= to; ++i) {
      d.type("line " + std::to_string(i));
      ASSERT_TRUE(spinUntil([&] { return d.thread().size() == static_cast<size_t>(i); })) << i;
    }
  };
  Device a("gpagera01"), b("gpagerb01");
  a.open(roomOptions("long_room"));
  say(a, 1, 8);

  // Three lines come with the welcome; the list shows its oldest row, so older pages follow.
  b.open(roomOptions("long_room"));
  ASSERT_TRUE(spinUntil([&] { return b.thread().size() == 8; }));
  EXPECT_EQ(b.state().firstTalkSeq("long_room"), 1);
  EXPECT_EQ(texts(b.thread()), texts(a.thread()));
  EXPECT_TRUE(b.state().talkOk("long_room"));
  ASSERT_TRUE(spinUntil([&] { return b.bubbles().size() == 8; }));
  EXPECT_EQ(b.bubbles().front(), "Guest: line 1");
  EXPECT_FALSE(b.room().olderAsked());

  // B is away while seven more lines are said; back, its welcome starts past what it holds.
  b.close();
  say(a, 9, 15);
  b.open(roomOptions("long_room"));
  ASSERT_TRUE(spinUntil([&] { return b.thread().size() == 15; }));
  spin(200);
  EXPECT_EQ(texts(b.thread()), texts(a.thread()));
  EXPECT_EQ(b.state().talkHead("long_room").proof, a.state().talkHead("long_room").proof);
  EXPECT_TRUE(b.state().talkOk("long_room"));
  vora::testing::screenshot(b.screen, "long_room_en");
}

TEST_F(TalkScreenTest, ALineTheRelayRefusesComesBackToTheField) {
  // A member may say one line, and hardly another for the rest of the test.
  QTemporaryDir dir;
  const QString config = dir.filePath("service.json");
  {
    QFile f(config);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"rooms":{"sayRate":0.001,"sayBurst":1}})");
  }
  test::ServiceProcess::Options options;
  options.configFile = config.toStdString();
  test::ServiceProcess service(options);
  ASSERT_TRUE(service.start()) << service.error();
  BaseUrl url(service.baseUrl());
  Device a("grefusea01");
  a.open(roomOptions("refusals"));
  ASSERT_TRUE(a.room().live());

  a.type("the first line");
  ASSERT_TRUE(spinUntil([&] { return a.thread().size() == 1; }));
  EXPECT_FALSE(a.widget<QLabel>("not_sent")->isVisible());
  a.type("the second line");
  // Refused: the line is back in the field, the member is told, and nothing was stored.
  ASSERT_TRUE(spinUntil([&] { return a.widget<QLabel>("not_sent")->isVisible(); }));
  EXPECT_EQ(a.widget<QLineEdit>("message_field")->text(), "the second line");
  EXPECT_EQ(a.widget<QLabel>("not_sent")->text(), "Your message was not sent. Please try again in a moment.");
  EXPECT_EQ(a.thread().size(), 1u);
  // Writing again puts the note away.
  QTest::keyClick(a.widget<QLineEdit>("message_field"), Qt::Key_Exclam);
  EXPECT_FALSE(a.widget<QLabel>("not_sent")->isVisible());
}

TEST_F(TalkScreenTest, RadiusFilterHidesAnOutsiderInTheFrontRoom) {
  startService();
  Device a("gdevicea02"), b("gdeviceb02"), far("gdevicef02");
  far.state().fix = TripFix{13.3633, 103.8564};  // Siem Reap, about 230 km away
  a.open(roomOptions("front"));
  b.open(roomOptions("front"));
  far.open(roomOptions("front"));
  ASSERT_TRUE(spinUntil([&] { return a.room().people().size() == 1 && far.room().people().empty(); }));
  EXPECT_EQ(a.room().people()[0].who, b.state().who());

  far.type("from far away");
  ASSERT_TRUE(spinUntil([&] { return far.thread().size() == 1; }));
  spin(300);
  EXPECT_TRUE(a.thread().empty());
  EXPECT_TRUE(b.thread().empty());
  EXPECT_EQ(far.bubbles().size(), 1u);
  EXPECT_TRUE(a.widget<QLabel>("no_messages")->isVisible());

  // Anywhere but the front room everybody is heard.
  a.close();
  far.close();
  a.open(roomOptions("shop_9"));
  far.open(roomOptions("shop_9"));
  far.type("open today?");
  ASSERT_TRUE(spinUntil([&] { return a.bubbles().size() == 1; }));
  EXPECT_EQ(a.bubbles(), std::vector<std::string>{"Guest: open today?"});
}

TEST_F(TalkScreenTest, RelayThatGoesAwayHandsOverToTheDirectPeers) {
  startService();
  Device a("gdevicea03"), b("gdeviceb03");
  a.open(roomOptions("front"));
  b.open(roomOptions("front"));
  // The relay names each device's address; the hubs dial each other.
  ASSERT_TRUE(spinUntil([&] { return a.hub->hasTalkWriter(b.idText()) && b.hub->hasTalkWriter(a.idText()); }));
  a.type("over the relay");
  ASSERT_TRUE(spinUntil([&] { return oneEach(a, b, 1); }));

  service_.stop();
  ASSERT_TRUE(spinUntil([&] { return !a.room().live() && !b.room().live(); }));
  // Without a live relay the say is stored at once and reaches the other side directly, once.
  a.type("after the relay");
  ASSERT_EQ(a.thread().size(), 2u);
  ASSERT_TRUE(spinUntil([&] { return b.thread().size() == 2; }));
  spin(200);
  EXPECT_EQ(b.thread().size(), 2u);
  EXPECT_EQ(b.thread()[1].text, "after the relay");
  // The people the relay last named still label the members.
  ASSERT_TRUE(spinUntil([&] { return b.bubbles().size() == 2; }));
  EXPECT_EQ(b.bubbles()[1], "Under 1 km: after the relay");
  EXPECT_TRUE(a.state().talkOk("front") && b.state().talkOk("front"));
}

TEST_F(TalkScreenTest, UnreachableRelayLeavesTheDirectPeers) {
  BaseUrl nowhere("http://127.0.0.1:9");
  Device a("gdevicea04"), b("gdeviceb04");
  a.open(roomOptions("front"));
  b.open(roomOptions("front"));
  EXPECT_FALSE(a.room().live());
  ASSERT_TRUE(a.room().linked() && b.room().linked());

  // The addresses are handed over by hand.
  Json peer = Json::array();
  peer.push_back(Json::object({{"endpoint", b.idText()}, {"addr", b.addrText()}}));
  a.hub->noteTalkPeers(peer);
  ASSERT_TRUE(spinUntil([&] { return a.hub->hasTalkWriter(b.idText()) && b.hub->hasTalkWriter(a.idText()); }));

  a.type("direct hello");
  ASSERT_EQ(a.thread().size(), 1u);  // stored at once
  ASSERT_TRUE(spinUntil([&] { return b.thread().size() == 1; }));
  b.type("direct reply");
  ASSERT_TRUE(spinUntil([&] { return a.thread().size() == 2; }));
  spin(300);
  EXPECT_TRUE(oneEach(a, b, 2));
  EXPECT_EQ(a.bubbles(), (std::vector<std::string>{"Guest: direct hello", "Guest: direct reply"}));
  EXPECT_EQ(b.bubbles(), a.bubbles());
  EXPECT_TRUE(a.state().talkOk("front") && b.state().talkOk("front"));
  EXPECT_EQ(a.widget<QLabel>("people_line")->isVisible(), false);
}

TEST_F(TalkScreenTest, DriverAndCustomerBargainToAnAgreedPrice) {
  startService();
  const std::string key = "ride_7:5200:14";
  Device driver("gdriver001"), customer("gcustomer01");
  driver.state().driving = true;
  int orders = 0;
  auto options = [&](bool withOrder) {
    TalkScreen::Options o = roomOptions("ride_7");
    o.fareKey = key;
    o.appUsd = 5;
    if (withOrder) o.onOrder = [&] { ++orders; };
    return o;
  };
  driver.open(options(false));
  customer.open(options(true));
  EXPECT_EQ(customer.widget<QLabel>("fare_header")->text().toStdString(), "App price  $5.00");
  EXPECT_FALSE(customer.widget<QPushButton>("talk_order")->isVisible());

  // The customer asks; a repeated copy of the same ask changes nothing.
  customer.widget<QLineEdit>("fare_field")->setText("4");
  customer.widget<QAbstractButton>("fare_propose")->click();
  customer.room().sendPrice("ask", FareSide::customer, 4);
  ASSERT_TRUE(spinUntil([&] { return driver.thread().size() == 2 && customer.thread().size() == 2; }));
  spin(100);
  ASSERT_TRUE(driver.state().askFor(key));
  EXPECT_EQ(driver.state().askFor(key)->bids.size(), 1u);
  EXPECT_EQ(customer.state().askFor(key)->bids.size(), 1u);  // its own line is skipped
  EXPECT_EQ(driver.bubbles()[0],
            "Guest: Customer proposes $4.00. The app price applies until the other side allows it.");
  ASSERT_TRUE(spinUntil([&] { return driver.widget<QAbstractButton>("fare_propose")->text() == "Counter"; }));
  EXPECT_TRUE(driver.widget<QAbstractButton>("fare_allow")->isVisible());

  // The driver counters; the customer allows.
  driver.widget<QLineEdit>("fare_field")->setText("4.5");
  driver.widget<QAbstractButton>("fare_propose")->click();
  ASSERT_TRUE(spinUntil([&] {
    auto ask = customer.state().askFor(key);
    return ask && ask->pending && ask->pending->side == FareSide::driver;
  }));
  ASSERT_TRUE(spinUntil([&] { return customer.widget<QAbstractButton>("fare_allow")->isVisible(); }));
  customer.widget<QAbstractButton>("fare_allow")->click();
  ASSERT_TRUE(spinUntil([&] {
    auto ask = driver.state().askFor(key);
    return ask && ask->agreedUsd;
  }));
  for (Device* d : {&driver, &customer}) {
    const auto ask = d->state().askFor(key);
    EXPECT_DOUBLE_EQ(*ask->agreedUsd, 4.5);
    EXPECT_FALSE(ask->pending);
    EXPECT_EQ(ask->bids.size(), 2u);
    ASSERT_TRUE(spinUntil([&] { return d->widget<QLabel>("fare_header")->text() == "Agreed price  $4.50"; }));
    EXPECT_EQ(d->widget<QLabel>("fare_agreed")->text().toStdString(), "Agreed price  $4.50");
  }
  EXPECT_EQ(driver.bubbles().back(), "Guest: $4.50 allowed");
  // The panels above the messages grew with the bargain; under half the screen they show whole.
  auto* top = customer.widget<QScrollArea>("talk_top_scroll");
  ASSERT_TRUE(spinUntil([&] { return top->verticalScrollBar()->maximum() == 0; }))
      << top->height() << " shown of " << top->widget()->height();
  EXPECT_FALSE(customer.widget<QFrame>("talk_top_rule")->isVisible());
  vora::testing::screenshot(customer.screen, "bargain_en");
  EXPECT_TRUE(customer.widget<QPushButton>("talk_order")->isVisible());
  customer.widget<QPushButton>("talk_order")->click();
  EXPECT_EQ(orders, 1);

  // Coming back: the room's log repeats every line, and no price is applied again.
  const FareAsk before = *driver.state().askFor(key);
  driver.close();
  driver.open(options(false));
  ASSERT_TRUE(driver.room().live());
  spin(200);
  EXPECT_EQ(*driver.state().askFor(key), before);
  EXPECT_EQ(driver.thread().size(), 4u);
}

TEST_F(TalkScreenTest, CallFromChatRingsTheOtherHandset) {
  startService();
  Device a("gdevicea06"), b("gdeviceb06");
  // Each device's phone on the same hub as its chat, under its device key.
  std::vector<std::unique_ptr<phonetest::Phone>> phones;
  for (Device* d : {&a, &b}) {
    phones.push_back(std::make_unique<phonetest::Phone>(std::make_shared<IrohPhoneLink>(d->hub)));
    const DeviceKey& key = d->state()._deviceKey();
    run((*phones.back())->open(p2p::keyText(key.publicKey()),
                               std::vector<uint8_t>(key.seed().begin(), key.seed().end())));
  }
  TalkScreen::Options withPhone = roomOptions("front");
  withPhone.handset = phones[0]->handset.get();
  a.open(withPhone);
  b.open(roomOptions("front"));
  auto* call = a.widget<QPushButton>("call_button");
  ASSERT_TRUE(spinUntil([&] { return call->isEnabled(); }));
  call->click();
  ASSERT_TRUE(spinUntil([&] { return (*phones[1])->phase() == CallPhase::ringing; }))
      << phoneFaultName((*phones[0])->fault()) << " " << callPhaseName((*phones[0])->phase());
  EXPECT_EQ((*phones[0])->phase(), CallPhase::dialing);
  EXPECT_EQ((*phones[1])->peer(), a.idText());
  (*phones[0])->hangup();
  ASSERT_TRUE(spinUntil([&] { return (*phones[1])->phase() == CallPhase::idle; }));
  a.close();
  b.close();
  for (auto& p : phones) run((*p)->close());
}

}  // namespace
}  // namespace vora::chattest
