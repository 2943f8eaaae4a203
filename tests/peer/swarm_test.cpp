// Swarm gossip: frame format, ids, the seen list, peer cards, replies and forwarding.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/chat/swarm.h"
#include "app/core/json_read.h"

namespace vora {
namespace {

// A link that records the frames sent on it.
struct Sent {
  // Each frame handed to the sink, in order.
  std::vector<std::string> frames;
  TalkSwarm::Send sink() {
    return [this](const std::string& f) { frames.push_back(f); };
  }
};

// For example `peer(3)` is {"peer3", "addr3"}.
SwarmPeer peer(int i) { return {"peer" + std::to_string(i), "addr" + std::to_string(i)}; }

// The fields go in the order topic, id, kind, text, from, name, who, peers; the result is a "text"
// message named "Dara" from "other".
std::string chatFrame(const std::string& id, const std::string& from = "other", const std::string& topic = "front") {
  return SwarmMessage{topic, id, "text", "hi", from, "Dara", "abcd", {}}.encode();
}

TEST(SwarmFrame, EncodeKeepsKeyOrderAndLeavesOutEmptyFields) {
  SwarmMessage m{"front", "", "hello", "joined", "me", "", "", {}};
  // The key order differs from the field order (id comes after from), and an empty id, name, who
  // or peer list leaves its key out.
  EXPECT_EQ(m.encode(), R"({"topic":"front","kind":"hello","text":"joined","from":"me"})");
  m.id = "0123";
  m.name = "Sok";
  m.who = "w";
  m.peers = {{"p1", "a1"}};
  EXPECT_EQ(m.encode(),
            R"({"topic":"front","kind":"hello","text":"joined","from":"me","id":"0123","name":"Sok","who":"w","peers":[{"id":"p1","addr":"a1"}]})");
}

TEST(SwarmFrame, DecodeIsTolerant) {
  // Text that is not JSON, and JSON that is not an object, both decode to nothing.
  EXPECT_FALSE(SwarmMessage::decode("not json"));
  EXPECT_FALSE(SwarmMessage::decode("[1,2]"));
  EXPECT_FALSE(SwarmMessage::decode("\"text\""));

  // Scalars that are not strings become text (5 gives "5", true gives "true") and null gives an
  // empty id; a peer entry that is not an object is skipped, and one without addr gets an empty
  // address.
  auto m = SwarmMessage::decode(
      R"({"topic":"front","id":null,"kind":"text","text":5,"from":true,"peers":[{"id":"a","addr":"b"},7,{"id":1}]})");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->topic, "front");
  EXPECT_EQ(m->id, "");
  EXPECT_EQ(m->text, "5");
  EXPECT_EQ(m->from, "true");
  EXPECT_EQ(m->name, "");
  ASSERT_EQ(m->peers.size(), 2u);
  EXPECT_EQ(m->peers[0], (SwarmPeer{"a", "b"}));
  EXPECT_EQ(m->peers[1], (SwarmPeer{"1", ""}));

  // A `peers` value that is not an array gives an empty list, but the message itself still
  // decodes.
  auto noPeers = SwarmMessage::decode(R"({"topic":"x","peers":{"id":"a"}})");
  ASSERT_TRUE(noPeers);
  EXPECT_TRUE(noPeers->peers.empty());

  SwarmMessage full{"r", "00ff", "price", "ask 3", "me", "Sok", "w", {{"p", "a"}}};
  // A message with every field set comes back equal after encode and decode.
  EXPECT_EQ(SwarmMessage::decode(full.encode()), full);
}

TEST(SwarmBroadcast, SendsOneFrameOnEveryLinkInOrder) {
  TalkSwarm swarm("me", "front");
  std::vector<std::string> order;
  swarm.link("mesh", [&](const std::string& f) { order.push_back("mesh:" + f); });
  swarm.link("relay", [&](const std::string& f) { order.push_back("relay:" + f); });

  // Whitespace runs in the text and the name are collapsed to one space and trimmed, and who is
  // cut to 16 units; the name and who are also kept on the swarm.
  auto m = swarm.broadcast("text", "  Sok   Dara ", " hello \n  world ", "whowhowhowhowhowhoXX");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->text, "hello world");
  EXPECT_EQ(m->name, "Sok Dara");
  EXPECT_EQ(m->who, "whowhowhowhowhow");  // 16 units
  EXPECT_EQ(m->from, "me");
  EXPECT_EQ(m->topic, "front");
  EXPECT_EQ(swarm.name, "Sok Dara");
  EXPECT_EQ(swarm.who, "whowhowhowhowhow");
  // The id is 32 lowercase hex characters.
  ASSERT_EQ(m->id.size(), 32u);
  EXPECT_EQ(m->id.find_first_not_of("0123456789abcdef"), std::string::npos);

  // Each link gets exactly the same encoded frame once, in the order the links were added.
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(order[0], "mesh:" + m->encode());
  EXPECT_EQ(order[1], "relay:" + m->encode());

  // The same text again gets another id (the counter moves on).
  auto again = swarm.broadcast("text", "Sok", "hello world", "w");
  ASSERT_TRUE(again);
  EXPECT_NE(again->id, m->id);
}

TEST(SwarmBroadcast, SendsNothingForBlankTextOrOtherKinds) {
  TalkSwarm swarm("me", "front");
  Sent sent;
  swarm.link("mesh", sent.sink());
  // Only text, voice, video and price are broadcast; every other kind, and text that is blank
  // after trimming, is refused before anything is sent or stored.
  for (const char* kind : {"hello", "peers", "sticker", ""}) {
    EXPECT_FALSE(swarm.broadcast(kind, "Sok", "hi", "w")) << kind;
  }
  EXPECT_FALSE(swarm.broadcast("text", "Sok", " \n\t ", "w"));
  EXPECT_TRUE(sent.frames.empty());
  EXPECT_EQ(swarm.name, "");  // untouched by refused broadcasts

  // An empty name and an empty who do not stop a broadcast.
  for (const char* kind : {"text", "voice", "video", "price"}) EXPECT_TRUE(swarm.broadcast(kind, "", "x", "")) << kind;
  EXPECT_EQ(sent.frames.size(), 4u);
}

TEST(SwarmBroadcast, LongTextIsCutTo280Units) {
  TalkSwarm swarm("me", "front");
  // ASCII input, so units and bytes agree: 300 letters of text become 280, and a 30-letter name
  // becomes 24.
  auto m = swarm.broadcast("text", std::string(30, 'n'), std::string(300, 'a'), "");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->text.size(), 280u);
  EXPECT_EQ(m->name.size(), 24u);
}

// A new chat frame is forwarded to every link except the one it arrived on.
TEST(SwarmReceive, ChatFrameIsShownOnceAndForwardedOnceToTheOtherLinks) {
  TalkSwarm swarm("me", "front");
  Sent mesh, relay, extra;
  swarm.link("mesh", mesh.sink());
  swarm.link("relay", relay.sink());
  swarm.link("extra", extra.sink());

  const std::string frame = chatFrame("id-1");
  auto first = swarm.receive("relay", frame);
  ASSERT_TRUE(first.message);
  EXPECT_EQ(first.message->text, "hi");
  EXPECT_EQ(first.message->name, "Dara");
  EXPECT_TRUE(first.peers.empty());
  EXPECT_EQ(mesh.frames, std::vector<std::string>{frame});
  EXPECT_EQ(extra.frames, std::vector<std::string>{frame});
  EXPECT_TRUE(relay.frames.empty());

  // The copy from the other link is dropped and not forwarded again.
  auto second = swarm.receive("mesh", frame);
  EXPECT_FALSE(second.message);
  EXPECT_EQ(mesh.frames.size(), 1u);
  EXPECT_EQ(extra.frames.size(), 1u);
  EXPECT_TRUE(relay.frames.empty());
}

TEST(SwarmReceive, ForwardsTheFrameTextExactlyAsReceived) {
  TalkSwarm swarm("me", "front");
  Sent mesh;
  swarm.link("mesh", mesh.sink());
  // The raw text is passed on unchanged, including the unknown key and the key order, rather than
  // a fresh encoding.
  const std::string frame = R"({"extra":1,"from":"x","topic":"front","kind":"voice","text":"open","id":"a1"})";
  ASSERT_TRUE(swarm.receive("relay", frame).message);
  EXPECT_EQ(mesh.frames, std::vector<std::string>{frame});
}

TEST(SwarmReceive, DropsWhatIsNotANewChatMessageOfTheRoom) {
  struct Case {
    const char* what;
    std::string frame;
  };
  // Each case must give no message, no peers and no forwarded frame: not JSON, another topic, an
  // empty id, `from` equal to the swarm's own id, empty text, a kind that is not chat, and a hello
  // without a topic.
  const std::vector<Case> cases = {
      {"not json", "hello"},
      {"another room", chatFrame("x1", "other", "shop_1")},
      {"no id", chatFrame("")},
      {"own id", chatFrame("x2", "me")},
      {"empty text", SwarmMessage{"front", "x3", "text", "", "o", "", "", {}}.encode()},
      {"not chat", SwarmMessage{"front", "x4", "sticker", "hi", "o", "", "", {}}.encode()},
      {"greeting line", R"({"kind":"hello","text":"joined"})"},
  };
  // A fresh swarm per case, so no seen id carries over from one case to the next.
  for (const Case& c : cases) {
    TalkSwarm swarm("me", "front");
    Sent mesh;
    swarm.link("mesh", mesh.sink());
    SwarmEffect e = swarm.receive("relay", c.frame);
    EXPECT_FALSE(e.message) << c.what;
    EXPECT_TRUE(e.peers.empty()) << c.what;
    EXPECT_TRUE(mesh.frames.empty()) << c.what;
  }
}

TEST(SwarmReceive, OwnBroadcastEchoedBackIsDropped) {
  TalkSwarm swarm("me", "front");
  Sent relay;
  swarm.link("relay", relay.sink());
  auto m = swarm.broadcast("text", "Sok", "hi", "w");
  ASSERT_TRUE(m);
  // The broadcast put its own id on the seen list, so the echo is dropped.
  EXPECT_FALSE(swarm.receive("relay", relay.frames.at(0)).message);

  // Even from another swarm id, the seen id alone drops it.
  SwarmMessage copy = *m;
  copy.from = "someone";
  EXPECT_FALSE(swarm.receive("relay", copy.encode()).message);
}

TEST(SwarmSeen, KeepsTheLast500Ids) {
  TalkSwarm swarm("me", "front");
  // An empty id is never remembered.
  EXPECT_FALSE(swarm.remember(""));
  // 501 distinct ids against a limit of 500 push out the oldest, id0.
  for (int i = 0; i < 501; ++i) ASSERT_TRUE(swarm.receive("relay", chatFrame("id" + std::to_string(i))).message);
  EXPECT_EQ(swarm.seenCount(), 500u);
  // The oldest was forgotten and is taken again; the newest is still known.
  EXPECT_TRUE(swarm.receive("relay", chatFrame("id0")).message);
  EXPECT_FALSE(swarm.receive("relay", chatFrame("id500")).message);
}

// Two peers are already known, and the hello lists 40 more; the map holds at most 32, so only the
// first 30 listed, peer0 to peer29, are merged and reported, and the hello itself shows no
// message.
TEST(SwarmPeers, HelloMergesAtMost32NewPeersAndReportsThem) {
  TalkSwarm swarm("me", "front");
  swarm.merge({peer(100), peer(101)});
  SwarmMessage hello{"front", "", "hello", "joined", "other", "", "", {}};
  for (int i = 0; i < 40; ++i) hello.peers.push_back(peer(i));
  SwarmEffect e = swarm.receive("relay", hello.encode());
  EXPECT_FALSE(e.message);
  ASSERT_EQ(e.peers.size(), 30u);
  EXPECT_EQ(e.peers.front(), peer(0));
  EXPECT_EQ(e.peers.back(), peer(29));
  EXPECT_EQ(swarm.peers().size(), 32u);
  // A full map takes nobody new.
  EXPECT_TRUE(swarm.merge({peer(200)}).empty());
}

// Refused, in order: an empty id, an empty address, the swarm's own id, an id of 81 units and an
// address of 4001 units.
TEST(SwarmPeers, AcceptanceLimits) {
  TalkSwarm swarm("me", "front");
  const std::vector<SwarmPeer> refused = {
      {"", "a"},
      {"p", ""},
      {"me", "a"},
      {std::string(81, 'i'), "a"},
      {"p", std::string(4001, 'a')},
  };
  for (const SwarmPeer& p : refused) EXPECT_FALSE(_peerOk(p, "me")) << p.id.size() << " " << p.addr.size();
  EXPECT_TRUE(swarm.merge(refused).empty());

  // Limits are in UTF-16 units: 80 Khmer letters (3 UTF-8 bytes each) still pass.
  std::string khmer80;
  for (int i = 0; i < 80; ++i) khmer80 += "\u1780";
  const std::vector<SwarmPeer> taken = {{std::string(80, 'i'), "a"}, {"p", std::string(4000, 'a')}, {khmer80, "a"}};
  // `merge` returns the peers it newly added, in the order given.
  EXPECT_EQ(swarm.merge(taken), taken);
  // Already known: not new again.
  EXPECT_TRUE(swarm.merge(taken).empty());
}

// Twelve peers are merged one at a time (peer0 to peer11); the hello lists peer0, peer1 and
// peer50, so only peer50 is new.
TEST(SwarmPeers, ReplyGoesOnlyToTheArrivalLinkWithUnlistedPeers) {
  TalkSwarm swarm("me", "front");
  Sent mesh, relay;
  swarm.link("mesh", mesh.sink());
  swarm.link("relay", relay.sink());
  swarm.name = "Sok";
  for (int i = 0; i < 12; ++i) swarm.merge({peer(i)});

  SwarmMessage hello{"front", "", "hello", "joined", "other", "", "", {peer(0), peer(1), peer(50)}};
  SwarmEffect e = swarm.receive("relay", hello.encode());
  EXPECT_EQ(e.peers, std::vector<SwarmPeer>{peer(50)});
  EXPECT_TRUE(mesh.frames.empty());
  ASSERT_EQ(relay.frames.size(), 1u);
  // The reply goes back only on the relay link it came from: kind and text "peers", the swarm's
  // own id and name, and no message id.
  auto reply = SwarmMessage::decode(relay.frames[0]);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->kind, "peers");
  EXPECT_EQ(reply->text, "peers");
  EXPECT_EQ(reply->from, "me");
  EXPECT_EQ(reply->name, "Sok");
  EXPECT_EQ(reply->id, "");
  // It lists known peers the hello did not name, in merge order and capped at eight: peer2 to
  // peer9, with peer10, peer11 and peer50 left out.
  const std::vector<SwarmPeer> expected = {peer(2), peer(3), peer(4), peer(5), peer(6), peer(7), peer(8), peer(9)};
  EXPECT_EQ(reply->peers, expected);
}

TEST(SwarmPeers, NoReplyWithoutOtherPeersOrWithoutTheLink) {
  TalkSwarm lonely("me", "front");
  Sent relay;
  lonely.link("relay", relay.sink());
  SwarmMessage hello{"front", "", "hello", "joined", "other", "", "", {peer(1)}};
  lonely.receive("relay", hello.encode());
  // No reply, because the only peer the swarm knows is the one the hello listed.
  EXPECT_TRUE(relay.frames.empty());  // its only peer is the one the hello listed

  TalkSwarm noLink("me", "front");
  Sent mesh;
  noLink.link("mesh", mesh.sink());
  noLink.merge({peer(7)});
  // The hello arrives on "relay", which this swarm never linked; the reply is not sent on mesh in
  // its place.
  noLink.receive("relay", hello.encode());
  EXPECT_TRUE(mesh.frames.empty());
}

TEST(SwarmPeers, HelloCarriesTheFirstEightPeers) {
  TalkSwarm swarm("me", "shop_1");
  swarm.name = "Dara";
  swarm.who = "w1";
  // With no known peers the hello leaves the peers key out entirely.
  EXPECT_EQ(swarm.hello(), R"({"topic":"shop_1","kind":"hello","text":"joined","from":"me","name":"Dara","who":"w1"})");
  for (int i = 0; i < 10; ++i) swarm.merge({peer(i)});
  auto hello = SwarmMessage::decode(swarm.hello());
  ASSERT_TRUE(hello);
  // Of ten known peers only the first eight, in merge order, ride along.
  ASSERT_EQ(hello->peers.size(), 8u);
  EXPECT_EQ(hello->peers[7], peer(7));
}

TEST(SwarmPeers, HelloForAnotherRoomIsIgnored) {
  TalkSwarm swarm("me", "front");
  SwarmMessage hello{"shop_1", "", "hello", "joined", "other", "", "", {peer(1)}};
  // A hello whose topic differs from the swarm's merges no one and reports no one.
  EXPECT_TRUE(swarm.receive("relay", hello.encode()).peers.empty());
  EXPECT_TRUE(swarm.peers().empty());
}

TEST(SwarmLinks, ReplacingKeepsThePlaceAndEmptyNamesAreIgnored) {
  TalkSwarm swarm("me", "front");
  EXPECT_FALSE(swarm.hasLinks());
  // A link with an empty name is not kept, so this sink must never be called.
  swarm.link("", [](const std::string&) { FAIL() << "an unnamed link must not be kept"; });
  EXPECT_FALSE(swarm.hasLinks());
  std::vector<std::string> order;
  swarm.link("mesh", [&](const std::string&) { order.push_back("old mesh"); });
  swarm.link("relay", [&](const std::string&) { order.push_back("relay"); });
  // Re-linking "mesh" replaces its sender but keeps its first place, so the broadcast reaches
  // "mesh" and then "relay", and the old mesh sender is never called.
  swarm.link("mesh", [&](const std::string&) { order.push_back("mesh"); });
  EXPECT_TRUE(swarm.hasLinks());
  swarm.broadcast("text", "", "x", "");
  EXPECT_EQ(order, (std::vector<std::string>{"mesh", "relay"}));
}

}  // namespace
}  // namespace vora
