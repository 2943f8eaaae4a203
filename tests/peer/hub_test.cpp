// The peer hub over real loopback UDP: two (or three) hubs in one process, plus bare peer-library
// endpoints where a test needs to see or send the exact bytes on a stream.
#include <gtest/gtest.h>

#include <QUdpSocket>

#include "app/peer/iroh_hub.h"
#include "app/peer/line_framer.h"
#include "p2p/endpoint.h"
#include "p2p/identity.h"
#include "tests/peer/peer_fixture.h"

namespace vora::peertest {
namespace {

// These ALPN names are the two protocols the hub speaks. A RawPeer accepts and dials both.
const QByteArray kTalk = "vora-talk/1";
const QByteArray kPhone = "vora-phone/1";

// The hub's framer strips the line feed that ends kTalkGreeting, so a handler hears the greeting
// without its last character.
std::string greetingLine() { return std::string(kTalkGreeting.substr(0, kTalkGreeting.size() - 1)); }

// A bare endpoint standing in for a peer whose bytes a test controls.
struct RawPeer {
  std::unique_ptr<p2p::Endpoint> ep;
  std::unique_ptr<p2p::Router> router;
  // Every connection, whether accepted or dialled here, is kept in this list so it stays open and
  // tests can check its ALPN.
  std::vector<p2p::Connection> accepted;
  std::vector<p2p::BiStream> streams;
  // Bytes read from all streams are appended in the order they arrive, so tests compare the exact
  // bytes the hub wrote.
  QByteArray received;

  // Both ALPNs are served by one handler. It accepts the first bidirectional stream on the
  // connection and then reads it to the end.
  RawPeer() {
    p2p::EndpointOptions o;
    o.alpns = {kTalk, kPhone};
    ep = p2p::Endpoint::bind(std::move(o));
    router = std::make_unique<p2p::Router>(*ep);
    auto serve = [this](p2p::Connection c) -> QCoro::Task<void> {
      accepted.push_back(c);
      // Errors are swallowed so that a stream or connection the hub closes ends the serving task
      // quietly.
      try {
        p2p::BiStream s = co_await c.acceptBi();
        streams.push_back(s);
        co_await collect(s.recv);
      } catch (...) {
      }
    };
    router->accept(kTalk, serve);
    router->accept(kPhone, serve);
    // Incoming connections are served only after spawn starts the router.
    router->spawn();
  }
  // Closing the endpoint ends pending reads, so the collect tasks finish.
  ~RawPeer() { ep->close(); }

  std::string id() const { return p2p::keyText(ep->id()); }
  std::string addr() const { return ep->address().toText(); }

  // Dials a hub and opens a stream on it.
  p2p::BiStream open(const IrohHub& hub, const QByteArray& alpn) {
    auto addr = p2p::EndpointAddr::fromText(hub.addressText().value_or(""));
    EXPECT_TRUE(addr);
    // run waits for the dial to finish. The connection is kept in accepted for the same reasons as
    // served ones.
    p2p::Connection c = run(ep->connect(*addr, alpn));
    accepted.push_back(c);
    p2p::BiStream s = run(c.openBi());
    // The task is started without waiting on it, so the hub's replies accumulate in received while
    // the test goes on.
    collect(s.recv);
    return s;
  }

  // Reading goes until the stream ends or fails. Errors stop collection without throwing into the
  // test.
  QCoro::Task<void> collect(p2p::RecvStream recv) {
    try {
      while (auto chunk = co_await recv.read()) received.append(*chunk);
    } catch (...) {
    }
  }
};

// The write is awaited to completion. It throws once the hub has told this side to stop sending,
// which several tests catch.
void writeRaw(p2p::SendStream& s, const QByteArray& bytes) { run(s.writeAll(bytes)); }

// --- binding and the lifecycle chain ---

TEST_F(HubTest, BindsWithTheDeviceSeedAndPublishesItsAddress) {
  // The identity comes from the seed, so a hub bound with seed 7 has the id idOfSeed(7).
  auto hub = boundHub(7);
  EXPECT_TRUE(hub->live());
  EXPECT_EQ(hub->users(), 1);
  EXPECT_EQ(idOf(*hub), idOfSeed(7));
  // The text form of an endpoint key is 52 characters; the random identities below are checked
  // against the same length.
  EXPECT_EQ(idOf(*hub).size(), 52u);

  auto addr = p2p::EndpointAddr::fromText(addrOf(*hub));
  ASSERT_TRUE(addr);
  EXPECT_EQ(p2p::keyText(addr->id), idOfSeed(7));
  // The published address carries at least one direct socket address besides the key.
  EXPECT_FALSE(addr->direct.empty());

  std::vector<std::pair<std::string, std::string>> told;
  auto unlisten = hub->listen([&](const std::string& id, const std::string& a) { told.emplace_back(id, a); });
  // A listener added to a hub that is already bound is called synchronously with the current id
  // and address.
  ASSERT_EQ(told.size(), 1u);  // known already: told at once
  EXPECT_EQ(told[0], std::make_pair(idOfSeed(7), addrOf(*hub)));
  unlisten();
  unlisten();  // a second call is harmless
}

TEST_F(HubTest, ListenerIsToldOnceTheHubBinds) {
  auto hub = makeHub();
  std::vector<std::string> told;
  // Registered before binding, the listener hears nothing until acquire completes.
  auto unlisten = hub->listen([&](const std::string& id, const std::string&) { told.push_back(id); });
  EXPECT_TRUE(told.empty());
  run(hub->acquire(seedBytes(3)));
  EXPECT_EQ(told, std::vector<std::string>{idOfSeed(3)});
  unlisten();
}

TEST_F(HubTest, SecretOfAnotherLengthBindsARandomIdentity) {
  struct Case {
    const char* what;
    IrohHub::Secret secret;
    int64_t bytes;
  };
  // None of these secrets binds the seed-9 identity. The trace records the length given, with 0
  // both for an empty secret and for no secret.
  const std::vector<Case> cases = {
      {"31 bytes", seedBytes(9, 31), 31},
      {"33 bytes", seedBytes(9, 33), 33},
      {"empty", std::vector<uint8_t>{}, 0},
      {"none", std::nullopt, 0},
  };
  for (const Case& c : cases) {
    auto hub = makeHub();
    run(hub->acquire(c.secret));
    EXPECT_TRUE(hub->live()) << c.what;
    EXPECT_EQ(idOf(*hub).size(), 52u) << c.what;
    EXPECT_NE(idOf(*hub), idOfSeed(9)) << c.what;
    // trace_ accumulates across loop iterations, so back() is the binding logged by this
    // iteration.
    auto binding = trace_.withMessage("binding iroh");
    ASSERT_FALSE(binding.empty());
    EXPECT_EQ(binding.back()["data"]["secretBytes"], c.bytes) << c.what;
  }
}

TEST_F(HubTest, TwoUsersBindOnceAndTheLastReleaseShutsDown) {
  auto hub = makeHub();
  run(hub->acquire(seedBytes(1)));
  const std::string address = addrOf(*hub);
  // The second acquire only counts another user. No second binding is traced and the address is
  // unchanged.
  run(hub->acquire(seedBytes(1)));
  EXPECT_EQ(hub->users(), 2);
  EXPECT_EQ(trace_.withMessage("binding iroh").size(), 1u);
  EXPECT_EQ(addrOf(*hub), address);

  run(hub->release());
  EXPECT_EQ(hub->users(), 1);
  EXPECT_TRUE(hub->bound());
  EXPECT_TRUE(hub->live());

  // Only the release that brings the count to zero unbinds, which also clears the id and the
  // address.
  run(hub->release());
  EXPECT_EQ(hub->users(), 0);
  EXPECT_FALSE(hub->bound());
  EXPECT_FALSE(hub->live());
  EXPECT_FALSE(hub->endpointId());
  EXPECT_FALSE(hub->addressText());
}

TEST_F(HubTest, ReleaseWithoutAcquireShutsDownAndCountsNobody) {
  auto hub = makeHub();
  // A release at zero leaves the count at zero instead of going negative.
  run(hub->release());
  EXPECT_EQ(hub->users(), 0);
  EXPECT_FALSE(hub->bound());

  run(hub->acquire(seedBytes(1)));
  run(hub->release());
  // The extra release here is absorbed the same way, so the next acquire counts exactly one user.
  run(hub->release());
  EXPECT_EQ(hub->users(), 0);
  EXPECT_FALSE(hub->bound());
  run(hub->acquire(seedBytes(1)));
  EXPECT_EQ(hub->users(), 1);
  EXPECT_TRUE(hub->live());
}

TEST_F(HubTest, AcquireAndReleaseRunInTheOrderCalled) {
  auto hub = makeHub();
  std::vector<std::string> done;
  // Each wrapper records the user count and binding state at the moment its operation completes.
  auto step = [&](QCoro::Task<void> t, std::string name) -> QCoro::Task<void> {
    co_await std::move(t);
    done.push_back(name + ":" + std::to_string(hub->users()) + (hub->bound() ? ":bound" : ":unbound"));
  };
  // All five operations are started before any finishes. The expected list shows they complete in
  // the order called, so a release never overtakes an earlier acquire.
  auto a1 = step(hub->acquire(seedBytes(1)), "acquire");
  auto a2 = step(hub->acquire(seedBytes(1)), "acquire");
  auto r1 = step(hub->release(), "release");
  auto r2 = step(hub->release(), "release");
  auto a3 = step(hub->acquire(seedBytes(1)), "acquire");
  ASSERT_TRUE(spinUntil([&] { return done.size() == 5; }));
  EXPECT_EQ(done, (std::vector<std::string>{"acquire:1:bound", "acquire:2:bound", "release:1:bound",
                                            "release:0:unbound", "acquire:1:bound"}));
  // Two bindings happen: one for the first acquire and one for the acquire after the last release.
  EXPECT_EQ(trace_.withMessage("binding iroh").size(), 2u);
}

TEST_F(HubTest, FailedBindTakesTheUserBackAndKeepsTheChainGoing) {
  QUdpSocket holder;
  // DontShareAddress keeps the port exclusive, so a hub told to bind that port must fail.
  ASSERT_TRUE(holder.bind(QHostAddress::Any, 0, QAbstractSocket::DontShareAddress));
  auto hub = makeHub(IrohHub::Options{QUrl(), holder.localPort()});

  // The failed acquire throws and gives back its user.
  EXPECT_THROW(run(hub->acquire(seedBytes(1))), std::exception);
  EXPECT_EQ(hub->users(), 0);
  EXPECT_FALSE(hub->bound());
  EXPECT_FALSE(hub->live());

  holder.close();
  // Once the port is freed, a later acquire binds normally, so the failure did not stall the queue
  // of acquires and releases.
  run(hub->acquire(seedBytes(1)));
  EXPECT_EQ(hub->users(), 1);
  EXPECT_TRUE(hub->live());
}

// --- talk ---

TEST_F(HubTest, TalkLinesTravelBothWays) {
  auto a = boundHub(1);
  auto b = boundHub(2);
  Heard heardA, heardB;
  a->onTalkLine = heardA.handler();
  b->onTalkLine = heardB.handler();

  // linkTalk has a dial b, so a records b as dialled and b first hears a's greeting.
  linkTalk(*a, *b);
  EXPECT_TRUE(a->dialled(idOf(*b)));
  ASSERT_TRUE(spinUntil([&] { return !heardB.lines.empty(); }));
  EXPECT_EQ(heardB.lines[0], std::make_pair(idOf(*a), greetingLine()));

  // One frame ends in a line feed and one does not; both arrive as the same bare text.
  a->sendTalkFrame("from a");
  b->sendTalkFrame("from b\n");
  ASSERT_TRUE(spinUntil([&] { return heardB.has("from a") && heardA.has("from b"); }));
  // a hears only b's frame: the side that accepted the stream sends no greeting.
  EXPECT_EQ(heardA.lines, (std::vector<std::pair<std::string, std::string>>{{idOf(*b), "from b"}}));
  EXPECT_EQ(heardB.texts(), (std::vector<std::string>{greetingLine(), "from a"}));

  auto outgoing = trace_.withMessage("outgoing talk");
  ASSERT_EQ(outgoing.size(), 1u);
  // Exactly one dial and one accept are traced, each naming the other peer, with hadWrite false in
  // both.
  EXPECT_EQ(outgoing[0]["data"], (Json{{"peer", idOf(*b)}, {"hadWrite", false}}));
  EXPECT_EQ(outgoing[0]["location"], "iroh_hub_io:_dialTalk");
  auto incoming = trace_.withMessage("incoming talk");
  ASSERT_EQ(incoming.size(), 1u);
  EXPECT_EQ(incoming[0]["data"], (Json{{"from", idOf(*a)}, {"hadWrite", false}}));
  EXPECT_EQ(incoming[0]["location"], "iroh_hub_io:_serveTalk");
}

TEST_F(HubTest, TalkFrameSkipsOnlyTheExceptedPeer) {
  auto a = boundHub(1);
  auto b = boundHub(2);
  auto c = boundHub(3);
  Heard heardB, heardC;
  b->onTalkLine = heardB.handler();
  c->onTalkLine = heardC.handler();
  linkTalk(*a, *b);
  linkTalk(*a, *c);

  // The second argument excludes one peer id: b misses this frame while c gets it.
  a->sendTalkFrame("not for b", idOf(*b));
  a->sendTalkFrame("for all");
  ASSERT_TRUE(spinUntil([&] { return heardB.has("for all") && heardC.has("for all"); }));
  EXPECT_EQ(heardB.texts(), (std::vector<std::string>{greetingLine(), "for all"}));
  EXPECT_EQ(heardC.texts(), (std::vector<std::string>{greetingLine(), "not for b", "for all"}));
}

TEST_F(HubTest, PeerListSkipsBadEntriesAndTheOwnIdButDialsTheRest) {
  auto a = boundHub(1);
  auto b = boundHub(2);
  auto c = boundHub(3);
  const std::string stranger = idOfSeed(40);
  // A value that is not an array is ignored without error.
  a->noteTalkPeers(Json::object());  // not a list: nothing
  // Only the last entry is usable. The others are a's own id, an empty or unparsable address, an
  // address whose key is not the listed id, a non-object, and an entry with no endpoint.
  a->noteTalkPeers(Json::array({
      peerEntry(idOf(*a), addrOf(*a)),   // own id
      peerEntry(idOf(*b), ""),           // no address
      peerEntry(idOf(*b), "!!not base64"),
      peerEntry(stranger, addrOf(*b)),   // b's address filed under another id
      Json(5),
      Json{{"addr", addrOf(*c)}},        // no endpoint
      peerEntry(idOf(*c), addrOf(*c)),
  }));
  // After c is reached, 300 ms more gives any wrongly accepted entry time to show up as a dial.
  ASSERT_TRUE(spinUntil([&] { return c->hasTalkWriter(idOf(*a)); }));
  spin(300);
  EXPECT_FALSE(a->dialled(idOf(*a)));
  EXPECT_FALSE(a->dialled(idOf(*b)));
  EXPECT_FALSE(a->dialled(stranger));
  EXPECT_FALSE(b->hasTalkWriter(idOf(*a)));
  EXPECT_TRUE(a->dialled(idOf(*c)));
  // No dial failure is traced, so the bad entries were dropped before any dialling, including the
  // one carrying b's real address under another id.
  EXPECT_TRUE(trace_.withMessage("dial failed").empty());
}

TEST_F(HubTest, DialledIdIsCheckedAndAFailedDialIsTriedAgainLater) {
  auto a = boundHub(1);
  auto b = boundHub(2);
  // An address that names another key at b's sockets: b cannot prove that key.
  auto forged = p2p::EndpointAddr::fromText(addrOf(*b));
  ASSERT_TRUE(forged);
  p2p::SecretKey other = p2p::SecretKey::generate();
  forged->id = other.publicKey();
  const std::string otherId = p2p::keyText(other.publicKey());

  a->noteTalkPeers(Json::array({peerEntry(otherId, forged->toText())}));
  // The connection reaches b's sockets but cannot authenticate the forged key, so the dial is
  // traced as failed with the peer, an error text and hypothesis D.
  ASSERT_TRUE(spinUntil([&] { return !trace_.withMessage("dial failed").empty(); }));
  auto failed = trace_.withMessage("dial failed");
  EXPECT_EQ(failed[0]["data"]["peer"], otherId);
  EXPECT_FALSE(jr::textOr(failed[0]["data"], "error", "").empty());
  EXPECT_EQ(failed[0]["hypothesisId"], "D");
  // A failed dial leaves the id out of the dialled set and leaves no writer on either side, which
  // is why naming it again triggers a new dial.
  EXPECT_FALSE(a->dialled(otherId));
  EXPECT_FALSE(a->hasTalkWriter(otherId));
  EXPECT_FALSE(b->hasTalkWriter(idOf(*a)));

  // Named again, it is dialled again.
  a->noteTalkPeers(Json::array({peerEntry(otherId, forged->toText())}));
  ASSERT_TRUE(spinUntil([&] { return trace_.withMessage("dial failed").size() == 2; }));
}

TEST_F(HubTest, LinesSplitAcrossChunksAreJoined) {
  auto hub = boundHub(1);
  Heard heard;
  hub->onTalkLine = heard.handler();
  RawPeer peer;
  p2p::BiStream s = peer.open(*hub, kTalk);
  // The chunks split a word, hold blank lines, end one line with CR LF and put two lines in one
  // chunk. The 30 ms pauses make separate arrivals likely.
  for (const char* chunk : {"hel", "lo\n\nwor", "ld\r\n", "\n", "two\nlines\n"}) {
    writeRaw(s.send, chunk);
    spin(30);
  }
  ASSERT_TRUE(spinUntil([&] { return heard.lines.size() == 4; }));
  // Blank lines are dropped, a carriage return stays part of its line, and the pieces of "hello"
  // and "world" are joined.
  EXPECT_EQ(heard.texts(), (std::vector<std::string>{"hello", "world\r", "two", "lines"}));
  EXPECT_EQ(heard.lines[0].first, peer.id());
  // A stream opened by the peer gives the hub a writer back to that peer.
  EXPECT_TRUE(hub->hasTalkWriter(peer.id()));
}

TEST_F(HubTest, MalformedUtf8EndsReadingButKeepsTheWriter) {
  auto hub = boundHub(1);
  Heard heard;
  hub->onTalkLine = heard.handler();
  RawPeer peer;
  p2p::BiStream s = peer.open(*hub, kTalk);
  // The second line holds a lead byte followed by a non-continuation byte, so it is not valid
  // UTF-8.
  writeRaw(s.send, "before\nbad \xC3(\n");
  ASSERT_TRUE(spinUntil([&] { return heard.has("before"); }));
  try {
    writeRaw(s.send, "after\n");
  } catch (const std::exception&) {
    // The hub may already have told this side to stop sending.
  }
  spin(300);
  // Reading stops at the bad line: "after" is never delivered, even though it is valid.
  EXPECT_EQ(heard.texts(), std::vector<std::string>{"before"});
  EXPECT_TRUE(hub->hasTalkWriter(peer.id()));

  // The writer still works towards the peer.
  hub->sendTalkFrame("still here");
  // The hub appends a line feed to its frame, and the text still reaches the peer over the stream
  // whose reading ended.
  ASSERT_TRUE(spinUntil([&] { return peer.received.contains("still here\n"); }));
}

TEST_F(HubTest, OverlongLineEndsTheStream) {
  auto hub = boundHub(1);
  Heard heard;
  hub->onTalkLine = heard.handler();
  RawPeer peer;
  p2p::BiStream s = peer.open(*hub, kTalk);

  // A line of exactly the limit arrives whole.
  writeRaw(s.send, QByteArray(kMaxPeerLineBytes, 'a') + "\n");
  ASSERT_TRUE(spinUntil([&] { return heard.lines.size() == 1; }, 20000));
  EXPECT_EQ(heard.lines[0].second.size(), kMaxPeerLineBytes);

  // One byte more ends the stream: nothing after it is read.
  bool refused = false;
  try {
    // One byte over the limit, with no line feed yet, is enough to end the stream.
    writeRaw(s.send, QByteArray(kMaxPeerLineBytes + 1, 'b'));
    spin(300);
    writeRaw(s.send, "\nlater\n");
  } catch (const std::exception&) {
    refused = true;
  }
  spin(300);
  EXPECT_EQ(heard.lines.size(), 1u);
  EXPECT_FALSE(heard.has("later"));
  // The hub told the peer to stop sending: its writes fail from then on.
  if (!refused) {
    EXPECT_TRUE(spinUntil([&] {
      try {
        writeRaw(s.send, "x");
        return false;
      } catch (const std::exception&) {
        return true;
      }
    }));
  }
}

TEST_F(HubTest, DiallerGreetsAndFramesAreWrittenWithOneLineFeed) {
  auto hub = boundHub(1);
  RawPeer peer;
  // The hub dials the raw peer itself, so the peer sees the dialler's side of a talk stream.
  hub->noteTalkPeers(Json::array({peerEntry(peer.id(), peer.addr())}));
  ASSERT_TRUE(spinUntil([&] { return hub->hasTalkWriter(peer.id()); }));
  hub->sendTalkFrame("one\n");
  hub->sendTalkFrame("two");
  // The full greeting is written first, line feed included. "one\n" gains no second line feed and
  // "two" gains one.
  const QByteArray expected = QByteArray(kTalkGreeting.data(), kTalkGreeting.size()) + "one\ntwo\n";
  ASSERT_TRUE(spinUntil([&] { return peer.received.size() >= expected.size(); }));
  EXPECT_EQ(peer.received, expected);
  ASSERT_EQ(peer.accepted.size(), 1u);
  // A single connection on the talk ALPN carries the greeting and both frames.
  EXPECT_EQ(peer.accepted[0].alpn(), kTalk);
}

// --- phone ---

TEST_F(HubTest, PhoneLinesAndAudioTravelBothWays) {
  auto a = boundHub(1);
  auto b = boundHub(2);
  Heard linesA, linesB;
  std::vector<std::pair<std::string, QByteArray>> audioA, audioB;
  a->onPhoneLine = linesA.handler();
  b->onPhoneLine = linesB.handler();
  a->onPhoneAudio = [&](const std::string& p, const QByteArray& d) { audioA.emplace_back(p, d); };
  b->onPhoneAudio = [&](const std::string& p, const QByteArray& d) { audioB.emplace_back(p, d); };

  run(a->connectPhone(idOf(*b), addrOf(*b)));
  EXPECT_TRUE(a->hasPhoneWriter(idOf(*b)));
  EXPECT_TRUE(a->hasPhoneConnection(idOf(*b)));
  a->sendPhone(idOf(*b), "invite");
  // b gets a writer towards a only once a's stream has been accepted, which the first line shows.
  ASSERT_TRUE(spinUntil([&] { return linesB.has("invite") && b->hasPhoneWriter(idOf(*a)); }));
  EXPECT_EQ(linesB.lines[0].first, idOf(*a));

  b->sendPhone(idOf(*a), "accept");
  ASSERT_TRUE(spinUntil([&] { return linesA.has("accept"); }));
  EXPECT_EQ(linesA.lines[0].first, idOf(*b));

  // The packet is 163 arbitrary bytes. Each side must receive exactly these bytes as a datagram,
  // tagged with the sender's id.
  QByteArray packet(163, '\0');
  packet[0] = char(0xA1);
  for (int i = 3; i < packet.size(); ++i) packet[i] = char(i);
  a->sendPhoneAudio(idOf(*b), packet);
  b->sendPhoneAudio(idOf(*a), packet);
  ASSERT_TRUE(spinUntil([&] { return !audioA.empty() && !audioB.empty(); }));
  EXPECT_EQ(audioB[0], std::make_pair(idOf(*a), packet));
  EXPECT_EQ(audioA[0], std::make_pair(idOf(*b), packet));

  // Already open: nothing new is dialled.
  run(a->connectPhone(idOf(*b), "ignored"));
  EXPECT_TRUE(a->hasPhoneWriter(idOf(*b)));
}

TEST_F(HubTest, DropPhoneClosesWithByeAndLaterAudioIsDropped) {
  auto hub = boundHub(1);
  RawPeer peer;
  run(hub->connectPhone(peer.id(), peer.addr()));
  hub->sendPhone(peer.id(), "invite");
  ASSERT_TRUE(spinUntil([&] { return peer.received == "invite\n"; }));
  ASSERT_EQ(peer.accepted.size(), 1u);
  p2p::Connection conn = peer.accepted[0];
  EXPECT_EQ(conn.alpn(), kPhone);

  // Dropping removes the writer and the connection immediately, before the peer has seen the
  // close.
  hub->dropPhone(peer.id());
  EXPECT_FALSE(hub->hasPhoneWriter(peer.id()));
  EXPECT_FALSE(hub->hasPhoneConnection(peer.id()));
  p2p::CloseInfo why = run(conn.closed());
  // The peer sees an application close from the hub with code 0 and reason "bye".
  EXPECT_EQ(why.by, p2p::CloseInfo::By::peer);
  EXPECT_TRUE(why.application);
  EXPECT_EQ(why.code, 0u);
  EXPECT_EQ(why.reason, "bye");

  // After the drop, audio and lines for that peer are silently discarded. A repeated drop, or a
  // drop for an unknown id, does nothing.
  hub->sendPhoneAudio(peer.id(), QByteArray(163, 'x'));
  hub->sendPhone(peer.id(), "late");
  hub->dropPhone(peer.id());
  hub->dropPhone("nobody");
  spin(100);
  // No datagram failure is traced, so audio for a dropped peer is never attempted.
  EXPECT_TRUE(trace_.withMessage("datagram send failed").empty());
  EXPECT_EQ(peer.received, "invite\n");
}

TEST_F(HubTest, ConnectPhoneFailures) {
  auto down = makeHub();
  RawPeer peer;
  try {
    // An unbound hub refuses at once with the error text "down".
    run(down->connectPhone(peer.id(), peer.addr()));
    ADD_FAILURE() << "an unbound hub must refuse";
  } catch (const IrohHubError& e) {
    EXPECT_STREQ(e.what(), "down");
  }

  auto hub = boundHub(1);
  struct Case {
    const char* what;
    std::string peer;
    std::string addr;
    const char* error;
  };
  // An unparsable or empty address gives addr_invalid. A valid address whose key is not the
  // requested peer gives addr_mismatch.
  const std::vector<Case> cases = {
      {"not base64", peer.id(), "%%%", "addr_invalid"},
      {"empty", peer.id(), "", "addr_invalid"},
      {"another endpoint's address", idOfSeed(50), peer.addr(), "addr_mismatch"},
  };
  for (const Case& c : cases) {
    try {
      run(hub->connectPhone(c.peer, c.addr));
      ADD_FAILURE() << c.what;
    } catch (const IrohHubError& e) {
      EXPECT_STREQ(e.what(), c.error) << c.what;
    }
    // Every failure leaves no phone writer behind for that peer.
    EXPECT_FALSE(hub->hasPhoneWriter(c.peer)) << c.what;
  }
}

TEST_F(HubTest, AudioThatCannotBeSentIsTraced) {
  auto a = boundHub(1);
  auto b = boundHub(2);
  run(a->connectPhone(idOf(*b), addrOf(*b)));
  // The datagram is one byte over the maximum. The failure is traced, not thrown, and it is
  // already in the trace when the call returns.
  a->sendPhoneAudio(idOf(*b), QByteArray(p2p::kMaxDatagramSize + 1, 'x'));
  auto failed = trace_.withMessage("datagram send failed");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0]["location"], "iroh_hub_io:sendPhoneAudio");
  EXPECT_EQ(failed[0]["data"]["bytes"], p2p::kMaxDatagramSize + 1);
  EXPECT_FALSE(jr::textOr(failed[0]["data"], "error", "").empty());
  EXPECT_EQ(failed[0]["hypothesisId"], "E");
}

// --- going down and coming back ---

TEST_F(HubTest, PeerThatGoesDownCanBeReachedAgainAfterItBindsAnew) {
  auto a = boundHub(1);
  auto b = boundHub(2);
  Heard talkA, talkB, phoneB;
  a->onTalkLine = talkA.handler();
  b->onTalkLine = talkB.handler();
  b->onPhoneLine = phoneB.handler();
  linkTalk(*a, *b);
  run(a->connectPhone(idOf(*b), addrOf(*b)));
  const std::string oldAddr = addrOf(*b);

  // b unbinds while a still has talk and phone connections to it.
  run(b->release());
  EXPECT_FALSE(b->bound());
  // These sends fail quietly. The checks below show none of them arrives after b comes back.
  a->sendTalkFrame("into the void");  // the failure is ignored
  a->sendPhone(idOf(*b), "nobody");
  spin(200);

  run(b->acquire(seedBytes(2)));
  // Rebinding with the same seed keeps the id but binds a new port, and b's dialled set starts
  // empty.
  EXPECT_EQ(idOf(*b), idOfSeed(2));
  EXPECT_NE(addrOf(*b), oldAddr);  // a new port
  EXPECT_FALSE(b->dialled(idOf(*a)));

  // a keeps b in its dialled set; b dials a afresh and a takes the new stream.
  a->noteTalkPeers(Json::array({peerEntry(idOf(*b), addrOf(*b))}));
  // Naming b again does not redial, because b is already in a's dialled set.
  EXPECT_TRUE(a->dialled(idOf(*b)));
  b->noteTalkPeers(Json::array({peerEntry(idOf(*a), addrOf(*a))}));
  // b's greeting reaching a shows that a accepted b's new stream in place of the dead one.
  ASSERT_TRUE(spinUntil([&] { return b->hasTalkWriter(idOf(*a)) && talkA.has(greetingLine()); }));
  a->sendTalkFrame("welcome back");
  b->sendTalkFrame("thanks");
  ASSERT_TRUE(spinUntil([&] { return talkB.has("welcome back") && talkA.has("thanks"); }));
  EXPECT_FALSE(talkB.has("into the void"));

  // The old phone connection is dropped first; while an entry is still open, connectPhone does not
  // dial, as the earlier phone test shows.
  a->dropPhone(idOf(*b));
  run(a->connectPhone(idOf(*b), addrOf(*b)));
  a->sendPhone(idOf(*b), "invite again");
  ASSERT_TRUE(spinUntil([&] { return phoneB.has("invite again"); }));
  EXPECT_FALSE(phoneB.has("nobody"));
}

}  // namespace
}  // namespace vora::peertest
