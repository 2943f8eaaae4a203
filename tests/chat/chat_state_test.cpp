#include <QCoreApplication>
#include <QSignalSpy>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "app/chat/fare_rules.h"
#include "app/chat/talk_chain.h"
#include "app/core/vora_state.h"
#include "tests/support/fake_stores.h"

namespace vora {
namespace {

using testing::MemoryStore;

class ChatStateTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char arg0[] = "chat_state_test";
    static char* argv[] = {arg0, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  }

  int notified() const { return static_cast<int>(changes.count()); }

  // A chain kept elsewhere (as the room relay's service keeps it).
  std::vector<TalkLine> remoteChain(int n, std::string_view room = "front") {
    std::vector<TalkLine> chain;
    for (int i = 0; i < n; ++i) {
      chain.push_back(talkAppend(*jr::parseDateTime("2026-03-05T07:04:09.045Z"), "text", "Vibol",
                                 chain, room, "remote " + std::to_string(i + 1), "ffff0000ffff0000"));
    }
    return chain;
  }

  MemoryStore prefs, secrets;
  VoraState state{prefs, secrets};
  QSignalSpy changes{&state, &VoraState::changed};
};

TEST_F(ChatStateTest, SendMessageChainsLinesPerRoomAndCountsIdsOverAllRooms) {
  for (int i = 0; i < 9; ++i) state.sendMessage(false, MessageKind::text, "Dara", i % 2 ? "a" : "b", "x", "");
  state.sendMessage(false, MessageKind::voice, "  ", "shop_1", "  hello\n\n  there ", state.who());

  ASSERT_EQ(state.messages.size(), 10u);
  const ChatMessage& m = state.messages.back();
  EXPECT_EQ(m.id, "m_10");
  EXPECT_EQ(m.placeId, "shop_1");
  EXPECT_EQ(m.text, "hello there");
  EXPECT_EQ(m.kind, MessageKind::voice);
  EXPECT_EQ(m.name, "Guest");
  EXPECT_EQ(m.who, state.who());
  EXPECT_EQ(m.seq, 1);
  EXPECT_EQ(m.prev, "");
  EXPECT_EQ(m.stamp, talkStamp(m.at));
  EXPECT_FALSE(m.asBusiness);
  EXPECT_EQ(notified(), 10);

  std::vector<TalkLine> b = state._chain("b");
  ASSERT_EQ(b.size(), 5u);
  for (size_t i = 0; i < b.size(); ++i) EXPECT_EQ(b[i].seq, static_cast<int64_t>(i + 1));
  EXPECT_EQ(b[4].prev, b[3].proof);
  EXPECT_EQ(b[0].room, "b");
  EXPECT_TRUE(talkChecks(b));
  EXPECT_TRUE(state.talkOk("a"));
  EXPECT_TRUE(state.talkOk("b"));
  EXPECT_TRUE(state.talkOk("nobody"));
  EXPECT_TRUE(state.thread("nobody").empty());
  EXPECT_EQ(state.thread("a").size(), 4u);
  EXPECT_EQ(state.thread("a")[3].id, "m_8");
}

TEST_F(ChatStateTest, BlankTextWritesNothing) {
  state.sendMessage(false, MessageKind::text, "Dara", "front", " \n\t\u3000", "");
  state.sendMessage(false, MessageKind::text, "Dara", "front", "", "");
  EXPECT_TRUE(state.messages.empty());
  EXPECT_EQ(notified(), 0);
}

TEST_F(ChatStateTest, BusinessAnswerRecordsTheReplyDelayBeforeItsLine) {
  BusinessListing shop;
  shop.id = "b_1";
  shop.openHour = 0;
  shop.closeHour = 24;  // every hour is a working hour, whenever the test runs
  state.businesses.push_back(shop);
  ChatMessage customer;
  customer.id = "m_1";
  customer.placeId = "b_1";
  customer.text = "is it fresh?";
  customer.at = nowInstant() - std::chrono::seconds(90);
  state.messages.push_back(customer);

  state.sendMessage(false, MessageKind::text, "Dara", "b_1", "hello?", "");  // a customer: no sample
  EXPECT_FALSE(state.replySamples.count("b_1"));
  state.sendMessage(true, MessageKind::price, "Shop", "b_1", "ask 3.00 driver", "");  // not text: no sample
  EXPECT_FALSE(state.replySamples.count("b_1"));
  state.messages.push_back(customer);  // a customer writes again, after the business
  state.messages.back().id = "m_4";
  state.sendMessage(true, MessageKind::text, "Shop", "b_1", "yes, today", "");
  ASSERT_EQ(state.replySamples["b_1"].size(), 1u);
  EXPECT_GE(state.replySamples["b_1"][0], 90);
  EXPECT_LT(state.replySamples["b_1"][0], 120);
  state.sendMessage(true, MessageKind::text, "Shop", "b_1", "anything else?", "");  // nothing pending now
  EXPECT_EQ(state.replySamples["b_1"].size(), 1u);
  EXPECT_TRUE(state.messages.back().asBusiness);
  EXPECT_EQ(state.messages.back().id, "m_6");
}

TEST_F(ChatStateTest, AppendTalkTakesOnlyTheExactNextLine) {
  std::vector<TalkLine> remote = remoteChain(4);
  EXPECT_TRUE(state.appendTalk(remote[0]));
  EXPECT_TRUE(state.appendTalk(remote[1]));
  EXPECT_FALSE(state.appendTalk(remote[3])) << "gap";
  EXPECT_FALSE(state.appendTalk(remote[1])) << "copy";

  std::vector<TalkLine> rival(remote.begin(), remote.begin() + 2);
  rival.push_back(talkAppend(nowInstant(), "text", "Other", rival, "front", "rival", ""));
  TalkLine sticker = rival.back();
  sticker.kind = "sticker";
  sticker.proof = talkProof(sticker);
  EXPECT_FALSE(state.appendTalk(sticker)) << "kind not allowed";
  TalkLine forged = remote[2];
  forged.text = "forged";
  EXPECT_FALSE(state.appendTalk(forged)) << "proof does not match";

  EXPECT_TRUE(state.appendTalk(remote[2]));
  EXPECT_FALSE(state.appendTalk(rival[2])) << "a line 3 is stored already";
  EXPECT_TRUE(state.appendTalk(remote[3]));
  EXPECT_EQ(notified(), 4);

  ASSERT_EQ(state.messages.size(), 4u);
  const ChatMessage& m = state.messages[3];
  EXPECT_EQ(m.id, "m_4");
  EXPECT_EQ(m.placeId, "front");
  EXPECT_EQ(m.stamp, "2026-03-05T07:04:09.045Z");
  EXPECT_EQ(m.at, *jr::parseDateTime("2026-03-05T07:04:09.045Z"));
  EXPECT_EQ(m.who, "ffff0000ffff0000");
  EXPECT_FALSE(m.asBusiness);
  EXPECT_EQ(state._chain("front"), remote);
  EXPECT_TRUE(state.talkOk("front"));

  // The own next line continues the received chain.
  state.sendMessage(false, MessageKind::text, "Dara", "front", "mine", state.who());
  EXPECT_EQ(state.messages.back().seq, 5);
  EXPECT_EQ(state.messages.back().prev, remote[3].proof);
  EXPECT_TRUE(state.talkOk("front"));
}

TEST_F(ChatStateTest, AppendTalkWithAnUnreadableStampUsesTheTimeOfArrival) {
  TalkLine line = talkAppend(Instant{}, "text", "X", std::vector<TalkLine>{}, "r", "hi", "");
  line.at = "yesterday";
  line.proof = talkProof(line);
  const Instant before = nowInstant();
  ASSERT_TRUE(state.appendTalk(line));
  EXPECT_GE(state.messages[0].at, before);
  EXPECT_EQ(state.messages[0].stamp, "yesterday");
}

TEST_F(ChatStateTest, AStoredChainWithAClashingSeqRefusesThatSeq) {
  // A stored history (as a blob may carry) whose lines do not count up: 1, 3.
  std::vector<TalkLine> remote = remoteChain(3);
  ASSERT_TRUE(state.appendTalk(remote[0]));
  ChatMessage odd = state.messages[0];
  odd.id = "m_2";
  odd.seq = 3;
  odd.text = "odd";
  state.messages.push_back(odd);
  // Chain length 2, so a line 3 would come next, but a stored line already has seq 3.
  TalkLine three = talkAppend(nowInstant(), "text", "X", state._chain("front"), "front", "t", "");
  EXPECT_EQ(three.seq, 3);
  EXPECT_FALSE(state.appendTalk(three));
  EXPECT_FALSE(state.talkOk("front"));
}

TEST_F(ChatStateTest, ChangesToTheStoredListAreSeen) {
  for (int i = 0; i < 5; ++i) state.sendMessage(false, MessageKind::text, "Dara", "front", "x", "");
  EXPECT_TRUE(state.talkOk("front"));

  state.messages[2].text = "edited";  // history changed in place
  EXPECT_FALSE(state.talkOk("front"));
  state.messages.erase(state.messages.begin() + 1);  // a gap
  EXPECT_FALSE(state.talkOk("front"));

  // A blob with another history replaces the list; the next line follows that history.
  std::vector<TalkLine> remote = remoteChain(2, "front");
  Json list = Json::array();
  for (size_t i = 0; i < remote.size(); ++i) {
    ChatMessage m;
    m.id = "m_" + std::to_string(i + 1);
    m.placeId = "front";
    m.text = remote[i].text;
    m.at = nowInstant();
    m.kind = *messageKindOf(remote[i].kind);
    m.name = remote[i].name;
    m.who = remote[i].who;
    m.seq = remote[i].seq;
    m.prev = remote[i].prev;
    m.proof = remote[i].proof;
    m.stamp = remote[i].at;
    list.push_back(m.toJson());
  }
  state.apply(Json{{"messages", list}});
  ASSERT_EQ(state.messages.size(), 2u);
  EXPECT_TRUE(state.talkOk("front"));
  state.sendMessage(false, MessageKind::text, "Dara", "front", "next", "");
  EXPECT_EQ(state.messages.back().seq, 3);
  EXPECT_EQ(state.messages.back().prev, remote[1].proof);
  EXPECT_EQ(state.messages.back().id, "m_3");

  state.messages.clear();
  state.sendMessage(false, MessageKind::text, "Dara", "front", "fresh", "");
  EXPECT_EQ(state.messages.back().seq, 1);
  EXPECT_EQ(state.messages.back().prev, "");
}

TEST_F(ChatStateTest, LinesWithoutProofAreOutsideTheChain) {
  ChatMessage plain;
  plain.id = "m_1";
  plain.placeId = "front";
  plain.text = "local only";
  state.messages.push_back(plain);
  state.sendMessage(false, MessageKind::text, "Dara", "front", "chained", "");
  EXPECT_EQ(state.thread("front").size(), 2u);
  EXPECT_EQ(state._chain("front").size(), 1u);
  EXPECT_EQ(state.messages.back().seq, 1);
  EXPECT_EQ(state.messages.back().id, "m_2");
  EXPECT_TRUE(state.talkOk("front"));
}

TEST_F(ChatStateTest, WhoIsTheSessionsTagElseTheGuests) {
  EXPECT_EQ(state.who(), talkWho("guest:" + state.guestId));
  state.session = Session{"", "email", "Dara", "dara", std::nullopt};
  EXPECT_EQ(state.who(), talkWho("guest:" + state.guestId));
  state.session->id = "acct_42";
  EXPECT_EQ(state.who(), talkWho("acct_42"));
  EXPECT_EQ(state.who().size(), 16u);
}

TEST_F(ChatStateTest, ProposeFareRoundsToCentsAndKeepsTheFirstAppPrice) {
  for (double bad : {0.0, -1.0, 0.004, std::nan(""), std::numeric_limits<double>::infinity()}) {
    state.proposeFare("front", FareSide::driver, 8, bad);
  }
  EXPECT_TRUE(state.fareAsks.empty());
  EXPECT_EQ(notified(), 0);

  state.proposeFare("front", FareSide::driver, 8, 7.125);
  ASSERT_TRUE(state.askFor("front"));
  EXPECT_EQ(state.askFor("front")->pending, (FareBid{7.13, FareSide::driver}));
  EXPECT_EQ(state.askFor("front")->appUsd, 8);
  EXPECT_EQ(state.askFor("front")->key, "front");
  state.proposeFare("front", FareSide::customer, 99, 0.005);
  EXPECT_EQ(state.askFor("front")->pending, (FareBid{0.01, FareSide::customer}));
  EXPECT_EQ(state.askFor("front")->appUsd, 8);
  EXPECT_EQ(state.askFor("front")->bids.size(), 2u);
  EXPECT_EQ(notified(), 2);
}

TEST_F(ChatStateTest, AllowAndEndFare) {
  state.allowFare("k");
  state.endFare("k");
  EXPECT_FALSE(state.askFor("k"));
  EXPECT_EQ(notified(), 0);

  state.proposeFare("k", FareSide::driver, 8, 7.5);
  state.allowFare("k");
  EXPECT_EQ(state.askFor("k")->agreedUsd, 7.5);
  EXPECT_EQ(state.payable("k", 8), 7.5);
  state.allowFare("k");  // nothing pending any more
  EXPECT_EQ(notified(), 2);

  state.proposeFare("k", FareSide::customer, 8, 6);
  EXPECT_EQ(fareLabel("en", state.askFor("k")), "Agreed price");
  EXPECT_EQ(state.payable("k", 8), 7.5);
  state.endFare("k");
  EXPECT_TRUE(state.askFor("k")->ended);
  EXPECT_FALSE(state.askFor("k")->pending);
  state.allowFare("k");
  EXPECT_EQ(state.askFor("k")->agreedUsd, 7.5);
  EXPECT_EQ(notified(), 4);
}

TEST_F(ChatStateTest, OwnPriceLineIsNotAppliedTwice) {
  // The sender applies its own proposal, sends the price line, and sees it come back.
  state.proposeFare("ride", FareSide::customer, 8, 7.5);
  state.sendMessage(false, MessageKind::price, "Dara", "ride",
                    PriceLine{"ask", 7.5, FareSide::customer}.encode(), state.who());
  const TalkLine echoed = state._chain("ride").back();
  EXPECT_EQ(priceStep(echoed, state.who(), "", state.askFor("ride")), FareStep{});
  // The same line from the other device moves the bargain there.
  EXPECT_EQ(priceStep(echoed, "0123456789abcdef", "", std::nullopt),
            (FareStep{FareStep::Kind::propose, FareSide::customer, 7.5}));
}

}  // namespace
}  // namespace vora

namespace vora {
namespace {

TEST(ChatPlace, FaceAndRadiusChangeOnlyWhenTheyDiffer) {
  static int argc = 1;
  static char arg0[] = "chat_state_test";
  static char* argv[] = {arg0, nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  testing::MemoryStore prefs, secrets;
  VoraState state{prefs, secrets};
  QSignalSpy changes{&state, &VoraState::changed};

  state.setChatFace(ChatFace::name);
  state.setChatFace(ChatFace::name);
  EXPECT_FALSE(chatFaceOf("ghost"));
  EXPECT_EQ(state.chatFace, ChatFace::name);
  EXPECT_EQ(changes.count(), 1);

  struct Step {
    double km;
    double stored;
    bool notifies;
  } steps[] = {{10.005, 10, false}, {250, 101, true}, {101.004, 101, false},
               {0, 1, true},        {-3, 1, false},   {std::nan(""), 1, false}, {42.5, 42.5, true}};
  for (const Step& s : steps) {
    const int before = static_cast<int>(changes.count());
    state.setChatRadius(s.km);
    EXPECT_DOUBLE_EQ(state.chatRadiusKm, s.stored) << s.km;
    EXPECT_EQ(changes.count() - before, s.notifies ? 1 : 0) << s.km;
  }
}

}  // namespace
}  // namespace vora
