// Two endpoints in one process talking over real loopback UDP.
#include <gtest/gtest.h>

#include <sodium.h>

#include <QHostAddress>

#include "p2p/endpoint.h"
#include "tests/p2p/p2p_test_support.h"

namespace vora::p2p {
namespace {

using test::run;
using test::spinUntil;

// Protocol names that every test endpoint offers. EchoServer serves only kTalk, so kPhone lets
// tests reach a protocol that is offered but has no handler.
const QByteArray kTalk = "vora-talk/1";
const QByteArray kPhone = "vora-phone/1";

// A fixed seed, so the same fill always gives the same identity.
SecretKey::Seed seedOf(uint8_t fill) {
  SecretKey::Seed s;
  s.fill(fill);
  return s;
}

// Binds an endpoint that offers both test protocols. An empty key gives a fresh random identity
// (see SecretOfWrongLengthGivesARandomIdentity), and a lookup, when given, completes id-only
// addresses.
std::unique_ptr<Endpoint> bindWith(std::optional<SecretKey> key, AddressLookup lookup = {}) {
  EndpointOptions o;
  o.secretKey = std::move(key);
  o.alpns = {kTalk, kPhone};
  o.addressLookup = std::move(lookup);
  return Endpoint::bind(std::move(o));
}

// Reads one line (without its line feed), or nothing at the end of the stream.
QCoro::Task<std::optional<QByteArray>> readLine(RecvStream recv, QByteArray* pending) {
  // `pending` keeps the bytes after the returned line for the next call, so a caller must pass the
  // same buffer for every line of one stream.
  for (;;) {
    const qsizetype nl = pending->indexOf('\n');
    if (nl >= 0) {
      QByteArray line = pending->left(nl);
      pending->remove(0, nl + 1);
      co_return line;
    }
    auto chunk = co_await recv.read();
    // End of stream: any unfinished last line stays in `pending` and is not returned.
    if (!chunk) co_return std::nullopt;
    pending->append(*chunk);
  }
}

QCoro::Task<QByteArray> readAll(RecvStream recv, qsizetype* largestChunk) {
  QByteArray all;
  while (auto chunk = co_await recv.read()) {
    *largestChunk = std::max(*largestChunk, chunk->size());
    all.append(*chunk);
  }
  co_return all;
}

// The acceptor side used by most tests: answers every line "<line> from <own id>" until the
// stream ends, and counts connections.
struct EchoServer {
  std::unique_ptr<Endpoint> ep;
  std::unique_ptr<Router> router;
  // Counts handler runs, one per accepted connection, so tests can show whether a connection was
  // made.
  int accepted = 0;
  // Kept so a test can await closed() on the server's side of a connection.
  std::vector<Connection> connections;
  std::vector<PublicKey> remoteIds;

  // Defaults to the identity of seed 2; the clients in these tests use seed 1 or a random key.
  explicit EchoServer(std::optional<SecretKey> key = SecretKey::fromSeed(seedOf(2))) {
    test::ensureApp();
    ep = bindWith(std::move(key));
    router = std::make_unique<Router>(*ep);
    // Only kTalk gets a handler, registered before spawn(); kPhone is offered but not served.
    router->accept(kTalk, [this](Connection c) { return serve(c); });
    router->spawn();
  }

  QCoro::Task<void> serve(Connection c) {
    ++accepted;
    connections.push_back(c);
    remoteIds.push_back(c.remoteId());
    try {
      // echo() is not awaited, so the loop accepts the next stream while earlier ones are still
      // being answered. The loop ends only when acceptBi throws an Error, which is caught below.
      for (;;) echo(co_await c.acceptBi(), QByteArray::fromStdString(" from " + keyText(ep->id())));
    } catch (const Error&) {
    }
  }

  static QCoro::Task<void> echo(BiStream s, QByteArray suffix) {
    QByteArray pending;
    try {
      while (auto line = co_await readLine(s.recv, &pending)) co_await s.send.writeAll(*line + suffix + "\n");
      // Finishing after the client's side has ended lets the client's readLine see the end as
      // well.
      s.send.finish();
    } catch (const Error&) {
    }
  }
};

// Opens a new stream for each question on the same connection, so repeated calls test several
// streams. Gives "<ended>" if the stream ends before a full answer line.
QCoro::Task<QByteArray> ask(Connection c, QByteArray line) {
  BiStream s = co_await c.openBi();
  co_await s.send.writeAll(line + "\n");
  QByteArray pending;
  auto answer = co_await readLine(s.recv, &pending);
  co_return answer.value_or("<ended>");
}

TEST(P2pEndpoint, SeedGivesTheKeyAndAnAddressWithTheBoundPort) {
  test::ensureApp();
  const auto seed = seedOf(7);
  std::array<uint8_t, crypto_sign_PUBLICKEYBYTES> pk{};
  std::array<uint8_t, crypto_sign_SECRETKEYBYTES> sk{};
  // libsodium derives the expected Ed25519 key pair from the same seed, so the endpoint's id must
  // equal this public key.
  crypto_sign_seed_keypair(pk.data(), sk.data(), seed.data());

  auto ep = bindWith(SecretKey::fromSeed(seed));
  EXPECT_TRUE(std::equal(pk.begin(), pk.end(), ep->id().begin()));
  EXPECT_EQ(keyText(ep->id()).size(), 52u);

  const EndpointAddr addr = ep->address();
  EXPECT_EQ(addr.id, ep->id());
  // No relay was configured, so the address carries none.
  EXPECT_TRUE(addr.relayUrl.empty());
  ASSERT_FALSE(addr.direct.empty());
  bool hasLoopback = false;
  for (const SocketAddr& a : addr.direct) {
    // Every direct address uses the one bound port, and the IPv4 loopback must be among them.
    EXPECT_EQ(a.port, ep->port());
    if (a == SocketAddr::v4({127, 0, 0, 1}, ep->port())) hasLoopback = true;
  }
  EXPECT_TRUE(hasLoopback);
  EXPECT_EQ(EndpointAddr::fromText(addr.toText()), addr);
}

TEST(P2pEndpoint, RelayUrlFollowsTheServiceBaseUrl) {
  const struct {
    const char* base;
    const char* relay;
  } cases[] = {
      {"http://127.0.0.1:8787", "ws://127.0.0.1:8787/v1/relay"},
      {"https://api.example.com/vora/", "wss://api.example.com/vora/v1/relay"},
      {"HTTPS://api.example.com?x=1#top", "wss://api.example.com/v1/relay"},
      {"ftp://files.example.com", ""},
      {"", ""},
  };
  // ws follows http and wss follows https, whatever the scheme's case. The base path is kept with
  // a single slash before v1/relay, query and fragment are dropped, and any other scheme or an
  // empty URL gives an empty relay URL.
  for (const auto& c : cases) {
    EXPECT_EQ(relayUrlForService(QUrl(QString::fromLatin1(c.base))).toString(), QString::fromLatin1(c.relay))
        << c.base;
  }
  // Only a ws or wss relay goes into the address.
  test::ensureApp();
  EndpointOptions o;
  o.relayUrl = QUrl("http://relay.example.com/v1/relay");
  EXPECT_TRUE(Endpoint::bind(std::move(o))->address().relayUrl.empty());
}

TEST(P2pEndpoint, SecretOfWrongLengthGivesARandomIdentity) {
  test::ensureApp();
  const auto seedKey = SecretKey::fromSeed(seedOf(9));
  std::vector<PublicKey> ids;
  // fromBytes refuses lengths zero, one short and one over, and binding with the resulting empty
  // key must not reuse the seed-9 identity.
  for (size_t len : {size_t{0}, size_t{31}, size_t{33}}) {
    const std::vector<uint8_t> secret(len, 9);
    const auto key = SecretKey::fromBytes(secret);
    EXPECT_FALSE(key) << len;
    auto ep = bindWith(key);
    EXPECT_NE(ep->id(), seedKey.publicKey()) << len;
    ids.push_back(ep->id());
  }
  // Neighbouring ids differ, so each bind drew a new random key.
  EXPECT_NE(ids[0], ids[1]);
  EXPECT_NE(ids[1], ids[2]);
  // Exactly 32 bytes are taken as a seed: 32 nines give the same public key as seedOf(9).
  EXPECT_EQ(SecretKey::fromBytes(std::vector<uint8_t>(32, 9))->publicKey(), seedKey.publicKey());
}

TEST(P2pEndpoint, DialByAddressExchangesLinesBothWays) {
  EchoServer server;
  auto client = bindWith(SecretKey::fromSeed(seedOf(1)));
  // Dials an address that went through toText and fromText, so the text form must carry everything
  // needed to dial.
  const EndpointAddr addr = *EndpointAddr::fromText(server.ep->address().toText());

  Connection c = run(client->connect(addr, kTalk));
  EXPECT_EQ(c.remoteId(), server.ep->id());
  EXPECT_EQ(c.alpn(), kTalk);
  // Dialled on a direct address, so the connection does not go through a relay.
  EXPECT_FALSE(c.isRelayed());

  const std::string from = " from " + keyText(server.ep->id());
  EXPECT_EQ(run(ask(c, "hello")), "hello" + QByteArray::fromStdString(from));
  // A second stream on the same connection.
  EXPECT_EQ(run(ask(c, "again")), "again" + QByteArray::fromStdString(from));
  // Both asks used one connection: the server's handler ran once and saw the client's identity.
  ASSERT_EQ(server.accepted, 1);
  EXPECT_EQ(server.remoteIds[0], client->id());
}

TEST(P2pEndpoint, DialsOverIpv4AndIpv6) {
  EchoServer server;
  auto client = bindWith(std::nullopt);
  const std::array<uint8_t, 16> v6Loopback{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  // Each dial has a single direct address and no relay, so it must succeed on that address family
  // alone.
  for (const SocketAddr& direct : {SocketAddr::v4({127, 0, 0, 1}, server.ep->port()),
                                   SocketAddr::v6(v6Loopback, server.ep->port())}) {
    EndpointAddr addr;
    addr.id = server.ep->id();
    addr.direct = {direct};
    Connection c = run(client->connect(addr, kTalk));
    EXPECT_TRUE(run(ask(c, "ping")).startsWith("ping from ")) << int(direct.family);
  }
  // Each dial made its own connection.
  EXPECT_EQ(server.accepted, 2);
}

TEST(P2pEndpoint, LinesSplitAcrossWritesArriveWhole) {
  EchoServer server;
  auto client = bindWith(std::nullopt);
  Connection c = run(client->connect(server.ep->address(), kTalk));
  // The first line is split across two writes and the second across two more, yet the server
  // answers whole lines. finish() ends the server's read loop, which then finishes its own side,
  // so the client's loop stops after two lines.
  auto exchange = [](Connection c) -> QCoro::Task<std::vector<QByteArray>> {
    BiStream s = co_await c.openBi();
    co_await s.send.writeAll("fir");
    co_await s.send.writeAll("st\nsec");
    co_await s.send.writeAll("ond\n");
    s.send.finish();
    std::vector<QByteArray> lines;
    QByteArray pending;
    while (auto line = co_await readLine(s.recv, &pending)) lines.push_back(*line);
    co_return lines;
  };
  const auto lines = run(exchange(c));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].startsWith("first from "));
  EXPECT_TRUE(lines[1].startsWith("second from "));
}

TEST(P2pEndpoint, WrongDialledIdIsRefused) {
  EchoServer server;
  auto client = bindWith(std::nullopt);
  EndpointAddr addr = server.ep->address();
  // The server's real address with another identity's key, so the handshake must fail on the key
  // check.
  addr.id = SecretKey::fromSeed(seedOf(0x33)).publicKey();
  try {
    run(client->connect(addr, kTalk));
    FAIL() << "connected to a peer with another key";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("does not match"), std::string::npos) << e.what();
  }
  // Gives any stray connection time to reach the server before the check that no handler ran.
  test::spin(50);
  EXPECT_EQ(server.accepted, 0);
}

TEST(P2pEndpoint, ProtocolsWithoutAHandlerAreRefused) {
  EchoServer server;  // serves talk only, though it offers phone as well
  auto client = bindWith(std::nullopt);
  // vora-other/1 is offered by neither side, so connect itself throws.
  EXPECT_THROW(run(client->connect(server.ep->address(), "vora-other/1")), Error);

  // Phone is negotiated but nobody accepts it: the server closes the connection at once.
  auto closedInfo = [](Endpoint* ep, EndpointAddr addr) -> QCoro::Task<CloseInfo> {
    // Here connect succeeds; the close comes from the server afterwards.
    Connection c = co_await ep->connect(addr, kPhone);
    co_return co_await c.closed();
  };
  const CloseInfo info = run(closedInfo(client.get(), server.ep->address()));
  EXPECT_EQ(info.by, CloseInfo::By::peer);
  EXPECT_EQ(info.reason, "protocol not served");
  EXPECT_EQ(server.accepted, 0);
}

TEST(P2pEndpoint, ChunkedDataArrivesInOrderInChunksOfAtMost4096Bytes) {
  test::ensureApp();
  auto a = bindWith(std::nullopt);
  auto b = bindWith(std::nullopt);
  // Just over 3 MiB of random bytes, so any loss or reordering shows in the comparison.
  QByteArray payload(3 * 1024 * 1024 + 17, Qt::Uninitialized);
  randombytes_buf(payload.data(), static_cast<size_t>(payload.size()));

  QByteArray received;
  qsizetype largest = 0;
  bool ended = false;
  Router router(*b);
  router.accept(kTalk, [&](Connection c) -> QCoro::Task<void> {
    BiStream s = co_await c.acceptBi();
    received = co_await readAll(s.recv, &largest);
    // After readAll has seen the end, a further read must still report the end.
    ended = !(co_await s.recv.read()).has_value();
  });
  router.spawn();

  auto send = [](Endpoint* ep, EndpointAddr addr, QByteArray data) -> QCoro::Task<void> {
    Connection c = co_await ep->connect(addr, kTalk);
    BiStream s = co_await c.openBi();
    // The size divided by 3 rounds down, so the third write also carries the remainder.
    const qsizetype third = data.size() / 3;
    co_await s.send.writeAll(data.left(third));
    co_await s.send.writeAll(data.mid(third, third));
    co_await s.send.writeAll(data.mid(2 * third));
    s.send.finish();
  };
  run(send(a.get(), b->address(), payload));
  // run() waits only for the sender's coroutine; the receiver's end is awaited here, with a
  // 30-second limit.
  ASSERT_TRUE(spinUntil([&] { return ended; }, 30000));
  EXPECT_EQ(received.size(), payload.size());
  EXPECT_TRUE(received == payload);
  // No read yields more than kReadChunk bytes, however large the writes are.
  EXPECT_LE(largest, kReadChunk);
}

TEST(P2pEndpoint, ResetAndStopReachTheOtherSide) {
  test::ensureApp();
  auto a = bindWith(std::nullopt);
  auto b = bindWith(std::nullopt);
  QByteArray beforeReset;
  std::string readError;
  Router router(*b);
  router.accept(kTalk, [&](Connection c) -> QCoro::Task<void> {
    // First stream: the peer writes, then abandons it.
    BiStream reset = co_await c.acceptBi();
    // The reader first gets the bytes written before the reset, then an Error naming the reset
    // code.
    try {
      while (auto chunk = co_await reset.recv.read()) beforeReset.append(*chunk);
    } catch (const Error& e) {
      readError = e.what();
    }
    // Second stream: this side stops reading it at once.
    BiStream stopped = co_await c.acceptBi();
    // Stops the second stream with code 7 without reading anything from it.
    stopped.recv.stop(7);
  });
  router.spawn();

  auto writer = [](Endpoint* ep, EndpointAddr addr) -> QCoro::Task<std::string> {
    Connection c = co_await ep->connect(addr, kTalk);
    BiStream first = co_await c.openBi();
    co_await first.send.writeAll("partial");
    // The pause lets "partial" arrive before the reset.
    co_await test::sleep(50);
    first.send.reset(3);
    BiStream second = co_await c.openBi();
    try {
      // Writes 1 KiB every 5 ms until the peer's stop makes a write throw. If all 1000 writes
      // succeed, the message returned fails the check.
      for (int i = 0; i < 1000; ++i) {
        co_await second.send.writeAll(QByteArray(1024, 'w'));
        co_await test::sleep(5);
      }
    } catch (const Error& e) {
      co_return e.what();
    }
    co_return "writes never failed";
  };
  const std::string writeError = run(writer(a.get(), b->address()));
  EXPECT_EQ(writeError, "stream closed");
  EXPECT_EQ(beforeReset, "partial");
  EXPECT_NE(readError.find("reset by the peer (code 3)"), std::string::npos) << readError;
}

TEST(P2pEndpoint, DatagramsTravelBothWays) {
  test::ensureApp();
  auto a = bindWith(std::nullopt);
  auto b = bindWith(std::nullopt);
  std::vector<QByteArray> atB;
  Router router(*b);
  // Answers each datagram with the same bytes but 'R' as the first byte, until readDatagram
  // throws.
  router.accept(kPhone, [&](Connection c) -> QCoro::Task<void> {
    try {
      for (;;) {
        QByteArray d = co_await c.readDatagram();
        atB.push_back(d);
        d[0] = 'R';
        c.sendDatagram(d);
      }
    } catch (const Error&) {
    }
  });
  router.spawn();

  Connection c = run(a->connect(b->address(), kPhone));
  std::vector<QByteArray> sent;
  // Twenty 163-byte packets, each filled with its index and marked 'S' at the front, so every
  // packet and its answer can be told apart.
  for (int i = 0; i < 20; ++i) {
    QByteArray packet(163, static_cast<char>(i));
    packet[0] = 'S';
    sent.push_back(packet);
  }
  // Waits for each answer before sending the next packet, so answers match packets by position.
  auto pingPong = [](Connection c, std::vector<QByteArray> packets) -> QCoro::Task<std::vector<QByteArray>> {
    std::vector<QByteArray> back;
    for (const QByteArray& p : packets) {
      c.sendDatagram(p);
      back.push_back(co_await c.readDatagram());
    }
    co_return back;
  };
  const auto back = run(pingPong(c, sent));
  ASSERT_EQ(atB.size(), sent.size());
  for (size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(atB[i], sent[i]);
    QByteArray expected = sent[i];
    expected[0] = 'R';
    EXPECT_EQ(back[i], expected);
  }
  // sendDatagram throws at once above kMaxDatagramSize; that size itself is allowed.
  EXPECT_THROW(c.sendDatagram(QByteArray(kMaxDatagramSize + 1, 'x')), Error);
  c.sendDatagram(QByteArray(kMaxDatagramSize, 'x'));  // the largest one is fine
}

TEST(P2pEndpoint, CloseReachesThePeerAndReconnectingWorks) {
  EchoServer server;
  auto client = bindWith(std::nullopt);
  Connection first = run(client->connect(server.ep->address(), kTalk));
  EXPECT_TRUE(run(ask(first, "one")).startsWith("one from"));
  ASSERT_EQ(server.connections.size(), 1u);

  // The close shows locally at once: isClosed is true and opening a new stream throws.
  first.close(0, "bye");
  EXPECT_TRUE(first.isClosed());
  EXPECT_THROW(run(first.openBi()), Error);
  // The server's side reports the close as made by the peer and as an application close, with the
  // code and reason given.
  const CloseInfo atServer = run(server.connections[0].closed());
  EXPECT_EQ(atServer.by, CloseInfo::By::peer);
  EXPECT_TRUE(atServer.application);
  EXPECT_EQ(atServer.code, 0u);
  EXPECT_EQ(atServer.reason, "bye");

  // A new connect after the close succeeds and counts as a second accepted connection.
  Connection second = run(client->connect(server.ep->address(), kTalk));
  EXPECT_TRUE(run(ask(second, "two")).startsWith("two from"));
  EXPECT_EQ(server.accepted, 2);
}

TEST(P2pEndpoint, EndpointCloseEndsItsConnections) {
  EchoServer server;
  auto client = bindWith(std::nullopt);
  Connection c = run(client->connect(server.ep->address(), kTalk));
  auto waitForEnd = [](Connection c) -> QCoro::Task<std::string> {
    BiStream s = co_await c.openBi();
    co_await s.send.writeAll("x");  // unfinished line: the server keeps reading
    try {
      co_await s.recv.read();
      co_return "read returned";
    } catch (const Error& e) {
      co_return e.what();
    }
  };
  // Started before the spin, so it is already waiting in read() when the server closes.
  auto pending = waitForEnd(c);
  test::spin(50);
  server.ep->close();
  // Closing the endpoint ends its connections: the waiting read throws an error mentioning
  // "closed", and the client sees a peer close with reason "endpoint closed".
  EXPECT_NE(run(std::move(pending)).find("closed"), std::string::npos);
  EXPECT_EQ(c.closeInfo()->by, CloseInfo::By::peer);
  EXPECT_EQ(c.closeInfo()->reason, "endpoint closed");
  EXPECT_TRUE(server.ep->isClosed());
  // A closed endpoint refuses new dials.
  EXPECT_THROW(run(server.ep->connect(client->address(), kTalk)), Error);
}

TEST(P2pEndpoint, AnIdOnlyAddressIsCompletedByTheLookup) {
  EchoServer server;
  std::vector<PublicKey> asked;
  // Records every id it is asked for; only the server's id resolves.
  auto client = bindWith(std::nullopt, [&](const PublicKey& id) -> std::optional<EndpointAddr> {
    asked.push_back(id);
    if (id == server.ep->id()) return server.ep->address();
    return std::nullopt;
  });
  EndpointAddr idOnly;
  idOnly.id = server.ep->id();
  Connection c = run(client->connect(idOnly, kTalk));
  EXPECT_EQ(c.remoteId(), server.ep->id());
  // The lookup ran exactly once for the id-only dial.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], server.ep->id());

  EndpointAddr unknown;
  unknown.id = SecretKey::generate().publicKey();
  // An id that the lookup cannot resolve makes connect throw.
  EXPECT_THROW(run(client->connect(unknown, kTalk)), Error);
}

}  // namespace
}  // namespace vora::p2p
