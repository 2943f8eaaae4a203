/*
 * Tests for VoraState's chat rules: hash-chained talk lines kept per room, message ids counted
 * across all rooms, reply-delay samples for businesses, how appendTalk and prependTalk accept or
 * refuse lines, reloading history from a blob, the sender tag, fare bargaining, and the chat face
 * and radius setters. The fixture gives each test in-memory stores, a fresh VoraState and a spy on
 * its `changed` signal. Tests drive the state only through its public calls, then read back
 * thread, _chain, talkHead, talkOk and firstTalkSeq. Refused input is checked both for leaving the
 * held lines alone and for emitting no notification.
 */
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
  // VoraState and QSignalSpy need a Qt application object, so one is created once per process if
  // none exists yet. argc and argv are static because QCoreApplication keeps references to them
  // for as long as it lives.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char arg0[] = "chat_state_test";
    static char* argv[] = {arg0, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  }

  // Counts every `changed` emission since the fixture was built, so a refused call shows up as an
  // unchanged count.
  int notified() const { return static_cast<int>(changes.count()); }

  // A chain kept elsewhere (as the room relay's service keeps it).
  std::vector<TalkLine> remoteChain(int n, std::string_view room = "front") {
    std::vector<TalkLine> chain;
    for (int i = 0; i < n; ++i) {
      // Each line is sealed with talkAppend over the chain built so far, so seq runs 1..n and each
      // prev is the proof of the line before. All lines share one stamp and one sender tag, and
      // only the text differs.
      chain.push_back(talkAppend(*jr::parseDateTime("2026-03-05T07:04:09.045Z"), "text", "Vibol",
                                 chain, room, "remote " + std::to_string(i + 1), "ffff0000ffff0000"));
    }
    return chain;
  }

  // A blob's "messages" list of these lines in `room`, ids m_1 on.
  static Json messagesOf(const std::vector<TalkLine>& lines) {
    Json list = Json::array();
    for (size_t i = 0; i < lines.size(); ++i) {
      // Ids are given by position, m_1 for the first line, and each message is serialized as a
      // blob stores it.
      list.push_back(chatMessageOf(lines[i], "m_" + std::to_string(i + 1), false, nowInstant()).toJson());
    }
    return list;
  }

  MemoryStore prefs, secrets;
  VoraState state{prefs, secrets};
  QSignalSpy changes{&state, &VoraState::changed};
};

TEST_F(ChatStateTest, SendMessageChainsLinesPerRoomAndCountsIdsOverAllRooms) {
  // Sends with odd i go to "a" (i = 1, 3, 5, 7, four lines) and sends with even i go to "b" (five
  // lines). The next send to shop_1 therefore takes id m_10, because ids count over every room.
  for (int i = 0; i < 9; ++i) state.sendMessage(false, MessageKind::text, "Dara", i % 2 ? "a" : "b", "x", "");
  // A blank name falls back to "Guest", and the text has its runs of whitespace and newlines
  // collapsed to single spaces.
  state.sendMessage(false, MessageKind::voice, "  ", "shop_1", "  hello\n\n  there ", state.who());

  EXPECT_EQ(state.messageCount(), 10);
  ASSERT_EQ(state.thread("shop_1").size(), 1u);
  const ChatMessage& m = state.thread("shop_1").back();
  EXPECT_EQ(m.id, "m_10");
  EXPECT_EQ(m.placeId, "shop_1");
  EXPECT_EQ(m.text, "hello there");
  EXPECT_EQ(m.kind, MessageKind::voice);
  EXPECT_EQ(m.name, "Guest");
  EXPECT_EQ(m.who, state.who());
  // The first line of a room has seq 1 and an empty prev.
  EXPECT_EQ(m.seq, 1);
  EXPECT_EQ(m.prev, "");
  EXPECT_EQ(m.stamp, talkStamp(m.at));
  EXPECT_FALSE(m.asBusiness);
  // Each of the ten sends emits exactly one change.
  EXPECT_EQ(notified(), 10);

  std::vector<TalkLine> b = state._chain("b");
  ASSERT_EQ(b.size(), 5u);
  for (size_t i = 0; i < b.size(); ++i) EXPECT_EQ(b[i].seq, static_cast<int64_t>(i + 1));
  EXPECT_EQ(b[4].prev, b[3].proof);
  EXPECT_EQ(b[0].room, "b");
  EXPECT_TRUE(talkChecks(b));
  EXPECT_TRUE(state.talkOk("a"));
  EXPECT_TRUE(state.talkOk("b"));
  // A room with no lines at all counts as intact.
  EXPECT_TRUE(state.talkOk("nobody"));
  EXPECT_TRUE(state.thread("nobody").empty());
  EXPECT_EQ(state.thread("a").size(), 4u);
  // The fourth line in "a" is the send with i = 7, the eighth send overall, so its id is m_8.
  EXPECT_EQ(state.thread("a")[3].id, "m_8");
}

TEST_F(ChatStateTest, BlankTextWritesNothing) {
  // Ideographic space (U+3000) also counts as blank. A blank send stores nothing, uses up no id
  // and does not notify.
  state.sendMessage(false, MessageKind::text, "Dara", "front", " \n\t\u3000", "");
  state.sendMessage(false, MessageKind::text, "Dara", "front", "", "");
  EXPECT_TRUE(state.thread("front").empty());
  EXPECT_EQ(state.messageCount(), 0);
  EXPECT_EQ(notified(), 0);
}

TEST_F(ChatStateTest, BusinessAnswerRecordsTheReplyDelayBeforeItsLine) {
  BusinessListing shop;
  shop.id = "b_1";
  shop.openHour = 0;
  // Opening at 0 and closing at 24 makes any hour a working hour, so the result does not depend on
  // when the test runs.
  shop.closeHour = 24;  // every hour is a working hour, whenever the test runs
  state.businesses.push_back(shop);
  // A customer's line that came through the relay 90 seconds ago.
  auto customerWrites = [&] {
    const Instant at = nowInstant() - std::chrono::seconds(90);
    // The line is chained onto the room's current head, so it fits after whatever the room already
    // holds.
    ASSERT_TRUE(state.appendTalk(talkAppend(at, "text", "Sok", state.talkHead("b_1"), "b_1", "is it fresh?", "")));
  };
  customerWrites();

  state.sendMessage(false, MessageKind::text, "Dara", "b_1", "hello?", "");  // a customer: no sample
  EXPECT_FALSE(state.replySamples.count("b_1"));
  // A business line that is not of the text kind records no sample either.
  state.sendMessage(true, MessageKind::price, "Shop", "b_1", "ask 3.00 driver", "");  // not text: no sample
  EXPECT_FALSE(state.replySamples.count("b_1"));
  customerWrites();  // a customer writes again, after the business
  state.sendMessage(true, MessageKind::text, "Shop", "b_1", "yes, today", "");
  ASSERT_EQ(state.replySamples["b_1"].size(), 1u);
  // The sample is a count of seconds measured from a customer line stamped 90 seconds earlier. The
  // upper bound leaves slack for the time the test itself takes.
  EXPECT_GE(state.replySamples["b_1"][0], 90);
  EXPECT_LT(state.replySamples["b_1"][0], 120);
  // The reply has settled the pending customer line, so a second business text adds no sample.
  state.sendMessage(true, MessageKind::text, "Shop", "b_1", "anything else?", "");  // nothing pending now
  EXPECT_EQ(state.replySamples["b_1"].size(), 1u);
  EXPECT_TRUE(state.thread("b_1").back().asBusiness);
  // Ids count the appended customer lines as well: customer m_1, "hello?" m_2, price m_3, customer
  // m_4, "yes, today" m_5, and this line m_6.
  EXPECT_EQ(state.thread("b_1").back().id, "m_6");
}

TEST_F(ChatStateTest, AppendTalkTakesOnlyTheExactNextLine) {
  std::vector<TalkLine> remote = remoteChain(4);
  EXPECT_TRUE(state.appendTalk(remote[0]));
  EXPECT_TRUE(state.appendTalk(remote[1]));
  // remote[3] has seq 4 while the head is at 2, so it is refused.
  EXPECT_FALSE(state.appendTalk(remote[3])) << "gap";
  EXPECT_FALSE(state.appendTalk(remote[1])) << "copy";

  std::vector<TalkLine> rival(remote.begin(), remote.begin() + 2);
  rival.push_back(talkAppend(nowInstant(), "text", "Other", rival, "front", "rival", ""));
  TalkLine sticker = rival.back();
  sticker.kind = "sticker";
  // The proof is resealed after the kind changes, so the proof check passes and only the kind rule
  // refuses the line.
  sticker.proof = talkProof(sticker);
  EXPECT_FALSE(state.appendTalk(sticker)) << "kind not allowed";
  TalkLine forged = remote[2];
  forged.text = "forged";
  // Changing the text without resealing breaks the proof check.
  EXPECT_FALSE(state.appendTalk(forged)) << "proof does not match";

  EXPECT_TRUE(state.appendTalk(remote[2]));
  // The rival line has the right prev, but seq 3 is already held, so it is refused.
  EXPECT_FALSE(state.appendTalk(rival[2])) << "a line 3 is stored already";
  EXPECT_TRUE(state.appendTalk(remote[3]));
  // Only the four accepted appends notified; every refused call stayed silent.
  EXPECT_EQ(notified(), 4);

  ASSERT_EQ(state.thread("front").size(), 4u);
  const ChatMessage& m = state.thread("front")[3];
  EXPECT_EQ(m.id, "m_4");
  EXPECT_EQ(m.placeId, "front");
  // The stamp is kept as received, and at is the parsed time of that stamp.
  EXPECT_EQ(m.stamp, "2026-03-05T07:04:09.045Z");
  EXPECT_EQ(m.at, *jr::parseDateTime("2026-03-05T07:04:09.045Z"));
  EXPECT_EQ(m.who, "ffff0000ffff0000");
  EXPECT_FALSE(m.asBusiness);
  EXPECT_EQ(state._chain("front"), remote);
  EXPECT_TRUE(state.talkOk("front"));

  // The own next line continues the received chain.
  state.sendMessage(false, MessageKind::text, "Dara", "front", "mine", state.who());
  // The device's own send continues the received chain at seq 5, with prev set to remote[3].proof.
  EXPECT_EQ(state.thread("front").back().seq, 5);
  EXPECT_EQ(state.thread("front").back().prev, remote[3].proof);
  EXPECT_TRUE(state.talkOk("front"));
  EXPECT_EQ(state.talkHead("front").count, 5);
  EXPECT_EQ(state.firstTalkSeq("front"), 1);
}

TEST_F(ChatStateTest, AppendTalkWithAnUnreadableStampUsesTheTimeOfArrival) {
  TalkLine line = talkAppend(Instant{}, "text", "X", std::vector<TalkLine>{}, "r", "hi", "");
  line.at = "yesterday";
  // Resealing after the stamp is replaced leaves the unreadable stamp as the only flaw.
  line.proof = talkProof(line);
  const Instant before = nowInstant();
  ASSERT_TRUE(state.appendTalk(line));
  // The line is still accepted, with at set to the time of arrival and the raw stamp text kept.
  EXPECT_GE(state.thread("r")[0].at, before);
  EXPECT_EQ(state.thread("r")[0].stamp, "yesterday");
}

TEST_F(ChatStateTest, ARoomWithoutChainLinesStartsItsRunAtAnyLine) {
  std::vector<TalkLine> remote = remoteChain(8);
  TalkLine line1WithPrev = remote[0];
  line1WithPrev.prev = remote[7].proof;
  line1WithPrev.proof = talkProof(line1WithPrev);
  // A line at seq 1 must have an empty prev. firstTalkSeq is 0 while the room holds no run.
  EXPECT_FALSE(state.appendTalk(line1WithPrev)) << "line 1 has no previous line";
  EXPECT_EQ(state.firstTalkSeq("front"), 0);

  // In an empty room the first accepted line may have any seq, and the run then starts there.
  ASSERT_TRUE(state.appendTalk(remote[5]));  // joined late: the run starts at line 6
  EXPECT_EQ(state.firstTalkSeq("front"), 6);
  // An older line cannot be appended once a run has started; prependTalk is the path for earlier
  // lines.
  EXPECT_FALSE(state.appendTalk(remote[4])) << "older than the run";
  EXPECT_FALSE(state.appendTalk(remote[7])) << "gap";
  EXPECT_TRUE(state.appendTalk(remote[6]));
  EXPECT_EQ(state.talkHead("front").count, 7);
  EXPECT_EQ(state.talkHead("front").proof, remote[6].proof);
  EXPECT_TRUE(state.talkOk("front"));

  state.sendMessage(false, MessageKind::text, "Dara", "front", "mine", "");
  EXPECT_EQ(state.thread("front").back().seq, 8);
  EXPECT_EQ(state.thread("front").back().prev, remote[6].proof);
}

TEST_F(ChatStateTest, PrependTalkTakesOnlyTheWholeRunThatEndsBeforeTheHeldLines) {
  std::vector<TalkLine> remote = remoteChain(10);
  // Indexes 6..9 hold seq 7..10, so a prepend has to end at seq 6.
  for (size_t i = 6; i < 10; ++i) ASSERT_TRUE(state.appendTalk(remote[i]));  // holds 7-10
  const int before = notified();

  using Lines = std::vector<TalkLine>;
  auto slice = [&](size_t from, size_t to) { return Lines(remote.begin() + from, remote.begin() + to); };
  Lines forged = slice(3, 6);
  forged[1].text = "forged";
  // Every proof in resealed is valid, but remote[5].prev still names the old proof of the changed
  // line, so the run no longer chains.
  Lines resealed = forged;  // its own proof fits, but the next line no longer chains to it
  resealed[1].proof = talkProof(resealed[1]);
  Lines otherRoom = slice(3, 6);
  otherRoom[0].room = "elsewhere";
  Lines rival = slice(0, 2);  // a chain of its own whose last line is a line 6
  for (int i = 2; i < 6; ++i) rival.push_back(talkAppend(nowInstant(), "text", "X", rival, "front", "rival", ""));
  struct Case { const char* what; Lines lines; };
  const std::vector<Case> refused = {
      {"nothing", {}},
      {"does not reach the held lines", slice(2, 5)},
      {"overlaps the held lines", slice(4, 7)},
      {"gap inside", {remote[3], remote[5]}},
      {"a line's proof does not match", forged},
      {"a line does not chain to the one before", resealed},
      {"a line of another room", otherRoom},
      {"a rival chain's line 6", Lines(rival.begin() + 3, rival.end())},
      {"oldest last", {remote[5], remote[4]}},
  };
  // slice(2, 5) covers seq 3..5 and stops short of 6, while slice(4, 7) covers seq 5..7 and
  // overlaps. Every case is refused without touching the held lines.
  for (const Case& c : refused) EXPECT_FALSE(state.prependTalk("front", c.lines)) << c.what;
  EXPECT_EQ(state.thread("front").size(), 4u);
  EXPECT_EQ(state.firstTalkSeq("front"), 7);
  EXPECT_EQ(notified(), before);

  ASSERT_TRUE(state.prependTalk("front", slice(3, 6)));
  // Runs can be prepended repeatedly: first seq 4..6, then seq 1..3, with one notification for
  // each.
  ASSERT_TRUE(state.prependTalk("front", slice(0, 3)));
  EXPECT_FALSE(state.prependTalk("front", slice(0, 1))) << "the run starts at line 1 already";
  EXPECT_EQ(notified(), before + 2);
  EXPECT_EQ(state._chain("front"), remote);
  EXPECT_EQ(state.firstTalkSeq("front"), 1);
  EXPECT_EQ(state.talkHead("front").count, 10);
  EXPECT_TRUE(state.talkOk("front"));
  // Prepended lines take new ids after those already given. Seq 7..10 hold m_1..m_4, seq 4..6 take
  // m_5..m_7 and seq 1..3 take m_8..m_10, so the thread stays in seq order, not id order.
  EXPECT_EQ(state.thread("front")[0].id, "m_8") << "ids keep counting";
  // A room holding nothing has no first line to prepend before.
  EXPECT_FALSE(state.prependTalk("empty", slice(0, 1))) << "nothing held to put them before";
}

TEST_F(ChatStateTest, TalkOkFollowsTheHeldHistory) {
  std::vector<TalkLine> remote = remoteChain(4);
  Json good = messagesOf(remote);
  Json edited = good;
  // The text changes while the stored proof stays the same, so the chain check fails.
  edited[2]["text"] = "edited";
  Json gap = good;
  gap.erase(1);
  Json lateStart = good;  // a run from line 2 on
  lateStart.erase(0);
  struct Case { const char* what; Json list; bool ok; };
  const std::vector<Case> cases = {
      {"intact", good, true}, {"changed in place", edited, false}, {"gap", gap, false}, {"late start", lateStart, true}};
  for (const Case& c : cases) {
    // Each apply replaces the held history with the blob's messages before talkOk is checked.
    state.apply(Json{{"messages", c.list}});
    EXPECT_EQ(state.talkOk("front"), c.ok) << c.what;
  }

  // A blob with another history replaces the rooms; the next line follows that history and ids
  // keep counting past every id given before.
  state.sendMessage(false, MessageKind::text, "Dara", "b", "elsewhere", "");
  state.apply(Json{{"messages", messagesOf(std::vector<TalkLine>(remote.begin(), remote.begin() + 2))}});
  EXPECT_TRUE(state.thread("b").empty());
  state.sendMessage(false, MessageKind::text, "Dara", "front", "next", "");
  EXPECT_EQ(state.thread("front").back().seq, 3);
  EXPECT_EQ(state.thread("front").back().prev, remote[1].proof);
  // The id counter goes past m_5 even though the new blob holds only m_1 and m_2.
  EXPECT_EQ(state.thread("front").back().id, "m_6");

  state.apply(Json{{"messages", Json::array()}});
  // An empty list clears the room, so the next send starts a new chain at seq 1 with no prev,
  // while its id still counts on to m_7.
  EXPECT_TRUE(state.thread("front").empty());
  state.sendMessage(false, MessageKind::text, "Dara", "front", "fresh", "");
  EXPECT_EQ(state.thread("front").back().seq, 1);
  EXPECT_EQ(state.thread("front").back().prev, "");
  EXPECT_EQ(state.thread("front").back().id, "m_7");
}

TEST_F(ChatStateTest, LinesWithoutProofAreOutsideTheChain) {
  ChatMessage plain;
  plain.id = "m_1";
  plain.placeId = "front";
  plain.text = "local only";
  // A message without a proof is shown in the thread but is not part of the chain.
  state.apply(Json{{"messages", Json::array({plain.toJson()})}});
  state.sendMessage(false, MessageKind::text, "Dara", "front", "chained", "");
  EXPECT_EQ(state.thread("front").size(), 2u);
  EXPECT_EQ(state._chain("front").size(), 1u);
  // The chain therefore starts at seq 1 for the sent line, which still takes the next id, m_2.
  EXPECT_EQ(state.thread("front").back().seq, 1);
  EXPECT_EQ(state.thread("front").back().id, "m_2");
  EXPECT_EQ(state.firstTalkSeq("front"), 1);
  EXPECT_TRUE(state.talkOk("front"));
}

TEST_F(ChatStateTest, WhoIsTheSessionsTagElseTheGuests) {
  EXPECT_EQ(state.who(), talkWho("guest:" + state.guestId));
  // A session whose id is empty still uses the guest tag.
  state.session = Session{"", "email", "Dara", "dara", std::nullopt};
  EXPECT_EQ(state.who(), talkWho("guest:" + state.guestId));
  state.session->id = "acct_42";
  EXPECT_EQ(state.who(), talkWho("acct_42"));
  // A tag is 16 characters long either way.
  EXPECT_EQ(state.who().size(), 16u);
}

TEST_F(ChatStateTest, ProposeFareRoundsToCentsAndKeepsTheFirstAppPrice) {
  // Zero, negative, sub-cent (0.004 rounds to 0.00), NaN and infinite amounts are ignored without
  // any notification.
  for (double bad : {0.0, -1.0, 0.004, std::nan(""), std::numeric_limits<double>::infinity()}) {
    state.proposeFare("front", FareSide::driver, 8, bad);
  }
  EXPECT_TRUE(state.fareAsks.empty());
  EXPECT_EQ(notified(), 0);

  // The amount is rounded to cents, so 7.125 becomes 7.13.
  state.proposeFare("front", FareSide::driver, 8, 7.125);
  ASSERT_TRUE(state.askFor("front"));
  EXPECT_EQ(state.askFor("front")->pending, (FareBid{7.13, FareSide::driver}));
  EXPECT_EQ(state.askFor("front")->appUsd, 8);
  EXPECT_EQ(state.askFor("front")->key, "front");
  // A later proposal replaces the pending bid and its side but keeps the first app price of 8, not
  // 99. Both bids are kept in the list.
  state.proposeFare("front", FareSide::customer, 99, 0.005);
  EXPECT_EQ(state.askFor("front")->pending, (FareBid{0.01, FareSide::customer}));
  EXPECT_EQ(state.askFor("front")->appUsd, 8);
  EXPECT_EQ(state.askFor("front")->bids.size(), 2u);
  EXPECT_EQ(notified(), 2);
}

TEST_F(ChatStateTest, AllowAndEndFare) {
  // Allowing or ending a fare for an unknown key creates nothing and does not notify.
  state.allowFare("k");
  state.endFare("k");
  EXPECT_FALSE(state.askFor("k"));
  EXPECT_EQ(notified(), 0);

  state.proposeFare("k", FareSide::driver, 8, 7.5);
  // Allowing turns the pending bid into the agreed price, and payable then returns it instead of
  // the app price.
  state.allowFare("k");
  EXPECT_EQ(state.askFor("k")->agreedUsd, 7.5);
  EXPECT_EQ(state.payable("k", 8), 7.5);
  // With nothing pending, this allow changes nothing, so the count stays at 2 (the propose and the
  // first allow).
  state.allowFare("k");  // nothing pending any more
  EXPECT_EQ(notified(), 2);

  // A new proposal after agreement leaves the label at "Agreed price" and payable at 7.5 until it
  // is allowed.
  state.proposeFare("k", FareSide::customer, 8, 6);
  EXPECT_EQ(fareLabel("en", state.askFor("k")), "Agreed price");
  EXPECT_EQ(state.payable("k", 8), 7.5);
  state.endFare("k");
  EXPECT_TRUE(state.askFor("k")->ended);
  EXPECT_FALSE(state.askFor("k")->pending);
  // After endFare, allowing changes nothing and does not notify. The four notifications come from
  // two proposes, one allow and the end.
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
  // A price line carrying the device's own tag yields an empty step, so the proposal the sender
  // applied already is not applied again.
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
  // This test stands outside the fixture, so it makes its own Qt application.
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  testing::MemoryStore prefs, secrets;
  VoraState state{prefs, secrets};
  QSignalSpy changes{&state, &VoraState::changed};

  state.setChatFace(ChatFace::name);
  state.setChatFace(ChatFace::name);
  EXPECT_FALSE(chatFaceOf("ghost"));
  EXPECT_EQ(state.chatFace, ChatFace::name);
  // Setting the same face twice notifies once. An unknown face name parses to nothing.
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
