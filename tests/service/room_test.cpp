// The room relay over real WebSockets: chains, fan-out, people nearby, limits and shutdown.
#include <thread>

#include "app/chat/talk_chain.h"
#include "tests/service/service_fixture.h"

namespace vora::test {
namespace {

class RoomRelay : public ServiceFixture {
 protected:
  // Joins and returns the welcome frame.
  Json join(WsClient& ws, const Json& frame) {
    EXPECT_TRUE(ws.connect(service().port())) << ws.lastError().message();
    ws.sendJson(frame);
    auto welcome = ws.readType("welcome");
    EXPECT_TRUE(welcome.has_value()) << frame.dump();
    return welcome.value_or(Json());
  }
  static Json guestJoin(const std::string& room, const std::string& guest, double lat, double lng,
                        double radius = 10, const std::string& face = "anon",
                        const std::string& name = "Guest") {
    return {{"type", "join"}, {"room", room}, {"name", name}, {"guest", guest}, {"lat", lat},
            {"lng", lng}, {"radius", radius}, {"face", face}};
  }
  static std::vector<TalkLine> lines(const Json& log) {
    std::vector<TalkLine> out;
    for (const auto& l : log)
      if (auto t = TalkLine::fromJson(l)) out.push_back(*t);
    return out;
  }
};

TEST_F(RoomRelay, SaysBecomeOneCheckedChainForEveryMember) {
  auto user = registerEmail("sokha@example.com", "Sokha");
  WsClient a, b;
  Json wa = join(a, guestJoin("front", "guest-aaaa1111", 11.5564, 104.9282));
  EXPECT_EQ(wa["log"], Json::array());
  join(b, {{"type", "join"}, {"room", "front"}, {"name", "whatever"}, {"token", user.token},
                     {"lat", 11.56}, {"lng", 104.93}, {"radius", 10}, {"face", "name"}});

  a.sendJson({{"type", "say"}, {"kind", "text"}, {"text", "  hello\n\n there "}, {"id", "s-1"}});
  for (WsClient* ws : {&a, &b}) {
    auto e = ws->readType("entry");
    ASSERT_TRUE(e) << "entry missing";
    EXPECT_EQ((*e)["id"], "s-1");
    auto line = TalkLine::fromJson((*e)["entry"]);
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->checksOut());
    EXPECT_EQ(line->seq, 1);
    EXPECT_EQ(line->text, "hello there");
    EXPECT_EQ(line->who, talkWho("guest:guest-aaaa1111"));
    EXPECT_EQ(line->name, "Guest");
  }
  b.sendJson({{"type", "say"}, {"kind", "sticker"}, {"text", "hi"}, {"id", "s-2"}});
  auto e2 = a.readType("entry");
  ASSERT_TRUE(e2);
  auto line2 = TalkLine::fromJson((*e2)["entry"]);
  ASSERT_TRUE(line2);
  EXPECT_EQ(line2->seq, 2);
  EXPECT_EQ(line2->kind, "text");
  EXPECT_EQ(line2->who, talkWho(user.id));  // the account's tag, not a guest's
  EXPECT_EQ(line2->name, "Sokha");          // the account's name, not the join's

  // A later member gets the whole chain, and it checks; it also survives a restart.
  WsClient c;
  auto log = lines(join(c, guestJoin("front", "guest-cccc3333", 11.5, 104.9))["log"]);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_TRUE(talkChecks(log));
  a.close();
  b.close();
  c.close();
  service().stop();
  ASSERT_TRUE(service().start());
  WsClient d;
  auto after = lines(join(d, guestJoin("front", "guest-dddd4444", 11.5, 104.9))["log"]);
  EXPECT_EQ(after, log);
  // Other rooms have their own chains.
  WsClient e;
  EXPECT_EQ(join(e, guestJoin("shop:1", "guest-eeee5555", 11.5, 104.9))["log"], Json::array());
}

TEST_F(RoomRelay, ConcurrentSaysMakeOneContiguousChain) {
  constexpr int kMembers = 4, kSays = 25;
  std::vector<std::unique_ptr<WsClient>> members;
  for (int i = 0; i < kMembers; ++i) {
    members.push_back(std::make_unique<WsClient>());
    join(*members.back(), guestJoin("busy", "guest-busy000" + std::to_string(i), 11.5, 104.9));
  }
  std::vector<std::thread> senders;
  for (int i = 0; i < kMembers; ++i)
    senders.emplace_back([&, i] {
      for (int k = 0; k < kSays; ++k)
        members[i]->sendJson({{"type", "say"}, {"kind", "text"},
                              {"text", "m" + std::to_string(i) + "-" + std::to_string(k)},
                              {"id", std::to_string(i) + "/" + std::to_string(k)}});
    });
  for (auto& t : senders) t.join();
  // Every member sees every entry, in chain order.
  for (auto& m : members) {
    std::vector<TalkLine> seen;
    while (seen.size() < kMembers * kSays) {
      auto e = m->readType("entry");
      ASSERT_TRUE(e) << "only " << seen.size() << " entries";
      seen.push_back(*TalkLine::fromJson((*e)["entry"]));
    }
    EXPECT_TRUE(talkChecks(seen));
  }
  WsClient late;
  auto log = lines(join(late, guestJoin("busy", "guest-late0000", 11.5, 104.9))["log"]);
  EXPECT_EQ(log.size(), static_cast<size_t>(kMembers * kSays));
  EXPECT_TRUE(talkChecks(log));
}

TEST_F(RoomRelay, PeopleNearbyPeersAndSwarmFrames) {
  WsClient pp, near, far, hidden;
  join(pp, guestJoin("front", "guest-pp000000", 11.5564, 104.9282, 10, "anon"));
  join(near, guestJoin("front", "guest-near0000", 11.58, 104.93, 10, "name", "Dara"));
  join(far, guestJoin("front", "guest-far00000", 13.3633, 103.8564, 101, "anon"));
  Json w = join(hidden, guestJoin("front", "guest-hide0000", 11.5564, 104.9282, 101, "hide"));

  // The hidden member (radius everywhere) sees the three others with whole-km distances.
  ASSERT_EQ(w["people"].size(), 3u);
  bool sawFar = false, sawDara = false;
  for (const auto& p : w["people"]) {
    if (p["who"] == talkWho("guest:guest-far00000")) {
      sawFar = true;
      EXPECT_NEAR(p["km"].get<double>(), 232, 3);
      EXPECT_EQ(p["name"], "");
    }
    if (p["who"] == talkWho("guest:guest-near0000")) {
      sawDara = true;
      EXPECT_EQ(p["name"], "Dara");
      EXPECT_EQ(p["km"], 3);
    }
  }
  EXPECT_TRUE(sawFar && sawDara);
  EXPECT_EQ(w["names"], Json::array({"Dara"}));

  // The Phnom Penh member's radius of 10 km leaves out Siem Reap and the hidden member.
  pp.sendJson({{"type", "place"}, {"lat", 11.5564}, {"lng", 104.9282}, {"radius", 10}, {"face", "anon"}});
  auto presence = pp.readType("presence");
  ASSERT_TRUE(presence);
  ASSERT_EQ((*presence)["people"].size(), 1u);
  EXPECT_EQ((*presence)["people"][0]["who"], talkWho("guest:guest-near0000"));

  // A peer card reaches the others as a peer.
  const std::string endpoint(52, 'b');
  near.sendJson({{"type", "addr"}, {"endpoint", endpoint}, {"addr", "QUJD"}});
  std::optional<Json> withPeer;
  for (int i = 0; i < 10 && !withPeer; ++i) {
    auto p = far.readType("presence");
    ASSERT_TRUE(p);
    if (!(*p)["peers"].empty()) withPeer = p;
  }
  ASSERT_TRUE(withPeer);
  EXPECT_EQ((*withPeer)["peers"], Json::array({{{"endpoint", endpoint}, {"addr", "QUJD"}, {"name", "Dara"}}}));
  // ...and never back to its owner.
  for (auto p = near.readType("presence", std::chrono::milliseconds(300)); p;
       p = near.readType("presence", std::chrono::milliseconds(300)))
    EXPECT_TRUE((*p)["peers"].empty()) << p->dump();

  // Swarm frames go to every other member, not back to the sender.
  far.sendJson({{"type", "swarm"}, {"frame", "{\"v\":1}"}});
  for (WsClient* ws : {&pp, &near, &hidden}) {
    auto s = ws->readType("swarm");
    ASSERT_TRUE(s);
    EXPECT_EQ((*s)["frame"], "{\"v\":1}");
  }
  EXPECT_FALSE(far.readType("swarm", std::chrono::milliseconds(300)));

  // Leaving is presence too.
  hidden.close();
  auto left = near.readType("presence");
  ASSERT_TRUE(left);
}

TEST_F(RoomRelay, LimitsBadJoinsAndShutdown) {
  // A frame over 64 KiB ends the connection with "message too big".
  WsClient big;
  join(big, guestJoin("front", "guest-big00000", 11.5, 104.9));
  big.send(std::string(70 * 1024, 'x'));
  EXPECT_FALSE(big.read(std::chrono::seconds(5)));
  EXPECT_TRUE(big.closed());
  EXPECT_EQ(big.closeCode(), 1009u);

  // A join with a token that is not a session is refused.
  WsClient bad;
  ASSERT_TRUE(bad.connect(service().port()));
  bad.sendJson({{"type", "join"}, {"room", "front"}, {"token", "forged"}, {"lat", 1}, {"lng", 1}});
  auto err = bad.readType("error");
  ASSERT_TRUE(err);
  EXPECT_EQ((*err)["error"], "unauthorized");
  EXPECT_FALSE(bad.read(std::chrono::seconds(5)));
  EXPECT_EQ(bad.closeCode(), 1008u);

  // Garbage and unknown frames are ignored; the member stays.
  WsClient member;
  join(member, guestJoin("front", "guest-mem00000", 11.5, 104.9));
  member.send("not json");
  member.sendJson({{"type", "dance"}});
  member.sendJson({{"type", "say"}, {"kind", "text"}, {"text", "still here"}, {"id", "x"}});
  EXPECT_TRUE(member.readType("entry"));

  // A flood of frames from one member is cut off.
  WsClient flood;
  join(flood, guestJoin("front", "guest-flood000", 11.5, 104.9));
  for (int i = 0; i < 1000; ++i) flood.sendJson({{"type", "swarm"}, {"frame", "x"}});
  while (flood.read(std::chrono::seconds(5))) {
  }
  EXPECT_EQ(flood.closeCode(), 1008u);
  expectHealthy();

  // Stopping the service closes rooms with "going away".
  service().stop();
  while (member.read(std::chrono::seconds(5))) {
  }
  EXPECT_TRUE(member.closed());
  EXPECT_EQ(member.closeCode(), 1001u);
}

}  // namespace
}  // namespace vora::test
