// The room relay over real WebSockets: chains, fan-out, people nearby, limits, paged history
// and shutdown.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/chat/talk_chain.h"
#include "service/store/store.h"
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
  static Json say(const std::string& text, const std::string& id = "") {
    return {{"type", "say"}, {"kind", "text"}, {"text", text}, {"id", id.empty() ? text : id}};
  }
  // The next message, as JSON (null once the connection ended or nothing came in time).
  static Json next(WsClient& ws, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    auto m = ws.read(timeout);
    return m ? jr::parse(*m).value_or(Json()) : Json();
  }
  // Restarts the service, on a fresh database, with the settings file `config`.
  void restartWith(const Json& config, ServiceProcess::Options o = {}) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("vora-room-settings-" + std::to_string(getpid()) + ".json");
    std::ofstream(path) << config.dump();
    service().stop();
    o.configFile = path.string();
    startService(o);
    std::filesystem::remove(path);
  }
  // Stores `count` lines in `room` straight into the service's database, made by the talk rules
  // as the service makes them, in one transaction; returns them.
  std::vector<TalkLine> fillRoom(const std::string& room, int count) {
    auto store = onPostgres() ? service::openPostgresStore(databaseUrl(), 1)
                              : service::openSqliteStore(service().dataDir() + "/vora.db");
    std::vector<TalkLine> made;
    std::vector<service::RoomLine> rows;
    TalkHead head;
    const Instant start = nowInstant();
    for (int i = 1; i <= count; ++i) {
      made.push_back(talkAppend(start + std::chrono::seconds(i), "text", "Guest", head, room,
                                "line " + std::to_string(i), talkWho("guest:filler")));
      head.advance(made.back());
      rows.push_back({made.back().seq, made.back().toJson().dump(), ""});
    }
    store->importRoomLines(room, rows);
    return made;
  }
  // Asks for a page of history and reads the answer, skipping other frames.
  static Json page(WsClient& ws, const char* side, int64_t at) {
    ws.sendJson({{"type", "history"}, {side, at}});
    return ws.readType("history").value_or(Json());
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

// Four say at once in a crowded room (its entries leave from more than one thread).
TEST_F(RoomRelay, ConcurrentSaysMakeOneContiguousChain) {
  constexpr int kMembers = 90, kSayers = 4, kSays = 25;
  std::vector<std::unique_ptr<WsClient>> members;
  for (int i = 0; i < kMembers; ++i) {
    members.push_back(std::make_unique<WsClient>());
    char guest[32];
    std::snprintf(guest, sizeof guest, "guest-busy%04d", i);
    join(*members.back(), guestJoin("busy", guest, 11.5, 104.9));
  }
  std::vector<std::thread> senders;
  for (int i = 0; i < kSayers; ++i)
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
    while (seen.size() < kSayers * kSays) {
      auto e = m->readType("entry");
      ASSERT_TRUE(e) << "only " << seen.size() << " entries";
      seen.push_back(*TalkLine::fromJson((*e)["entry"]));
    }
    EXPECT_TRUE(talkChecks(seen));
  }
  WsClient late;
  auto log = lines(join(late, guestJoin("busy", "guest-late0000", 11.5, 104.9))["log"]);
  EXPECT_EQ(log.size(), static_cast<size_t>(kSayers * kSays));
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

  // Leaving is presence too, to those who saw the member.
  pp.close();
  auto left = near.readType("presence");
  ASSERT_TRUE(left);
  EXPECT_TRUE((*left)["people"].empty()) << left->dump();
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

TEST_F(RoomRelay, ALineIsNamedOnlyWhereTheMemberShowsTheirName) {
  auto user = registerEmail("dara@example.com", "Dara");
  struct Case {
    const char* room;
    const char* face;
    const char* name;
  } cases[] = {{"front", "anon", "Guest"}, {"front", "name", "Dara"}, {"shop:7", "anon", "Dara"}};
  for (const auto& c : cases) {
    WsClient ws;
    join(ws, {{"type", "join"}, {"room", c.room}, {"name", "x"}, {"token", user.token},
              {"lat", 11.5}, {"lng", 104.9}, {"radius", 10}, {"face", c.face}});
    ws.sendJson(say(std::string("from ") + c.face));
    auto e = ws.readType("entry");
    ASSERT_TRUE(e) << c.room << " " << c.face;
    EXPECT_EQ((*e)["entry"]["name"], c.name) << c.room << " " << c.face;
  }
}

// An object of `n` extra keys after `head`'s members (short keys: 100,000 of them fit in 1 MB).
std::string withKeys(std::string head, size_t n) {
  head.pop_back();
  for (size_t i = 0; i < n; ++i) {
    std::string key;
    for (size_t k = i; key.empty() || k > 0; k /= 36) key += "0123456789abcdefghijklmnopqrstuvwxyz"[k % 36];
    head += ",\"_" + key + "\":0";
  }
  return head + "}";
}

TEST_F(RoomRelay, ObjectsOfManyKeysAreRefusedUnreadAndHarmNobody) {
  WsClient a, b;
  join(a, guestJoin("keys", "guest-keys0001", 11.5, 104.9));
  join(b, guestJoin("keys", "guest-keys0002", 11.5, 104.9));
  // A frame just under the size limit with thousands of keys is not a frame.
  a.send(withKeys(say("many keys").dump(), 6000));
  a.sendJson(say("plain"));
  auto e = b.readType("entry");
  ASSERT_TRUE(e);
  EXPECT_EQ((*e)["entry"]["text"], "plain");
  // A 1 MB body of 100,000 keys is refused as JSON, on every route that reads one.
  const std::string body = withKeys(R"({"email":"a@example.com","password":"correct horse"})", 100'000);
  for (const char* path : {"/v1/auth/email/login", "/v1/auth/key/challenge", "/v1/route"}) {
    HttpClient c(service().port());
    auto r = c.postRaw(path, body);
    EXPECT_EQ(r.status, 400u) << path;
    EXPECT_EQ(r.error(), "json_invalid") << path;
  }
  b.sendJson(say("still talking"));
  EXPECT_TRUE(a.readType("entry"));
  expectHealthy();
}

TEST_F(RoomRelay, MemberBudgetsRefuseWithAnErrorFrame) {
  restartWith({{"rooms", {{"sayRate", 0.001}, {"sayBurst", 3}, {"placeRate", 0.001}, {"placeBurst", 2},
                           {"lineRate", 0.001}, {"lineBurst", 5}, {"swarmRate", 0.001}, {"swarmBurst", 4}}}});
  WsClient a, b;
  join(a, guestJoin("budget", "guest-budget01", 11.5, 104.9));
  join(b, guestJoin("budget", "guest-budget02", 11.5, 104.9));

  // Swarm frames past the budget reach nobody; the sender hears why.
  for (int i = 0; i < 20; ++i) a.sendJson({{"type", "swarm"}, {"frame", "f" + std::to_string(i)}});
  a.sendJson(say("a1"));
  int swarms = 0;
  for (Json m = next(b); m.is_object(); m = next(b)) {
    if (m["type"] == "entry") break;
    if (m["type"] == "swarm") ++swarms;
  }
  EXPECT_EQ(swarms, 4);
  int refusals = 0;
  for (Json m = next(a); m.is_object() && m["type"] != "entry"; m = next(a))
    refusals += m == Json{{"type", "error"}, {"error", "rate_limited"}};
  EXPECT_EQ(refusals, 16);

  // Says: 3 each; and the room takes 5 lines in all.
  a.sendJson(say("a2"));
  a.sendJson(say("a3"));
  a.sendJson(say("a4"));  // a's fourth
  // A refused say names itself, so its sender can tell which line was not taken.
  EXPECT_EQ(a.readType("error"), (Json{{"type", "error"}, {"error", "rate_limited"}, {"id", "a4"}}));
  b.sendJson(say("b1"));
  b.sendJson(say("b2"));
  b.sendJson(say("b3"));  // the room's sixth line
  EXPECT_EQ(b.readType("error"), (Json{{"type", "error"}, {"error", "room_busy"}, {"id", "b3"}}));
  WsClient late;
  auto log = lines(join(late, guestJoin("budget", "guest-budget03", 11.5, 104.9))["log"]);
  ASSERT_EQ(log.size(), 5u);
  EXPECT_TRUE(talkChecks(log));

  // Place changes: 2, then refused.
  for (int i = 0; i < 3; ++i)
    late.sendJson({{"type", "place"}, {"lat", 11.5}, {"lng", 104.9}, {"radius", 10}, {"face", "anon"}});
  EXPECT_EQ(late.readType("error"), (Json{{"type", "error"}, {"error", "rate_limited"}}));
}

TEST_F(RoomRelay, PresenceIsCoalescedAndListsAndRoomsAreCapped) {
  restartWith({{"rooms", {{"presenceMs", 2000}, {"addrRate", 100}, {"addrBurst", 100}, {"maxMembers", 4},
                           {"peersListed", 2}}}});
  WsClient a;
  join(a, guestJoin("caps", "guest-caps0000", 11.5, 104.9));
  std::vector<std::unique_ptr<WsClient>> others;
  for (int i = 1; i < 4; ++i) {
    others.push_back(std::make_unique<WsClient>());
    join(*others.back(), guestJoin("caps", "guest-caps000" + std::to_string(i), 11.5, 104.9));
  }
  // Ten address changes in a row reach the others as one update with the last address.
  const std::string endpoint(52, 'c');
  for (int i = 0; i < 10; ++i)
    others[0]->sendJson({{"type", "addr"}, {"endpoint", endpoint}, {"addr", "addr-" + std::to_string(i)}});
  int presences = 0;
  Json withPeer;
  for (Json m = next(a); m.is_object(); m = next(a)) {
    if (m["type"] != "presence") continue;
    ++presences;
    if (!m["peers"].empty()) {
      withPeer = m;
      break;
    }
  }
  ASSERT_TRUE(withPeer.is_object());
  EXPECT_EQ(withPeer["peers"][0]["addr"], "addr-9");
  EXPECT_LE(presences, 2);

  // Peer lists hold at most two cards, however many members publish one.
  for (size_t i = 1; i < others.size(); ++i)
    others[i]->sendJson({{"type", "addr"}, {"endpoint", std::string(52, 'd' + static_cast<char>(i))},
                         {"addr", "x"}});
  WsClient late;
  ASSERT_TRUE(late.connect(service().port()));
  late.sendJson(guestJoin("caps", "guest-caps0009", 11.5, 104.9));
  // The room is full: the fifth member is refused.
  EXPECT_EQ(late.readType("error"), (Json{{"type", "error"}, {"error", "room_full"}}));
  EXPECT_FALSE(late.read());
  EXPECT_EQ(late.closeCode(), 1008u);
  Json last;
  for (Json m = next(a, std::chrono::seconds(4)); m.is_object(); m = next(a, std::chrono::seconds(4)))
    if (m["type"] == "presence") last = m;
  ASSERT_TRUE(last.is_object());
  EXPECT_EQ(last["peers"].size(), 2u);
}

TEST_F(RoomRelay, APresenceUpdateGoesOnlyToMembersWhoseListsChanged) {
  WsClient a, farAway, beside;
  join(a, guestJoin("spread", "guest-here0000", 11.5564, 104.9282, 1, "anon"));
  // Beyond a's radius and nameless: nothing a is shown changes.
  join(farAway, guestJoin("spread", "guest-away0000", 13.3633, 103.8564, 1, "anon"));
  EXPECT_FALSE(a.readType("presence", std::chrono::milliseconds(400)));
  // Within it: a hears of the newcomer.
  join(beside, guestJoin("spread", "guest-side0000", 11.5564, 104.9282, 1, "anon"));
  auto presence = a.readType("presence");
  ASSERT_TRUE(presence);
  ASSERT_EQ((*presence)["people"].size(), 1u);
  EXPECT_EQ((*presence)["people"][0]["who"], talkWho("guest:guest-side0000"));
  EXPECT_FALSE(farAway.readType("presence", std::chrono::milliseconds(300)));
}

TEST_F(RoomRelay, AFloodAtASlowReaderIsHeldAtTheSender) {
  WsClient slow, flood, other;
  ASSERT_TRUE(slow.connect(service().port(), "/v1/room", 4096));
  slow.sendJson(guestJoin("slow", "guest-slow0000", 11.5, 104.9));
  join(flood, guestJoin("slow", "guest-flood000", 11.5, 104.9));
  join(other, guestJoin("slow", "guest-other000", 11.5, 104.9));
  // About 11 MB of swarm frames aimed at everyone while the slow member reads nothing.
  const std::string big(60 * 1024, 'z');
  for (int i = 0; i < 190; ++i) flood.sendJson({{"type", "swarm"}, {"frame", big}});
  other.sendJson(say("after the flood"));
  bool heard = false;
  for (Json m = next(slow); m.is_object(); m = next(slow))
    if (m["type"] == "entry" && m["entry"]["text"] == "after the flood") {
      heard = true;
      break;
    }
  EXPECT_TRUE(heard);
  EXPECT_FALSE(slow.closed()) << slow.closeCode();
  expectHealthy();
}

TEST_F(RoomRelay, SocketsMustJoinInTimeAndLoseTheirSessionOnSignOut) {
  restartWith({{"rooms", {{"joinTimeoutMs", 300}, {"sessionCheckMs", 200}}}});
  WsClient silent, chatty;
  ASSERT_TRUE(silent.connect(service().port()));
  ASSERT_TRUE(chatty.connect(service().port()));
  chatty.send("not a join");
  for (WsClient* ws : {&silent, &chatty}) {
    while (ws->read()) {
    }
    EXPECT_TRUE(ws->closed());
    EXPECT_EQ(ws->closeCode(), 1008u);
  }

  // A signed-in member whose session ends is told and let go, even when silent.
  auto user = registerEmail("vanna@example.com", "Vanna");
  WsClient member, guest;
  join(member, {{"type", "join"}, {"room", "front"}, {"token", user.token}, {"lat", 11.5},
                {"lng", 104.9}, {"face", "name"}});
  join(guest, guestJoin("front", "guest-stays00", 11.5, 104.9));
  ASSERT_EQ(http().post("/v1/auth/logout", Json::object(), user.token).status, 200u);
  EXPECT_EQ(member.readType("error"), (Json{{"type", "error"}, {"error", "unauthorized"}}));
  EXPECT_FALSE(member.read());
  EXPECT_EQ(member.closeCode(), 1008u);
  guest.sendJson(say("guests stay"));
  EXPECT_TRUE(guest.readType("entry"));
}

TEST_F(RoomRelay, ASayAfterSignOutIsRefused) {
  // No timer: the session is looked up before each say.
  restartWith({{"rooms", {{"sessionCheckMs", 0}}}});
  auto user = registerEmail("bopha@example.com", "Bopha");
  WsClient member;
  join(member, {{"type", "join"}, {"room", "front"}, {"token", user.token}, {"lat", 11.5},
                {"lng", 104.9}, {"face", "name"}});
  member.sendJson(say("signed in"));
  EXPECT_TRUE(member.readType("entry"));
  ASSERT_EQ(http().post("/v1/auth/logout", Json::object(), user.token).status, 200u);
  member.sendJson(say("signed out"));
  EXPECT_EQ(member.readType("error"), (Json{{"type", "error"}, {"error", "unauthorized"}}));
  EXPECT_FALSE(member.read());
  EXPECT_EQ(member.closeCode(), 1008u);
  WsClient later;
  auto log = lines(join(later, guestJoin("front", "guest-later000", 11.5, 104.9))["log"]);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text, "signed in");
}

TEST_F(RoomRelay, PlacesAreSnappedSoMovingCannotPinADistance) {
  WsClient target;
  join(target, guestJoin("grid", "guest-target00", 11.5564, 104.9282));
  // Unsnapped these two probes are 0.4 and 1.3 km from the target; on the grid both are 0.
  std::vector<Json> seen;
  for (double lat : {11.5604, 11.5684}) {
    WsClient probe;
    Json w = join(probe, guestJoin("grid", "guest-probe000", lat, 104.9282));
    ASSERT_EQ(w["people"].size(), 1u);
    seen.push_back(w["people"][0]["km"]);
  }
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(seen[0], 0);
}

TEST_F(RoomRelay, AnUnreadableStoredLineLeavesTheRoomOpen) {
  WsClient a;
  join(a, guestJoin("front", "guest-first000", 11.5, 104.9));
  a.sendJson(say("one"));
  ASSERT_TRUE(a.readType("entry"));
  a.sendJson(say("two"));
  ASSERT_TRUE(a.readType("entry"));
  a.close();
  service().stop();
  storeExec("UPDATE room_lines SET line = 'garbage' WHERE seq = 1");
  ASSERT_TRUE(service().start());

  WsClient b;
  auto log = lines(join(b, guestJoin("front", "guest-second00", 11.5, 104.9))["log"]);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text, "two");
  b.sendJson(say("three"));
  auto e = b.readType("entry");
  ASSERT_TRUE(e);
  auto line = TalkLine::fromJson((*e)["entry"]);
  ASSERT_TRUE(line);
  EXPECT_EQ(line->seq, 3);
  EXPECT_EQ(line->prev, log[0].proof);
}

// The last member leaving while another joins must leave one room, not two: every later say
// reaches every member.
TEST_F(RoomRelay, ALeaveRacingAJoinKeepsOneRoom) {
  for (int round = 0; round < 40; ++round) {
    const std::string room = "race:" + std::to_string(round);
    auto first = std::make_unique<WsClient>();
    join(*first, guestJoin(room, "guest-racefirst", 11.5, 104.9));
    WsClient second, third;
    std::thread leaving([&] { first->close(); });
    join(second, guestJoin(room, "guest-racesecond", 11.5, 104.9));
    leaving.join();
    join(third, guestJoin(room, "guest-racethird", 11.5, 104.9));
    third.sendJson(say("r" + std::to_string(round)));
    auto e = second.readType("entry");
    ASSERT_TRUE(e) << "round " << round;
    EXPECT_EQ((*e)["entry"]["text"], "r" + std::to_string(round));
  }
}

// What a member holds of a room: one run of the chain, as the app keeps it (a line is taken
// only when it is the next one).
struct HeldRun {
  std::vector<TalkLine> lines;
  void take(const TalkLine& l) {
    if (lines.empty() || (l.seq == lines.back().seq + 1 && l.prev == lines.back().proof))
      lines.push_back(l);
  }
  int64_t last() const { return lines.empty() ? 0 : lines.back().seq; }
};

TEST_F(RoomRelay, ALongRoomWelcomesWithItsNewestPageAndIsScrolledBackPageByPage) {
  constexpr int kLines = 50'000, kPage = 1000;
  ServiceProcess::Options o;
  o.env = {{"VORA_SERVICE_ROOM_WELCOME_LINES", std::to_string(kPage)}};
  restartWith(Json::object(), o);
  const std::vector<TalkLine> all = fillRoom("long", kLines);

  // A join without "since" (an older app) gets the newest page.
  WsClient a;
  Json w = join(a, guestJoin("long", "guest-long0001", 11.5, 104.9));
  auto newest = lines(w["log"]);
  ASSERT_EQ(newest.size(), size_t{kPage});
  EXPECT_EQ(w["head"], kLines);
  EXPECT_EQ(w["from"], kLines - kPage + 1);
  EXPECT_EQ(newest.front().seq, kLines - kPage + 1);
  EXPECT_EQ(newest.back(), all.back());

  // Scrolling back asks for each older page once, and each is the page just before what is held.
  std::vector<std::vector<TalkLine>> pages{newest};
  for (int64_t first = newest.front().seq; first > 1; first = pages.back().front().seq) {
    Json h = page(a, "before", first);
    ASSERT_EQ(h["before"], first);
    auto older = lines(h["log"]);
    ASSERT_EQ(older.size(), static_cast<size_t>(std::min<int64_t>(kPage, first - 1)));
    ASSERT_EQ(older.back().seq, first - 1);
    ASSERT_EQ(older.back().proof, pages.back().front().prev);
    pages.push_back(std::move(older));
  }
  EXPECT_EQ(pages.size(), size_t{kLines / kPage});
  EXPECT_EQ(page(a, "before", 1)["log"], Json::array());
  std::vector<TalkLine> held;
  for (auto p = pages.rbegin(); p != pages.rend(); ++p) held.insert(held.end(), p->begin(), p->end());
  EXPECT_TRUE(talkChecks(held));
  EXPECT_EQ(held, all);

  // A member holding the first ten lines fills the gap up to its welcome page by page; a line
  // said meanwhile reaches it in a page or as an entry after the last page, never lost.
  WsClient b;
  Json behind = guestJoin("long", "guest-long0002", 11.5, 104.9);
  behind["since"] = 10;
  Json wb = join(b, behind);
  EXPECT_EQ(wb["from"], kLines - kPage + 1);
  HeldRun run;
  for (int i = 0; i < 10; ++i) run.take(all[i]);
  bool said = false;
  for (size_t got = kPage; got == size_t{kPage};) {
    b.sendJson({{"type", "history"}, {"after", run.last()}});
    Json m;
    for (m = next(b); m.is_object() && m["type"] != "history"; m = next(b))
      if (m["type"] == "entry") run.take(*TalkLine::fromJson(m["entry"]));
    ASSERT_TRUE(m.is_object()) << "no answer after " << run.last();
    auto fill = lines(m["log"]);
    for (const auto& l : fill) run.take(l);
    got = fill.size();
    if (!said) a.sendJson(say("meanwhile"));
    said = true;
  }
  while (run.last() < kLines + 1) {
    auto e = b.readType("entry");
    ASSERT_TRUE(e) << "held up to " << run.last();
    run.take(*TalkLine::fromJson((*e)["entry"]));
  }
  ASSERT_EQ(run.lines.size(), size_t{kLines + 1});
  EXPECT_TRUE(talkChecks(run.lines));
  EXPECT_EQ(run.lines.back().text, "meanwhile");
}

TEST_F(RoomRelay, WelcomesAndHistoryPagesAreBoundedByTheSetting) {
  ServiceProcess::Options o;
  o.env = {{"VORA_SERVICE_ROOM_WELCOME_LINES", "3"}};
  restartWith(Json::object(), o);
  WsClient a;
  join(a, guestJoin("pages", "guest-pages001", 11.5, 104.9));
  for (int i = 1; i <= 7; ++i) {
    a.sendJson(say("p" + std::to_string(i)));
    ASSERT_TRUE(a.readType("entry"));
  }

  // The welcome: lines after "since", at most three, with the head and the first's position.
  struct Join {
    Json since;
    std::vector<int64_t> log;
    int64_t from;
  } joins[] = {{nullptr, {5, 6, 7}, 5}, {0, {5, 6, 7}, 5}, {2, {5, 6, 7}, 5},
               {5, {6, 7}, 6},          {7, {}, 8},        {9, {}, 8}};
  for (const auto& j : joins) {
    WsClient m;
    Json frame = guestJoin("pages", "guest-pages002", 11.5, 104.9);
    if (!j.since.is_null()) frame["since"] = j.since;
    Json w = join(m, frame);
    std::vector<int64_t> seqs;
    for (const auto& l : lines(w["log"])) seqs.push_back(l.seq);
    EXPECT_EQ(seqs, j.log) << j.since;
    EXPECT_EQ(w["head"], 7) << j.since;
    EXPECT_EQ(w["from"], j.from) << j.since;
  }

  // Pages: [max(1, S-3), S-1] before S, [S+1, S+3] after it.
  struct Page {
    const char* side;
    int64_t at;
    std::vector<int64_t> log;
  } pages[] = {{"before", 5, {2, 3, 4}}, {"before", 3, {1, 2}}, {"before", 1, {}},
               {"before", 0, {}},        {"after", 0, {1, 2, 3}}, {"after", 5, {6, 7}},
               {"after", 7, {}},         {"before", 99, {}}};
  for (const auto& p : pages) {
    Json h = page(a, p.side, p.at);
    ASSERT_TRUE(h.is_object()) << p.side << " " << p.at;
    EXPECT_EQ(h[p.side], p.at);
    auto got = lines(h["log"]);
    std::vector<int64_t> seqs;
    for (const auto& l : got) seqs.push_back(l.seq);
    EXPECT_EQ(seqs, p.log) << p.side << " " << p.at;
    for (size_t i = 1; i < got.size(); ++i) EXPECT_EQ(got[i].prev, got[i - 1].proof);
  }

  // A request without one clear position gets no answer; the next good one is answered first.
  for (const char* bad : {R"({"type":"history"})", R"({"type":"history","before":"5"})",
                          R"({"type":"history","after":-1})", R"({"type":"history","before":2.5})",
                          R"({"type":"history","before":3,"after":3})"})
    a.send(bad);
  EXPECT_EQ(page(a, "after", 6)["after"], 6);
}

TEST_F(RoomRelay, AnIdleRoomLeavesMemoryAndComesBackFromTheStore) {
  restartWith({{"rooms", {{"idleMs", 100}}}});
  auto roomsInMemory = [&] {
    auto page = http().get("/metrics").body;
    auto at = page.find("\nvora_rooms ");
    return at == std::string::npos ? -1 : std::stoi(page.substr(at + 12));
  };
  TalkLine first;
  {
    WsClient a;
    join(a, guestJoin("idle", "guest-idle0001", 11.5, 104.9));
    a.sendJson(say("before the break"));
    auto e = a.readType("entry");
    ASSERT_TRUE(e);
    first = *TalkLine::fromJson((*e)["entry"]);
    EXPECT_EQ(roomsInMemory(), 1);
  }
  int rooms = -1;
  for (int i = 0; i < 100 && (rooms = roomsInMemory()) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(rooms, 0);
  // Back from the store, the chain goes on from its head.
  WsClient b;
  EXPECT_EQ(lines(join(b, guestJoin("idle", "guest-idle0002", 11.5, 104.9))["log"]),
            std::vector<TalkLine>{first});
  b.sendJson(say("after the break"));
  auto e = b.readType("entry");
  ASSERT_TRUE(e);
  auto line = TalkLine::fromJson((*e)["entry"]);
  ASSERT_TRUE(line);
  EXPECT_EQ(line->seq, 2);
  EXPECT_EQ(line->prev, first.proof);
}

}  // namespace
}  // namespace vora::test
