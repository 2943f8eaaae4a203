// Two (or three) handsets in one process calling each other over real phone links on loopback
// peer hubs.
#include <gtest/gtest.h>

#include "app/phone/iroh_phone_link.h"
#include "tests/peer/peer_fixture.h"
#include "tests/phone/phone_fixture.h"

namespace vora {
namespace {

using namespace phonetest;

class HandsetCall : public peertest::HubTest {
 protected:
  // Each handset is closed before the base fixture tears down, and phones_ is cleared, so every
  // link is released while its hub still exists.
  void TearDown() override {
    for (auto& p : phones_) run(p->handset->close());
    phones_.clear();
    peertest::HubTest::TearDown();
  }

  // A handset opened on a hub of its own with the seed of `fill`; its number and address known.
  Phone& openPhone(uint8_t fill) {
    // Each handset gets its own hub from the base fixture, and the link holds a shared reference
    // to it.
    auto hub = makeHub();
    phones_.push_back(std::make_unique<Phone>(std::make_shared<IrohPhoneLink>(hub)));
    Phone& p = *phones_.back();
    // The wire is up as soon as open returns, but the address appears later, so the test spins
    // until it is non-empty.
    run(p->open(peertest::idOfSeed(fill), peertest::seedBytes(fill)));
    EXPECT_EQ(p->wire(), Wire::up);
    EXPECT_TRUE(spinUntil([&] { return !p->addr().empty(); }));
    return p;
  }

  // `from` calls `to` and `to` answers: both live.
  void connect(Phone& from, Phone& to, std::string name = "Dara") {
    // The caller is in dialing as soon as dial returns. The callee rings asynchronously, and only
    // its accept moves both sides to live.
    run(from->dial(to.address("Bopha"), name));
    ASSERT_EQ(from->phase(), CallPhase::dialing);
    ASSERT_TRUE(spinUntil([&] { return phaseIs(to, CallPhase::ringing); }));
    to->accept();
    ASSERT_TRUE(spinUntil([&] { return phaseIs(from, CallPhase::live); }));
    ASSERT_EQ(to->phase(), CallPhase::live);
  }

  // Every audio packet arriving at the hub of `p`, before the handset takes it.
  std::shared_ptr<std::vector<QByteArray>> tapAudio(Phone& p) {
    // The vector is shared with the lambda, so it keeps filling after this function returns.
    auto packets = std::make_shared<std::vector<QByteArray>>();
    IrohHub& hub = static_cast<IrohPhoneLink&>(*p.link).hub();
    // The previous handler is captured and called after recording, so the handset still receives
    // every packet; the tap only observes.
    auto original = hub.onPhoneAudio;
    hub.onPhoneAudio = [packets, original](const std::string& peer, const QByteArray& bytes) {
      packets->push_back(bytes);
      original(peer, bytes);
    };
    return packets;
  }

  // Speaks frames tagged first..first+count-1, one every few milliseconds.
  static void speak(Phone& p, int first, int count) {
    for (int i = 0; i < count; ++i) {
      // The first byte of each frame carries its tag, which tagsHeard reads back. The short spin
      // between frames lets each one go out and arrive.
      p.gear->speak(TestGear::frame(static_cast<uint8_t>(first + i)));
      spin(3);
    }
  }

  static std::vector<int> tagsHeard(const Phone& p) {
    std::vector<int> tags;
    for (const QByteArray& f : p.gear->heard) tags.push_back(static_cast<uint8_t>(f[0]));
    return tags;
  }

  static std::vector<int> sequences(const std::vector<QByteArray>& packets) {
    std::vector<int> out;
    // Reads bytes 1 and 2 of each packet as a big-endian 16-bit number. For example, bytes 0x01
    // and 0x02 give 258.
    for (const QByteArray& b : packets) out.push_back((static_cast<uint8_t>(b[1]) << 8) | static_cast<uint8_t>(b[2]));
    return out;
  }

  std::vector<std::unique_ptr<Phone>> phones_;
};

TEST_F(HandsetCall, DialRingAcceptTalkMuteAndHangUp) {
  Phone& a = openPhone(1);
  Phone& b = openPhone(2);
  EXPECT_EQ(a->number(), peertest::idOfSeed(1));
  ASSERT_FALSE(a.listed.empty());
  EXPECT_EQ(a.listed.back(), std::make_pair(a->number(), a->addr()));
  EXPECT_EQ(a->card(), "vora1 " + a->number() + " " + a->addr());
  a->setTickInterval(std::chrono::milliseconds(40));
  b->setTickInterval(std::chrono::milliseconds(40));

  run(a->dial(b.address("Bopha"), "Dara"));
  EXPECT_EQ(a->phase(), CallPhase::dialing);
  EXPECT_EQ(a->way(), CallWay::outgoing);
  // The call id that the caller generates is eight characters long.
  EXPECT_EQ(a->callId().size(), 8u);
  // rings records each ring mode the handset gives its gear: "out" while dialing, "in" while
  // ringing, and "" once the call is answered.
  EXPECT_EQ(a.gear->rings.back(), "out");
  ASSERT_TRUE(spinUntil([&] { return phaseIs(b, CallPhase::ringing); }));
  // The callee learns who calls and how to call back.
  EXPECT_EQ(b->peer(), a->number());
  EXPECT_EQ(b->peerName(), "Dara");
  EXPECT_EQ(b->peerAddr(), a->addr());
  EXPECT_EQ(b->callId(), a->callId());
  EXPECT_EQ(b->way(), CallWay::incoming);
  EXPECT_EQ(b.gear->rings.back(), "in");

  b->accept();
  ASSERT_TRUE(spinUntil([&] { return phaseIs(a, CallPhase::live); }));
  EXPECT_EQ(b->phase(), CallPhase::live);
  EXPECT_EQ(a.gear->rings.back(), "");
  EXPECT_TRUE(spinUntil([&] { return a.gear->ups == 1 && b.gear->ups == 1; }));
  // Answering stores each side's contact with the name that was given at dial time, and each side
  // stores it once.
  EXPECT_EQ(a.remembered, (std::vector<PhoneContact>{{b->number(), b->addr(), "Bopha"}}));
  EXPECT_EQ(b.remembered, (std::vector<PhoneContact>{{a->number(), a->addr(), "Dara"}}));

  // Audio both ways, in order.
  auto atB = tapAudio(b);
  // Tags 1 to 20 go from a to b, and tags 101 to 120 go back from b to a.
  speak(a, 1, 20);
  speak(b, 101, 20);
  ASSERT_TRUE(spinUntil([&] { return b.gear->heard.size() == 20 && a.gear->heard.size() == 20; }))
      << b.gear->heard.size() << " " << a.gear->heard.size();
  std::vector<int> want(20), wantBack(20);
  for (int i = 0; i < 20; ++i) want[i] = 1 + i, wantBack[i] = 101 + i;
  EXPECT_EQ(tagsHeard(b), want);
  EXPECT_EQ(tagsHeard(a), wantBack);

  // Muted: nothing goes out and no sequence number is used up.
  a->toggleMute();
  // The five frames spoken while muted must never reach b.
  EXPECT_TRUE(a->muted());
  speak(a, 50, 5);
  spin(100);
  EXPECT_EQ(b.gear->heard.size(), 20u);
  a->toggleMute();
  speak(a, 60, 1);
  ASSERT_TRUE(spinUntil([&] { return b.gear->heard.size() == 21; }));
  std::vector<int> seqs = sequences(*atB);
  ASSERT_EQ(seqs.size(), 21u);
  // The sequence numbers run 0 to 20 without a gap, so the muted frames used up no numbers and the
  // first frame after unmuting got 20.
  for (int i = 0; i < 21; ++i) EXPECT_EQ(seqs[i], i);

  // Frames of the wrong size are not sent.
  a.gear->speak(QByteArray(159, 'x'));
  // 160 bytes is the only frame size that is sent; the 159- and 161-byte frames are dropped before
  // they reach the hub, so the tap count stays at 21.
  a.gear->speak(QByteArray(161, 'x'));
  spin(100);
  EXPECT_EQ(atB->size(), 21u);

  // Waiting until at least three seconds have passed makes the logged duration non-zero and
  // checkable.
  ASSERT_TRUE(spinUntil([&] { return a->seconds() >= 3; }));
  a->hangup();
  // The log is read right after the local hangup, so the entry must be written synchronously. The
  // -1 sentinel cannot satisfy EXPECT_GE(talked, 3).
  const int64_t talked = a.log.empty() ? -1 : a.log[0].seconds;
  EXPECT_EQ(a->phase(), CallPhase::idle);
  ASSERT_TRUE(spinUntil([&] { return phaseIs(b, CallPhase::idle); }));
  ASSERT_EQ(a.log.size(), 1u);
  ASSERT_EQ(b.log.size(), 1u);
  EXPECT_EQ(a.log[0].way, CallWay::outgoing);
  EXPECT_EQ(a.log[0].endpoint, b->number());
  EXPECT_EQ(a.log[0].name, "Bopha");
  EXPECT_GE(talked, 3);
  EXPECT_EQ(b.log[0].way, CallWay::incoming);
  EXPECT_EQ(b.log[0].name, "Dara");
  // The two sides time the call separately, so the callee's duration only has to agree with the
  // caller's to within one second.
  EXPECT_NEAR(static_cast<double>(b.log[0].seconds), static_cast<double>(talked), 1.0);
  EXPECT_EQ(a->fault(), PhoneFault::none);
  EXPECT_EQ(b->fault(), PhoneFault::none);
  EXPECT_FALSE(a->muted());
  EXPECT_EQ(a->seconds(), 0);
  // The gear is down on both sides, and the peer fields stay for the screens.
  EXPECT_GE(a.gear->downs, 1);
  EXPECT_GE(b.gear->downs, 1);
  EXPECT_EQ(a->peer(), b->number());

  // A second call with the same peer right away keeps the connection the first one was leaving,
  // beyond the first one's grace, and is logged again.
  connect(a, b);
  // Waiting past the drop grace plus 300 ms shows that the new call's connection is not torn down
  // with the old one, because the frame below still arrives.
  spin(static_cast<int>(kPhoneDropGrace.count()) + 300);
  const size_t heardBefore = b.gear->heard.size();
  a.gear->speak(TestGear::frame(9));
  EXPECT_TRUE(spinUntil([&] { return b.gear->heard.size() == heardBefore + 1; }));
  b->hangup();
  ASSERT_TRUE(spinUntil([&] { return phaseIs(a, CallPhase::idle); }));
  EXPECT_EQ(a.log.size(), 2u);
  EXPECT_EQ(b.log.size(), 2u);
}

TEST_F(HandsetCall, DeclinedCallEndsBothSides) {
  Phone& a = openPhone(1);
  Phone& b = openPhone(2);
  run(a->dial(b.address(), ""));
  ASSERT_TRUE(spinUntil([&] { return phaseIs(b, CallPhase::ringing); }));
  EXPECT_EQ(b->peerName(), "");
  // Dialing out while a call rings in is refused and leaves the ringing call alone.
  run(b->dial(PhoneAddress{peertest::idOfSeed(9), "QQ==", ""}, ""));
  // Because b is ringing, its own dial is refused as busy, and the ringing call and its peer stay
  // as they were.
  EXPECT_EQ(b->fault(), PhoneFault::busy);
  EXPECT_EQ(b->phase(), CallPhase::ringing);
  EXPECT_EQ(b->peer(), a->number());
  // Hanging up while ringing declines the call. The caller ends with the declined fault, and the
  // callee logs a missed call without a fault.
  b->hangup();  // decline
  EXPECT_EQ(b->phase(), CallPhase::idle);
  ASSERT_TRUE(spinUntil([&] { return phaseIs(a, CallPhase::idle); }));
  EXPECT_EQ(a->fault(), PhoneFault::declined);
  ASSERT_EQ(a.log.size(), 1u);
  EXPECT_EQ(a.log[0].way, CallWay::outgoing);
  EXPECT_EQ(a.log[0].seconds, 0);
  // No name was given at dial time, so both logs fall back to phoneShort of the peer's number.
  EXPECT_EQ(a.log[0].name, phoneShort(b->number()));
  ASSERT_EQ(b.log.size(), 1u);
  EXPECT_EQ(b.log[0].way, CallWay::missed);
  EXPECT_EQ(b.log[0].name, phoneShort(a->number()));
  EXPECT_EQ(b->fault(), PhoneFault::none);
  // A declined call stores no contact.
  EXPECT_TRUE(a.remembered.empty());
}

TEST_F(HandsetCall, CallerHangingUpWhileRingingIsMissedAtTheCallee) {
  Phone& a = openPhone(1);
  Phone& b = openPhone(2);
  run(a->dial(b.address(), "Dara"));
  ASSERT_TRUE(spinUntil([&] { return phaseIs(b, CallPhase::ringing); }));
  a->hangup();
  ASSERT_TRUE(spinUntil([&] { return phaseIs(b, CallPhase::idle); }));
  ASSERT_EQ(b.log.size(), 1u);
  EXPECT_EQ(b.log[0].way, CallWay::missed);
  EXPECT_EQ(b->fault(), PhoneFault::none);
  ASSERT_EQ(a.log.size(), 1u);
  EXPECT_EQ(a.log[0].way, CallWay::outgoing);
}

TEST_F(HandsetCall, ALiveHandsetAnswersBusyAndKeepsItsCall) {
  Phone& a = openPhone(1);
  Phone& b = openPhone(2);
  Phone& c = openPhone(3);
  connect(a, b);
  auto callId = b->callId();

  run(c->dial(b.address(), "Chan"));
  // A third caller reaching a live handset gets busy, goes idle, and logs an outgoing call. b's
  // call id, peer and empty log are untouched.
  ASSERT_TRUE(spinUntil([&] { return phaseIs(c, CallPhase::idle); }));
  EXPECT_EQ(c->fault(), PhoneFault::busy);
  ASSERT_EQ(c.log.size(), 1u);
  EXPECT_EQ(c.log[0].way, CallWay::outgoing);
  EXPECT_EQ(b->phase(), CallPhase::live);
  EXPECT_EQ(b->callId(), callId);
  EXPECT_EQ(b->peer(), a->number());
  EXPECT_TRUE(b.log.empty());

  // Dialing during a call is refused without touching it.
  run(b->dial(c.address(), ""));
  // A dial from inside a live call is refused before it touches the call, so the phase stays live.
  EXPECT_EQ(b->fault(), PhoneFault::busy);
  EXPECT_EQ(b->phase(), CallPhase::live);

  // The live call still carries audio.
  a.gear->speak(TestGear::frame(7));
  EXPECT_TRUE(spinUntil([&] { return b.gear->heard.size() == 1; }));
}

TEST_F(HandsetCall, SignalsOfAnotherCallOrDeviceAreIgnored) {
  Phone& a = openPhone(1);
  Phone& b = openPhone(2);
  run(a->dial(b.address(), ""));
  const std::string call = a->callId();
  // Picks any id that differs from the real one, so the signals below carry a wrong call id.
  const std::string other = call == "00000000" ? "00000001" : "00000000";
  // A wrong call id, a wrong device, or a decline for another call must all leave the caller in
  // dialing.
  a->_onSignal(PhoneSignal{b->number(), "accept", other, "", ""});
  a->_onSignal(PhoneSignal{peertest::idOfSeed(9), "accept", call, "", ""});
  a->_onSignal(PhoneSignal{b->number(), "decline", other, "", ""});
  EXPECT_EQ(a->phase(), CallPhase::dialing);
  // Only an accept from the dialed device with the matching call id moves the call to live.
  a->_onSignal(PhoneSignal{b->number(), "accept", call, "", ""});
  EXPECT_EQ(a->phase(), CallPhase::live);
  // Audio from another device is not played.
  AudioPacket p = packAudio(0, std::array<uint8_t, 160>{});
  // The same packet is played only when it comes from the peer of the live call; from any other
  // device it is dropped.
  a->_onAudio(peertest::idOfSeed(9), QByteArray(reinterpret_cast<const char*>(p.data()), p.size()));
  EXPECT_TRUE(a.gear->heard.empty());
  a->_onAudio(b->number(), QByteArray(reinterpret_cast<const char*>(p.data()), p.size()));
  EXPECT_EQ(a.gear->heard.size(), 1u);
}

TEST_F(HandsetCall, RefusedDials) {
  Phone& a = openPhone(1);
  Phone& b = openPhone(2);
  struct Case {
    const char* name;
    PhoneAddress to;
    PhoneFault fault;
  };
  const std::vector<Case> cases = {
      {"own number", a.address(), PhoneFault::self},
      {"empty number", PhoneAddress{"", "QQ==", ""}, PhoneFault::self},
      {"no address", PhoneAddress{b->number(), "", ""}, PhoneFault::unreachable},
  };
  // Both the own number and an empty number give the self fault, and a missing address gives
  // unreachable. None of these dials is logged (see below).
  for (const Case& c : cases) {
    run(a->dial(c.to, ""));
    EXPECT_EQ(a->fault(), c.fault) << c.name;
    EXPECT_EQ(a->phase(), CallPhase::idle) << c.name;
  }
  EXPECT_TRUE(a.log.empty());

  // A handset whose link never came up is offline.
  Phone unopened(std::make_shared<IrohPhoneLink>(makeHub()));
  // A handset that was never opened still has a starting wire, and dialing from it fails as
  // offline.
  run(unopened->dial(b.address(), ""));
  EXPECT_EQ(unopened->fault(), PhoneFault::offline);
  EXPECT_EQ(unopened->wire(), Wire::starting);
}

TEST_F(HandsetCall, UnreachablePeersEndTheCallWithAFault) {
  Phone& a = openPhone(1);
  Phone& b = openPhone(2);
  const PhoneAddress gone = b.address();
  // An address that does not decode.
  run(a->dial(PhoneAddress{b->number(), "not an address", ""}, ""));
  // Unlike the refused dials above, an address that does not decode still ends a call that gets
  // logged as outgoing.
  EXPECT_EQ(a->phase(), CallPhase::idle);
  EXPECT_EQ(a->fault(), PhoneFault::unreachable);
  ASSERT_EQ(a.log.size(), 1u);
  EXPECT_EQ(a.log[0].way, CallWay::outgoing);

  // A device that went away.
  run(b->close());
  // b is closed, so its old address leads nowhere; the call fails as unreachable and is logged
  // again.
  run(a->dial(gone, ""));
  EXPECT_EQ(a->phase(), CallPhase::idle);
  EXPECT_EQ(a->fault(), PhoneFault::unreachable);
  EXPECT_EQ(a.log.size(), 2u);

  // The next successful dial clears the fault.
  Phone& c = openPhone(3);
  // A successful dial resets the fault left by the failures above to none.
  run(a->dial(c.address(), ""));
  EXPECT_EQ(a->fault(), PhoneFault::none);
}

TEST_F(HandsetCall, NobodyAnsweringTimesOut) {
  Phone& a = openPhone(1);
  Phone& b = openPhone(2);
  // The caller gives up first: it hangs up, the callee logs a missed call without a fault.
  a->setRingTimeout(std::chrono::milliseconds(300));
  // The caller's 300 ms ring timeout fires first: the caller ends with timeout, and the callee
  // sees a hangup and logs a missed call.
  run(a->dial(b.address(), ""));
  ASSERT_TRUE(spinUntil([&] { return phaseIs(b, CallPhase::ringing); }));
  ASSERT_TRUE(spinUntil([&] { return phaseIs(a, CallPhase::idle) && phaseIs(b, CallPhase::idle); }));
  EXPECT_EQ(a->fault(), PhoneFault::timeout);
  EXPECT_EQ(a.log.at(0).way, CallWay::outgoing);
  EXPECT_EQ(b->fault(), PhoneFault::none);
  EXPECT_EQ(b.log.at(0).way, CallWay::missed);

  // The callee's timer fires first: it ends with the fault and hangs up on the caller.
  a->setRingTimeout(std::chrono::seconds(30));
  // The roles are swapped: the callee's timer fires first, so the fault lands on the callee and
  // the caller ends without one. Log index 1 is the second call.
  b->setRingTimeout(std::chrono::milliseconds(300));
  run(a->dial(b.address(), ""));
  ASSERT_TRUE(spinUntil([&] { return phaseIs(b, CallPhase::ringing); }));
  ASSERT_TRUE(spinUntil([&] { return phaseIs(a, CallPhase::idle) && phaseIs(b, CallPhase::idle); }));
  EXPECT_EQ(b->fault(), PhoneFault::timeout);
  EXPECT_EQ(b.log.at(1).way, CallWay::missed);
  EXPECT_EQ(a->fault(), PhoneFault::none);
  EXPECT_EQ(a.log.at(1).way, CallWay::outgoing);
}

TEST_F(HandsetCall, GearFailureKeepsTheCall) {
  Phone& a = openPhone(1);
  Phone& b = openPhone(2);
  // failUp makes the gear fail to come up. The call stays live with the gear fault on a only, and
  // audio still reaches a.
  a.gear->failUp = true;
  connect(a, b);
  ASSERT_TRUE(spinUntil([&] { return a->fault() == PhoneFault::gear; }));
  EXPECT_EQ(a->phase(), CallPhase::live);
  EXPECT_EQ(b->fault(), PhoneFault::none);
  b.gear->speak(TestGear::frame(3));
  EXPECT_TRUE(spinUntil([&] { return a.gear->heard.size() == 1; }));
}

TEST_F(HandsetCall, FinishingTwiceLogsOnce) {
  Phone& a = openPhone(1);
  Phone& b = openPhone(2);
  connect(a, b);
  // The peer's hangup arrives right after the local one.
  a->hangup();
  // A remote hangup for an already-finished call, followed by a second local hangup, must not add
  // a log entry.
  a->_onSignal(PhoneSignal{b->number(), "hangup", a->callId(), "", ""});
  a->hangup();
  EXPECT_EQ(a.log.size(), 1u);
  ASSERT_TRUE(spinUntil([&] { return phaseIs(b, CallPhase::idle); }));
  EXPECT_EQ(b.log.size(), 1u);
}

TEST_F(HandsetCall, ClosingEndsTheCallAndStopsTheLink) {
  Phone& a = openPhone(1);
  Phone& b = openPhone(2);
  connect(a, b);
  // Closing a live call leaves the wire absent and the phase idle, turns off the data path, drops
  // the hub's user count to 0, and logs the call once.
  run(a->close());
  EXPECT_EQ(a->wire(), Wire::absent);
  EXPECT_EQ(a->phase(), CallPhase::idle);
  EXPECT_FALSE(a.link->dataPath());
  EXPECT_EQ(static_cast<IrohPhoneLink&>(*a.link).hub().users(), 0);
  EXPECT_EQ(a.log.size(), 1u);
  ASSERT_TRUE(spinUntil([&] { return phaseIs(b, CallPhase::idle); }));
}

TEST_F(HandsetCall, ALinkThatCannotStartLeavesTheHandsetOffline) {
  Phone& a = openPhone(1);
  // a's address text is parsed for its first direct port, which the next hub then tries to take.
  auto taken = p2p::EndpointAddr::fromText(a->addr());
  ASSERT_TRUE(taken && !taken->direct.empty());
  // A second hub on the port the first one holds cannot bind.
  IrohHub::Options options;
  // Reusing a port that a already holds makes the second hub's bind fail.
  options.port = taken->direct[0].port;
  auto hub = makeHub(options);
  Phone b(std::make_shared<IrohPhoneLink>(hub));
  run(b->open(peertest::idOfSeed(2), peertest::seedBytes(2)));
  EXPECT_EQ(b->wire(), Wire::absent);
  EXPECT_FALSE(b.link->dataPath());
  EXPECT_EQ(hub->users(), 0);
  // After the failed start, no phone handler stays installed on the hub.
  EXPECT_FALSE(hub->onPhoneLine);
  EXPECT_FALSE(hub->onPhoneAudio);
  // The failure is traced once, with its location, dataPath false and a non-empty error text.
  auto records = trace_.withMessage("phone link failed");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["location"], "phone_link_io:start");
  EXPECT_EQ(records[0]["hypothesisId"], "E");
  EXPECT_EQ(records[0]["data"]["dataPath"], false);
  EXPECT_FALSE(jr::textOr(records[0]["data"], "error", "").empty());
  // A handset whose link failed dials as offline, and closing it afterwards is still allowed.
  run(b->dial(a.address(), ""));
  EXPECT_EQ(b->fault(), PhoneFault::offline);
  run(b->close());
}

}  // namespace
}  // namespace vora
