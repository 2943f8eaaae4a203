// Two hubs that reach each other only through the real service's packet relay: the addresses
// they exchange carry no direct socket addresses.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>
#include <QWebSocket>

#include "p2p/relay_protocol.h"
#include "tests/peer/peer_fixture.h"
#include "tests/support/service_process.h"

namespace vora::peertest {
namespace {

// True when the service answers on its packet relay path with the relay's challenge.
bool serviceRelays(const QUrl& relayUrl) {
  // Opens a websocket to the relay URL and runs a local event loop until the first text message
  // arrives, the socket disconnects or 5 seconds pass, whichever comes first; the result is true
  // only when that first message parses as JSON and carries the relay's challenge field.
  QWebSocket ws;
  QEventLoop loop;
  bool challenged = false;
  // Only the first text message is judged, because the handler quits the loop right after setting
  // `challenged`.
  QObject::connect(&ws, &QWebSocket::textMessageReceived, &loop, [&](const QString& text) {
    auto j = jr::parse(text.toStdString());
    challenged = j && jr::at(*j, p2p::relay::kChallengeField);
    loop.quit();
  });
  QObject::connect(&ws, &QWebSocket::disconnected, &loop, &QEventLoop::quit);
  // The timer keeps a silent service from blocking setup; on timeout `challenged` stays false and
  // the setup assertion fails with the URL.
  QTimer::singleShot(5000, &loop, &QEventLoop::quit);
  ws.open(relayUrl);
  loop.exec();
  // Drops the socket at once, before `ws` and `loop` go out of scope with their connections.
  ws.abort();
  return challenged;
}

class RelayPathTest : public HubTest {
 protected:
  void SetUp() override {
    HubTest::SetUp();
    // A service that fails to start ends the test here, with the service's own error text as the
    // message.
    ASSERT_TRUE(service_.start()) << service_.error();
    relayUrl_ = p2p::relayUrlForService(QUrl(QString::fromStdString(service_.baseUrl())));
    ASSERT_TRUE(serviceRelays(relayUrl_))
        << "vora-service answers no packet relay at " << relayUrl_.toString().toStdString();
  }

  test::ServiceProcess service_;
  QUrl relayUrl_;
};

TEST_F(RelayPathTest, TalkAndPhoneCrossTheRelay) {
  auto a = boundHub(1, IrohHub::Options{relayUrl_});
  auto b = boundHub(2, IrohHub::Options{relayUrl_});
  // `relayOnly` removes the direct socket addresses, so each dial has to go through the relay; it
  // returns an empty string when the address text does not parse, which the next two assertions
  // catch.
  const std::string addrA = relayOnly(addrOf(*a));
  const std::string addrB = relayOnly(addrOf(*b));
  ASSERT_FALSE(addrA.empty());
  ASSERT_FALSE(addrB.empty());
  // Without a relay URL the stripped address would have no route left at all.
  ASSERT_FALSE(p2p::EndpointAddr::fromText(addrB)->relayUrl.empty());

  Heard talkA, talkB, phoneA, phoneB;
  std::vector<QByteArray> audioB;
  a->onTalkLine = talkA.handler();
  b->onTalkLine = talkB.handler();
  a->onPhoneLine = phoneA.handler();
  b->onPhoneLine = phoneB.handler();
  b->onPhoneAudio = [&](const std::string&, const QByteArray& d) { audioB.push_back(d); };

  a->noteTalkPeers(Json::array({peerEntry(idOf(*b), addrB)}));
  // Waits up to 20 s, longer than the default, for the relay path; only b's writer toward a is
  // awaited before both sides send.
  ASSERT_TRUE(spinUntil([&] { return b->hasTalkWriter(idOf(*a)); }, 20000));
  a->sendTalkFrame("over the relay");
  b->sendTalkFrame("and back");
  ASSERT_TRUE(spinUntil([&] { return talkB.has("over the relay") && talkA.has("and back"); }));

  run(a->connectPhone(idOf(*b), addrB), 20000);
  a->sendPhone(idOf(*b), "invite");
  ASSERT_TRUE(spinUntil([&] { return phoneB.has("invite"); }));
  b->sendPhone(idOf(*a), "accept");
  ASSERT_TRUE(spinUntil([&] { return phoneA.has("accept"); }));
  const QByteArray packet(163, char(0x5A));
  // The audio packet is sent again on every poll until b hears one, so a packet lost on the way
  // does not fail the test.
  ASSERT_TRUE(spinUntil([&] {
    a->sendPhoneAudio(idOf(*b), packet);
    return !audioB.empty();
  }));
  EXPECT_EQ(audioB[0], packet);
  // No trace record with the message "datagram send failed" may have been written while the audio
  // crossed.
  EXPECT_TRUE(trace_.withMessage("datagram send failed").empty());
}

}  // namespace
}  // namespace vora::peertest
