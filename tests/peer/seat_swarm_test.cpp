// Talk seats over hubs on loopback, and swarms that bridge the direct peer link ("mesh") and a
// room relay link ("relay").
#include <gtest/gtest.h>

#include <QTimer>
#include <QUdpSocket>

#include "app/chat/swarm.h"
#include "app/peer/iroh_seat.h"
#include "tests/peer/peer_fixture.h"

namespace vora::peertest {
namespace {

using SeatTest = HubTest;

// Records every (endpoint id, address text) pair a seat reports through its address handler, in
// the order reported.
struct AddressSeen {
  std::vector<std::pair<std::string, std::string>> told;
  IrohSeat::AddressHandler handler() {
    return [this](const std::string& id, const std::string& a) { told.emplace_back(id, a); };
  }
};

// Both seats use the hub with seed 5, yet only one "binding iroh" record is written and the hub
// counts two users with two talk handlers; the hub stays bound until the last seat closes.
TEST_F(SeatTest, TwoSeatsShareOneBindAndTheLastCloseShutsDown) {
  auto hub = makeHub();
  auto first = openIroh(hub);
  auto second = openIroh(hub);
  EXPECT_FALSE(first->linked());

  AddressSeen seen1, seen2;
  Heard heard;
  run(first->start(heard.handler(), seen1.handler(), seedBytes(5)));
  run(second->start(heard.handler(), seen2.handler(), seedBytes(5)));
  EXPECT_TRUE(first->linked());
  EXPECT_TRUE(second->linked());
  EXPECT_EQ(hub->users(), 2);
  EXPECT_EQ(trace_.withMessage("binding iroh").size(), 1u);
  ASSERT_EQ(seen1.told.size(), 1u);
  // The reported id is the endpoint id that seed 5 yields.
  EXPECT_EQ(seen1.told[0].first, idOfSeed(5));
  // The second seat, which found the hub already bound, is told the same single pair.
  EXPECT_EQ(seen2.told, seen1.told);
  EXPECT_EQ(hub->talkHandlerCount(), 2u);

  run(first->close());
  EXPECT_FALSE(first->linked());
  EXPECT_TRUE(hub->bound());
  EXPECT_EQ(hub->users(), 1);

  run(second->close());
  EXPECT_FALSE(hub->bound());
  EXPECT_EQ(hub->users(), 0);
  EXPECT_EQ(hub->talkHandlerCount(), 0u);
  // A second close neither lowers the user count below zero nor fails.
  run(second->close());  // closing twice does nothing
  EXPECT_EQ(hub->users(), 0);
}

// Every open chat keeps hearing its direct peers, whichever seat opened or closed last.
TEST_F(SeatTest, ClosingOneSeatLeavesTheOtherSeatsHearingTalkLines) {
  auto hub = makeHub();
  auto frontRoom = openIroh(hub);
  auto otherRoom = openIroh(hub);
  auto lateRoom = openIroh(hub);
  AddressSeen seen;
  Heard heardFront, heardOther, heardLate;
  run(frontRoom->start(heardFront.handler(), seen.handler(), seedBytes(5)));
  run(otherRoom->start(heardOther.handler(), seen.handler(), seedBytes(5)));
  run(lateRoom->start(heardLate.handler(), seen.handler(), seedBytes(5)));
  // This seat closes before any peer links, so only its handler must be gone while the front and
  // late rooms' handlers stay registered.
  run(otherRoom->close());

  auto peer = boundHub(6);
  linkTalk(*peer, *hub);
  peer->sendTalkFrame("after the other room closed");
  ASSERT_TRUE(spinUntil([&] {
    return heardFront.has("after the other room closed") && heardLate.has("after the other room closed");
  }));
  // Checked after the wait above, so the line has had time to reach every handler still
  // registered.
  EXPECT_FALSE(heardOther.has("after the other room closed"));
  run(frontRoom->close());
  run(lateRoom->close());
}

TEST_F(SeatTest, FailedStartLeavesTheSeatUnlinkedAndItsCloseReleasesNothing) {
  // Port 0 picks a free port, and DontShareAddress keeps it exclusively held; the hub is given
  // this port in its options, and the test expects its start to fail.
  QUdpSocket holder;
  ASSERT_TRUE(holder.bind(QHostAddress::Any, 0, QAbstractSocket::DontShareAddress));
  auto hub = makeHub(IrohHub::Options{QUrl(), holder.localPort()});
  auto seat = openIroh(hub);
  AddressSeen seen;
  Heard heard;
  // Start reports the failure through the trace file and `linked()`, not by throwing.
  run(seat->start(heard.handler(), seen.handler(), seedBytes(5)));  // does not throw
  EXPECT_FALSE(seat->linked());
  EXPECT_EQ(hub->talkHandlerCount(), 0u);
  EXPECT_TRUE(seen.told.empty());

  // Exactly one failure record, with its location, `linked` false, a non-empty error and tag "E".
  auto failed = trace_.withMessage("seat start failed");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0]["location"], "iroh_seat_io:start");
  EXPECT_EQ(failed[0]["data"]["linked"], false);
  EXPECT_FALSE(jr::textOr(failed[0]["data"], "error", "").empty());
  EXPECT_EQ(failed[0]["hypothesisId"], "E");

  // With the port free, the test takes a user on the hub itself; closing the failed seat
  // afterwards leaves that user in place, so a failed start holds no claim on the hub.
  holder.close();
  run(hub->acquire(seedBytes(5)));
  run(seat->close());
  EXPECT_EQ(hub->users(), 1);
  EXPECT_TRUE(hub->bound());
}

// The seat is destroyed at the end of the block without `close()`.
TEST_F(SeatTest, SeatDroppedWithoutCloseReleasesTheHub) {
  auto hub = makeHub();
  {
    auto seat = openIroh(hub);
    AddressSeen seen;
    Heard heard;
    run(seat->start(heard.handler(), seen.handler(), seedBytes(5)));
    EXPECT_EQ(hub->users(), 1);
  }
  // The hub unbinds only after the event loop has run, hence the wait instead of a direct check.
  ASSERT_TRUE(spinUntil([&] { return !hub->bound(); }));
  EXPECT_EQ(hub->users(), 0);
}

// A room relay reduced to what the swarm needs of it: every frame a member sends reaches every
// other member, one event-loop turn later.
class RoomRelay {
 public:
  // Raw pointers to a member's swarm and shown list; both must outlive every delivery still queued
  // for them.
  struct Member {
    TalkSwarm* swarm;
    std::vector<std::string>* shown;
  };
  // Each member's index is its join order; the relay link captures `this` and that index, so the
  // relay must outlive the swarm's use of the link.
  void join(TalkSwarm& swarm, std::vector<std::string>& shown) {
    const size_t me = members_.size();
    members_.push_back({&swarm, &shown});
    swarm.link("relay", [this, me](const std::string& frame) { deliver(me, frame); });
  }
  // `carried` counts calls, not recipients; each other member gets the frame through
  // `singleShot(0)`, so a swarm forwarding from inside its own `receive` does not re-enter another
  // swarm's `receive` directly.
  void deliver(size_t from, const std::string& frame) {
    ++carried;
    for (size_t i = 0; i < members_.size(); ++i) {
      if (i == from) continue;
      Member m = members_[i];
      QTimer::singleShot(0, [m, frame] {
        SwarmEffect e = m.swarm->receive("relay", frame);
        // Only frames that `receive` reports as a new message count as shown.
        if (e.message) m.shown->push_back(e.message->text);
      });
    }
  }
  int carried = 0;

 private:
  std::vector<Member> members_;
};

TEST_F(SeatTest, SwarmsBridgeMeshAndRelayWithoutDuplicates) {
  // a: mesh only; b: mesh and relay; c: relay only.
  auto hubA = makeHub();
  auto hubB = makeHub();
  auto seatA = openIroh(hubA);
  auto seatB = openIroh(hubB);
  // All three swarms share the topic "front"; a frame with another topic would be dropped.
  TalkSwarm a("who-a", "front"), b("who-b", "front"), c("who-c", "front");
  std::vector<std::string> shownA, shownB, shownC;
  std::vector<std::string> linkB;  // the link each message first reached b on

  // The mesh link of each swarm sends through its seat on that swarm's hub.
  a.link("mesh", [&](const std::string& f) { seatA->sendFrame(f); });
  b.link("mesh", [&](const std::string& f) { seatB->sendFrame(f); });
  RoomRelay relay;
  relay.join(b, shownB);
  relay.join(c, shownC);

  AddressSeen seenA, seenB;
  run(seatA->start(
      [&](const std::string&, const std::string& line) {
        if (auto e = a.receive("mesh", line); e.message) shownA.push_back(e.message->text);
      },
      seenA.handler(), seedBytes(11)));
  run(seatB->start(
      [&](const std::string&, const std::string& line) {
        // `linkB` records the link name each time b shows a message that arrived on the mesh.
        if (auto e = b.receive("mesh", line); e.message) {
          shownB.push_back(e.message->text);
          linkB.push_back("mesh");
        }
      },
      seenB.handler(), seedBytes(12)));
  ASSERT_TRUE(seatA->linked() && seatB->linked());
  ASSERT_EQ(seenB.told.size(), 1u);
  // a learns b's id and address from b's own address report and dials it; the wait ends when hub B
  // holds a writer for a's seed-11 id.
  seatA->notePeers(Json::array({peerEntry(seenB.told[0].first, seenB.told[0].second)}));
  ASSERT_TRUE(spinUntil([&] { return hubB->hasTalkWriter(idOfSeed(11)); }));

  // a -> mesh -> b -> relay -> c
  ASSERT_TRUE(a.broadcast("text", "A", "from the mesh", "wa"));
  // c shows the message only after b has forwarded it onto the relay.
  ASSERT_TRUE(spinUntil([&] { return shownC.size() == 1; }));
  EXPECT_EQ(shownB, std::vector<std::string>{"from the mesh"});
  // b showed the message once, and on the mesh link.
  EXPECT_EQ(linkB, std::vector<std::string>{"mesh"});
  EXPECT_EQ(shownC, std::vector<std::string>{"from the mesh"});

  // c -> relay -> b -> mesh -> a
  auto fromC = c.broadcast("text", "C", "from the relay", "wc");
  ASSERT_TRUE(fromC);
  ASSERT_TRUE(spinUntil([&] { return shownA.size() == 1; }));
  EXPECT_EQ(shownA, std::vector<std::string>{"from the relay"});
  EXPECT_EQ(shownB, (std::vector<std::string>{"from the mesh", "from the relay"}));

  // The same frame again on the relay: b drops it and passes nothing on.
  const int carriedBefore = relay.carried;
  // Index 1 is c, the second to join, so only b (index 0) receives the copy; b has already seen
  // the id, drops it and forwards nothing, so `carried` grows by just this one call.
  relay.deliver(1, fromC->encode());
  // Gives the deferred deliveries time to run before the counts are checked.
  spin(300);
  EXPECT_EQ(shownA.size(), 1u);
  EXPECT_EQ(shownB.size(), 2u);
  EXPECT_EQ(relay.carried, carriedBefore + 1);

  // Nothing came back to its sender.
  EXPECT_EQ(shownC, std::vector<std::string>{"from the mesh"});

  // Both seats are closed before the swarms whose links call them go out of scope.
  run(seatA->close());
  run(seatB->close());
}

}  // namespace
}  // namespace vora::peertest
