// The relay path through the real vora-service: the packet relay's handshake and forwarding
// rules, and two endpoints whose addresses carry no direct addresses, so that every packet goes
// through the relay.
#include <gtest/gtest.h>

#include <sodium.h>

#include <QElapsedTimer>
#include <QUdpSocket>
#include <QWebSocket>

#include "app/core/json_read.h"
#include "p2p/endpoint.h"
#include "p2p/relay_protocol.h"
#include "tests/p2p/p2p_test_support.h"
#include "tests/support/service_process.h"

namespace vora::p2p {
namespace {

using test::run;
using test::spinUntil;

// Protocol names offered by every endpoint from bindOnRelay.
const QByteArray kTalk = "vora-talk/1";
const QByteArray kPhone = "vora-phone/1";

// One service process serves every case of the suite. Its start result is kept in started_, so
// each case can fail on it.
class RelayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    test::ensureApp();
    service_ = new vora::test::ServiceProcess();
    started_ = service_->start();
  }
  // Every case fails, loudly, when the service could not be started.
  void SetUp() override { ASSERT_TRUE(started_) << service_->error(); }
  static void TearDownTestSuite() {
    delete service_;
    service_ = nullptr;
  }
  // Derived with relayUrlForService from the running service's base URL.
  static QUrl relayUrl() { return relayUrlForService(QUrl(QString::fromStdString(service_->baseUrl()))); }

  static vora::test::ServiceProcess* service_;
  static bool started_;
};

vora::test::ServiceProcess* RelayTest::service_ = nullptr;
bool RelayTest::started_ = false;

// A relay client written against the protocol text, independent of the library's client.
class RawClient {
 public:
  explicit RawClient(const QUrl& url) {
    // Handlers are connected before open(), so no message is missed; text messages and binary
    // frames are kept in arrival order.
    QObject::connect(&ws_, &QWebSocket::textMessageReceived, [this](const QString& t) { texts.push_back(t); });
    QObject::connect(&ws_, &QWebSocket::binaryMessageReceived, [this](const QByteArray& b) { frames.push_back(b); });
    QObject::connect(&ws_, &QWebSocket::disconnected, [this] {
      closed = true;
      closeCode = static_cast<int>(ws_.closeCode());  // 4xxx codes lie outside the enum's range
    });
    ws_.open(url);
  }

  // Answers the challenge by signing with `signer` while claiming `claimed`.
  bool prove(const SecretKey& signer, const PublicKey& claimed) {
    // The relay speaks first, and its first text message carries the challenge. A close before any
    // text counts as failure.
    if (!spinUntil([&] { return !texts.empty() || closed; })) return false;
    if (texts.empty()) return false;
    auto hello = jr::parse(texts.front().toStdString());
    // The challenge is base64 in a JSON field and must be exactly kChallengeSize bytes.
    auto challenge = jr::base64Decode(jr::textOr(*hello, relay::kChallengeField, ""));
    if (!challenge || challenge->size() != relay::kChallengeSize) return false;
    // The signature covers proofMessage(challenge), not the raw challenge. The answer names
    // `claimed`, so signing with a different key tests the relay's check.
    const std::string proof = relay::proofMessage(*challenge);
    const auto sig = signer.sign(std::span(reinterpret_cast<const uint8_t*>(proof.data()), proof.size()));
    Json answer = {{std::string(relay::kKeyField), jr::base64Encode({claimed.begin(), claimed.end()})},
                   {std::string(relay::kSigField), jr::base64Encode({sig.begin(), sig.end()})}};
    ws_.sendTextMessage(QString::fromStdString(answer.dump()));
    // Success is a second text message equal to {"ready":true} exactly.
    return spinUntil([&] { return texts.size() >= 2 || closed; }) && texts.size() >= 2 &&
           texts[1] == QStringLiteral("{\"ready\":true}");
  }

  void send(const PublicKey& to, const QByteArray& packet) {
    // A binary frame is the 32-byte destination key followed by the packet. The receiver gets the
    // 32-byte source key followed by the packet instead.
    ws_.sendBinaryMessage(QByteArray(reinterpret_cast<const char*>(to.data()), 32) + packet);
  }

  std::vector<QString> texts;
  std::vector<QByteArray> frames;
  bool closed = false;
  int closeCode = QWebSocketProtocol::CloseCodeNormal;

 private:
  QWebSocket ws_;
};

QByteArray keyBytes(const PublicKey& k) { return QByteArray(reinterpret_cast<const char*>(k.data()), 32); }

// Mallory signs but claims Alice's key, so the proof fails and the relay closes with
// kCloseUnauthorized.
TEST_F(RelayTest, AKeyMustBeProvenBeforeAnythingIsRelayed) {
  const SecretKey mallory = SecretKey::generate();
  const SecretKey alice = SecretKey::generate();
  RawClient impostor(relayUrl());
  EXPECT_FALSE(impostor.prove(mallory, alice.publicKey()));
  ASSERT_TRUE(spinUntil([&] { return impostor.closed; }));
  EXPECT_EQ(impostor.closeCode, relay::kCloseUnauthorized);
}

TEST_F(RelayTest, ForwardsPacketsWithTheSourceKeyAndDropsOversizedOnes) {
  const SecretKey alice = SecretKey::generate();
  const SecretKey bob = SecretKey::generate();
  RawClient a(relayUrl());
  RawClient b(relayUrl());
  ASSERT_TRUE(a.prove(alice, alice.publicKey()));
  ASSERT_TRUE(b.prove(bob, bob.publicKey()));

  const QByteArray largest(static_cast<qsizetype>(relay::kMaxPacket), 'L');
  // Neither dropped packet closes the sender, as the last check shows.
  a.send(bob.publicKey(), QByteArray(static_cast<qsizetype>(relay::kMaxPacket) + 1, 'X'));  // dropped
  a.send(SecretKey::generate().publicKey(), "nobody is there");                            // dropped
  a.send(bob.publicKey(), "first");
  a.send(bob.publicKey(), largest);
  // Once the two packets arrive, a further 100 ms gives any wrongly forwarded packet time to show
  // up.
  ASSERT_TRUE(spinUntil([&] { return b.frames.size() >= 2; }));
  test::spin(100);
  ASSERT_EQ(b.frames.size(), 2u);
  EXPECT_EQ(b.frames[0], keyBytes(alice.publicKey()) + "first");
  EXPECT_EQ(b.frames[1], keyBytes(alice.publicKey()) + largest);
  EXPECT_FALSE(a.closed);
}

TEST_F(RelayTest, ASecondConnectionForAKeyReplacesTheFirst) {
  const SecretKey alice = SecretKey::generate();
  const SecretKey bob = SecretKey::generate();
  RawClient first(relayUrl());
  ASSERT_TRUE(first.prove(bob, bob.publicKey()));
  RawClient second(relayUrl());
  ASSERT_TRUE(second.prove(bob, bob.publicKey()));
  // Proving Bob's key on a second connection closes the first one with kCloseReplaced.
  ASSERT_TRUE(spinUntil([&] { return first.closed; }));
  EXPECT_EQ(first.closeCode, relay::kCloseReplaced);

  RawClient a(relayUrl());
  ASSERT_TRUE(a.prove(alice, alice.publicKey()));
  // Packets for Bob now reach the second connection.
  a.send(bob.publicKey(), "to the newest");
  ASSERT_TRUE(spinUntil([&] { return !second.frames.empty(); }));
  EXPECT_EQ(second.frames[0], keyBytes(alice.publicKey()) + "to the newest");
}

// No secret key is set, so each endpoint gets a random identity; only the relay URL is configured.
std::unique_ptr<Endpoint> bindOnRelay(const QUrl& relayUrl) {
  EndpointOptions o;
  o.alpns = {kTalk, kPhone};
  o.relayUrl = relayUrl;
  return Endpoint::bind(std::move(o));
}

// Reads until a chunk ends with a line feed or the stream ends, and returns the bytes read with
// the line feed kept.
QCoro::Task<QByteArray> readLine(RecvStream recv) {
  QByteArray line;
  while (!line.endsWith('\n')) {
    auto chunk = co_await recv.read();
    if (!chunk) break;
    line.append(*chunk);
  }
  co_return line;
}

TEST_F(RelayTest, EndpointsWithoutDirectAddressesTalkThroughTheRelay) {
  auto a = bindOnRelay(relayUrl());
  auto b = bindOnRelay(relayUrl());
  // b advertises exactly the relay URL it was given.
  EXPECT_EQ(QString::fromStdString(b->address().relayUrl), relayUrl().toString());

  Router router(*b);
  // Answers the first line with "re: " in front, then echoes datagrams until readDatagram throws.
  router.accept(kPhone, [](Connection c) -> QCoro::Task<void> {
    BiStream s = co_await c.acceptBi();
    QByteArray line = co_await readLine(s.recv);
    co_await s.send.writeAll("re: " + line);
    try {
      for (;;) c.sendDatagram(co_await c.readDatagram());
    } catch (const Error&) {
    }
  });
  router.spawn();

  EndpointAddr onlyRelay = *EndpointAddr::fromText(b->address().toText());
  // With the direct addresses cleared, the relay URL is the only way to reach b.
  onlyRelay.direct.clear();
  auto exchange = [](Endpoint* ep, EndpointAddr addr) -> QCoro::Task<std::vector<QByteArray>> {
    Connection c = co_await ep->connect(addr, kPhone);
    // Throwing here fails run(), so a direct connection fails the test.
    if (!c.isRelayed()) throw Error("not relayed");
    BiStream s = co_await c.openBi();
    co_await s.send.writeAll("invite\n");
    std::vector<QByteArray> got;
    got.push_back(co_await readLine(s.recv));
    // Three datagrams filled with 0x11, 0x22 and 0x33, each answer awaited before the next is
    // sent.
    for (int fill = 0x11; fill <= 0x33; fill += 0x11) {
      c.sendDatagram(QByteArray(163, static_cast<char>(fill)));
      got.push_back(co_await c.readDatagram());
    }
    co_return got;
  };
  const auto got = run(exchange(a.get(), onlyRelay));
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0], "re: invite\n");
  EXPECT_EQ(got[1], QByteArray(163, '\x11'));
  EXPECT_EQ(got[3], QByteArray(163, '\x33'));
}

TEST_F(RelayTest, FallsBackToTheRelayWhenNoDirectAddressAnswers) {
  auto a = bindOnRelay(relayUrl());
  auto b = bindOnRelay(relayUrl());
  Router router(*b);
  router.accept(kTalk, [](Connection c) -> QCoro::Task<void> {
    BiStream s = co_await c.acceptBi();
    co_await s.send.writeAll(co_await readLine(s.recv));
  });
  router.spawn();

  // A socket that takes packets and never answers stands in for an unreachable address.
  QUdpSocket blackHole;
  // Bound to a free loopback port and never read.
  ASSERT_TRUE(blackHole.bind(QHostAddress::LocalHost, 0));
  EndpointAddr addr = b->address();
  // The only direct address leads to the black hole, while the relay URL is kept.
  addr.direct = {SocketAddr::v4({127, 0, 0, 1}, blackHole.localPort())};

  auto echo = [](Endpoint* ep, EndpointAddr addr) -> QCoro::Task<std::pair<bool, QByteArray>> {
    Connection c = co_await ep->connect(addr, kTalk);
    BiStream s = co_await c.openBi();
    co_await s.send.writeAll("via relay\n");
    co_return std::make_pair(c.isRelayed(), co_await readLine(s.recv));
  };
  QElapsedTimer clock;
  clock.start();
  const auto [relayed, line] = run(echo(a.get(), addr));
  EXPECT_TRUE(relayed);
  EXPECT_EQ(line, "via relay\n");
  // The relay is used only after the direct attempt has waited at least kRelayFallbackMs.
  EXPECT_GE(clock.elapsed(), Endpoint::kRelayFallbackMs);
}

}  // namespace
}  // namespace vora::p2p
