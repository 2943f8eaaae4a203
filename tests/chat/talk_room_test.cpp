// What a chat room does with each frame of the room relay, fed directly (no connection).
#include <gtest/gtest.h>

#include "app/chat/room_frames.h"
#include "app/chat/talk_room.h"
#include "app/core/vora_state.h"
#include "app/peer/iroh_hub.h"
#include "tests/support/fake_stores.h"
#include "tests/ui/ui_support.h"

namespace vora {
namespace {

// Each test builds rooms over one VoraState backed by in-memory prefs and secrets, plus a hub
// created with empty options, and feeds relay frames straight to onRelayFrame.
class TalkRoomFrames : public ::testing::Test {
 protected:
  void SetUp() override { testing::uiApp(); }

  std::unique_ptr<TalkRoom> makeRoom(std::string room, std::optional<std::string> fareKey = {}) {
    return std::make_unique<TalkRoom>(state, TalkRoom::Options{std::move(room), std::move(fareKey), 5, hub});
  }

  // The service's chain of a room: lines said by `who`.
  std::vector<TalkLine> said(const std::string& room, std::vector<std::pair<std::string, std::string>> lines,
                             const std::string& who = "00aa00aa00aa00aa") {
    // Each line is made by talkAppend with the chain built so far, so every line follows the ones
    // before it in the same room; all are named "Dara".
    std::vector<TalkLine> chain;
    for (const auto& [kind, text] : lines) {
      chain.push_back(talkAppend(nowInstant(), kind, "Dara", chain, room, text, who));
    }
    return chain;
  }
  // Builds a welcome frame from a log, an empty peers list, the given people and the single name
  // "Dara".
  static std::string welcome(const std::vector<TalkLine>& log, const Json& people = Json::array()) {
    Json l = Json::array();
    for (const TalkLine& line : log) l.push_back(line.toJson());
    return Json{{"type", "welcome"}, {"log", l}, {"peers", Json::array()}, {"people", people},
                {"names", Json::array({"Dara"})}}
        .dump();
  }
  // Wraps one line in an entry frame under the given id.
  static std::string entry(const TalkLine& line, const std::string& id) {
    return Json{{"type", "entry"}, {"id", id}, {"entry", line.toJson()}}.dump();
  }

  testing::MemoryStore prefs, secrets;
  VoraState state{prefs, secrets};
  std::shared_ptr<IrohHub> hub = IrohHub::create({});
};

// The price line in the log opens a fare ask under the fare key with one bid; a repeated welcome
// must neither store the lines again nor add a bid or undo the allowed price.
TEST_F(TalkRoomFrames, WelcomeRepeatsStoreNothingAndApplyNoPriceAgain) {
  auto room = makeRoom("ride_1", "ride_1:100:5");
  const auto log = said("ride_1", {{"text", "hi"}, {"price", "ask 7.50 driver"}});
  room->onRelayFrame(welcome(log));
  ASSERT_EQ(state.thread("ride_1").size(), 2u);
  ASSERT_TRUE(state.askFor("ride_1:100:5"));
  EXPECT_EQ(state.askFor("ride_1:100:5")->bids.size(), 1u);
  EXPECT_EQ(room->names(), std::vector<std::string>{"Dara"});

  // The customer allows the driver's price; the room's log comes again on a new join.
  state.allowFare("ride_1:100:5");
  // The same log as before arrives, after allowFare has set the agreed price to 7.5.
  room->onRelayFrame(welcome(log));
  EXPECT_EQ(state.thread("ride_1").size(), 2u);
  const FareAsk ask = *state.askFor("ride_1:100:5");
  EXPECT_EQ(ask.bids.size(), 1u);
  EXPECT_DOUBLE_EQ(*ask.agreedUsd, 7.5);
  EXPECT_FALSE(ask.pending);

  // Not JSON objects, unknown types: ignored.
  for (const char* junk : {"", "[1]", "nope", R"({"type":"error","error":"x"})", R"({"type":"welcome","log":5})"}) {
    room->onRelayFrame(junk);
  }
  EXPECT_EQ(state.thread("ride_1").size(), 2u);
}

// A room holding nothing takes its first entry at any seq; later entries older than that start are
// dropped, and newer ones are kept.
TEST_F(TalkRoomFrames, AnEntryBeforeTheRunIsDroppedButItsIdCountsAsShown) {
  auto room = makeRoom("shop_1");
  const auto chain = said("shop_1", {{"text", "one"}, {"text", "two"}, {"text", "three"}});
  room->onRelayFrame(entry(chain[1], "id-two"));  // a room holding nothing starts its run anywhere
  ASSERT_EQ(state.thread("shop_1").size(), 1u);
  // chain[1] is the second line said, so the run starts at seq 2.
  EXPECT_EQ(state.firstTalkSeq("shop_1"), 2);
  room->onRelayFrame(entry(chain[0], "id-one"));  // older than the run: not an entry's place
  EXPECT_EQ(state.thread("shop_1").size(), 1u);
  room->onRelayFrame(entry(chain[2], "id-three"));
  ASSERT_EQ(state.thread("shop_1").size(), 2u);

  // The same message arriving later through the swarm is not stored again.
  SwarmMessage copy{"shop_1", "id-one", "text", "one", "someone", "Dara", "00aa00aa00aa00aa", {}};
  room->onRelayFrame(roomSwarmFrame(copy.encode()).dump());
  EXPECT_EQ(state.thread("shop_1").size(), 2u);
  // A new one is (the relay is not live here).
  SwarmMessage fresh{"shop_1", "id-four", "text", "four", "someone", "Dara", "00aa00aa00aa00aa", {}};
  room->onRelayFrame(roomSwarmFrame(fresh.encode()).dump());
  ASSERT_EQ(state.thread("shop_1").size(), 3u);
  EXPECT_EQ(state.thread("shop_1")[2].text, "four");
}

// In the front room only people named in the last people list are heard; a shop room ignores that
// list.
TEST_F(TalkRoomFrames, FrontRoomAdmitsOnlyThePeopleListed) {
  auto room = makeRoom("front");
  const Json people = Json::parse(R"([{"km":3,"who":"1111111111111111","name":""}])");
  room->onRelayFrame(welcome({}, people));
  ASSERT_EQ(room->people().size(), 1u);
  const auto outsider = said("front", {{"text", "far"}}, "2222222222222222");
  room->onRelayFrame(entry(outsider[0], "x1"));
  EXPECT_TRUE(state.thread("front").empty());
  const auto near = said("front", {{"text", "near"}}, "1111111111111111");
  room->onRelayFrame(entry(near[0], "x2"));
  EXPECT_EQ(state.thread("front").size(), 1u);
  // An empty who and this device's own who are admitted though neither is listed.
  EXPECT_TRUE(room->admitted(""));
  EXPECT_TRUE(room->admitted(state.who()));
  EXPECT_FALSE(room->admitted("2222222222222222"));

  // A "people" value that is not a list leaves the list as it was.
  room->onRelayFrame(R"({"type":"presence","people":{"km":1}})");
  EXPECT_EQ(room->people().size(), 1u);
  // An empty people list admits everyone, including the earlier outsider.
  room->onRelayFrame(R"({"type":"presence","people":[]})");
  EXPECT_TRUE(room->admitted("2222222222222222"));

  auto shop = makeRoom("shop_2");
  shop->onRelayFrame(welcome({}, people));
  const auto anyone = said("shop_2", {{"text", "hello"}}, "2222222222222222");
  shop->onRelayFrame(entry(anyone[0], "y1"));
  EXPECT_EQ(state.thread("shop_2").size(), 1u);
}

// The first presence frame drops the peer with no endpoint, trims names, skips empty names in
// peerNames and empty addresses in peerAddresses; the second frame gives e1 an address and renames
// it.
TEST_F(TalkRoomFrames, PeersRecordNamesAndAddresses) {
  auto room = makeRoom("front");
  EXPECT_FALSE(room->firstCallPeer());
  room->onRelayFrame(
      R"({"type":"presence","peers":[{"endpoint":"e1","addr":"","name":" Bopha "},{"endpoint":"","addr":"a0","name":"X"},{"endpoint":"e2","addr":"a2","name":""}],"people":[],"names":[]})");
  EXPECT_EQ(room->peerNames(), (std::vector<std::pair<std::string, std::string>>{{"e1", "Bopha"}}));
  EXPECT_EQ(room->peerAddresses(), (std::vector<std::pair<std::string, std::string>>{{"e2", "a2"}}));
  room->onRelayFrame(R"({"type":"presence","peers":[{"endpoint":"e1","addr":"a1","name":"Dara"}]})");
  EXPECT_EQ(room->peerAddresses().size(), 2u);
  // e2's address was recorded first, so it is the first call peer, with the empty name it was
  // given.
  const auto peer = room->firstCallPeer();
  ASSERT_TRUE(peer);
  EXPECT_EQ(peer->endpoint, "e2");
  EXPECT_EQ(peer->name, "");
  EXPECT_EQ(room->peerNames().at(0).second, "Dara");
}

// With no relay a send is stored at once; in an anonymous face the sender's name is "Guest", and a
// hidden face blocks sending in the front room only.
TEST_F(TalkRoomFrames, SendingWithoutAnyRelayStoresAtOnceAndHideRefuses) {
  auto room = makeRoom("front");
  state.chatFace = ChatFace::anon;
  room->send(MessageKind::text, "  hi  ", false);
  ASSERT_EQ(state.thread("front").size(), 1u);
  EXPECT_EQ(state.thread("front")[0].name, "Guest");  // anonymous: no name given
  EXPECT_EQ(state.thread("front")[0].who, state.who());
  room->send(MessageKind::text, "   ", false);
  room->send(MessageKind::voice, "", false);
  room->send(MessageKind::voice, "", false);
  ASSERT_EQ(state.thread("front").size(), 3u);
  EXPECT_EQ(state.thread("front")[1].text, "open");
  EXPECT_EQ(state.thread("front")[2].text, "close");

  state.setChatFace(ChatFace::hide);
  EXPECT_FALSE(room->canSend());
  room->send(MessageKind::text, "hidden", false);
  EXPECT_EQ(state.thread("front").size(), 3u);
  auto other = makeRoom("shop_3");
  EXPECT_TRUE(other->canSend());
  other->send(MessageKind::text, "fine here", false);
  EXPECT_EQ(state.thread("shop_3").size(), 1u);
}

}  // namespace
}  // namespace vora
