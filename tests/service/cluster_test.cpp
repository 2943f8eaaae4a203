// Two services on one PostgreSQL database and one Redis: rooms shared across them, the ledger
// and the packet relay between them, and what happens when one service or Redis goes away.
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "app/chat/talk_chain.h"
#include "tests/service/relay_peer.h"
#include "tests/service/service_fixture.h"

namespace vora::test {
namespace {

using namespace std::chrono_literals;

Json guestJoin(const std::string& room, const std::string& guest, const std::string& face = "anon",
               const std::string& name = "Guest") {
  return {{"type", "join"}, {"room", room}, {"name", name}, {"guest", guest}, {"lat", 11.5564},
          {"lng", 104.9282}, {"radius", 10}, {"face", face}};
}

Json say(const std::string& text) {
  return {{"type", "say"}, {"kind", "text"}, {"text", text}, {"id", text}};
}

std::vector<TalkLine> linesOf(const Json& log) {
  std::vector<TalkLine> out;
  for (const auto& l : log)
    if (auto t = TalkLine::fromJson(l)) out.push_back(*t);
  return out;
}

// Entries a member received: the lines in arrival order and the says they answer.
struct Heard {
  std::vector<TalkLine> lines;
  std::vector<std::string> ids;
};

// Reads entries until `count` arrived (or `timeout` passed without one).
Heard readEntries(WsClient& ws, size_t count, std::chrono::milliseconds timeout = 10s) {
  Heard h;
  while (h.lines.size() < count) {
    auto e = ws.readType("entry", timeout);
    if (!e) break;
    if (auto line = TalkLine::fromJson((*e)["entry"])) {
      h.lines.push_back(*line);
      h.ids.push_back(jr::textOr(*e, "id", ""));
    }
  }
  return h;
}

bool hasWho(const Json& people, const std::string& guest) {
  for (const auto& p : people)
    if (p["who"] == talkWho("guest:" + guest)) return true;
  return false;
}

// Service A is the fixture's; B shares its database and its Redis.
class Cluster : public ServiceFixture {
 protected:
  // The config file both services start with, when there is one.
  virtual std::string config() const { return {}; }

  void SetUp() override {
    if (!onPostgres()) GTEST_SKIP() << "services share rooms on PostgreSQL and Redis";
    ASSERT_TRUE(redis_.start()) << redis_.error();
    ServiceProcess::Options a;
    a.env.push_back({"VORA_SERVICE_REDIS_URL", redis_.url()});
    if (!config().empty()) {
      configFile_ = std::filesystem::temp_directory_path() / ("vora-cluster-" + std::to_string(getpid()) + ".json");
      std::ofstream(configFile_) << config();
      a.configFile = configFile_.string();
    }
    startService(a);
    ServiceProcess::Options b;
    b.configFile = a.configFile;
    b.env = {{"VORA_SERVICE_DATABASE_URL", databaseUrl()}, {"VORA_SERVICE_REDIS_URL", redis_.url()}};
    b_ = std::make_unique<ServiceProcess>(std::move(b));
    ASSERT_TRUE(b_->start()) << b_->error();
  }
  void TearDown() override {
    if (HasFailure() && b_) std::fprintf(stderr, "service B log:\n%s", b_->output().c_str());
    ServiceFixture::TearDown();
    if (!configFile_.empty()) std::filesystem::remove(configFile_);
  }

  ServiceProcess& b() { return *b_; }
  RedisServer& redis() { return redis_; }

  Json join(WsClient& ws, uint16_t port, const Json& frame) {
    EXPECT_TRUE(ws.connect(port)) << ws.lastError().message();
    ws.sendJson(frame);
    auto welcome = ws.readType("welcome");
    EXPECT_TRUE(welcome.has_value()) << frame.dump();
    return welcome.value_or(Json());
  }

  std::string health(uint16_t port, const std::string& key) {
    return jr::textOr(HttpClient(port).get("/health").json(), key, "");
  }

 private:
  RedisServer redis_;
  std::unique_ptr<ServiceProcess> b_;
  std::filesystem::path configFile_;
};

TEST_F(Cluster, MembersOnBothServicesShareOneRoomAndOneChain) {
  EXPECT_EQ(health(service().port(), "redis"), "ok");
  WsClient a1, b1;
  join(a1, service().port(), guestJoin("front", "guest-a1a1a1a1", "name", "Dara"));
  Json wb = join(b1, b().port(), guestJoin("front", "guest-b1b1b1b1"));
  // B's welcome has A's member, and A hears of B's.
  EXPECT_TRUE(hasWho(wb["people"], "guest-a1a1a1a1")) << wb.dump();
  EXPECT_EQ(wb["names"], Json::array({"Dara"}));
  std::optional<Json> presence;
  for (int i = 0; i < 5 && !presence; ++i)
    if (auto p = a1.readType("presence"); p && hasWho((*p)["people"], "guest-b1b1b1b1")) presence = p;
  EXPECT_TRUE(presence) << "A's member never heard of B's";

  // A peer card and a swarm frame cross too.
  const std::string endpoint(52, 'b');
  a1.sendJson({{"type", "addr"}, {"endpoint", endpoint}, {"addr", "QUJD"}});
  std::optional<Json> withPeer;
  for (int i = 0; i < 5 && !withPeer; ++i)
    if (auto p = b1.readType("presence"); p && !(*p)["peers"].empty()) withPeer = p;
  ASSERT_TRUE(withPeer);
  EXPECT_EQ((*withPeer)["peers"], Json::array({{{"endpoint", endpoint}, {"addr", "QUJD"}, {"name", "Dara"}}}));
  b1.sendJson({{"type", "swarm"}, {"frame", "{\"v\":1}"}});
  auto s = a1.readType("swarm");
  ASSERT_TRUE(s);
  EXPECT_EQ((*s)["frame"], "{\"v\":1}");

  // Five members, three on A and two on B, each saying 20 lines at once: one chain, every line
  // heard by every member in chain order.
  constexpr int kSays = 20;
  WsClient a2, a3, b2;
  join(a2, service().port(), guestJoin("front", "guest-a2a2a2a2"));
  join(a3, service().port(), guestJoin("front", "guest-a3a3a3a3"));
  join(b2, b().port(), guestJoin("front", "guest-b2b2b2b2"));
  std::vector<WsClient*> members = {&a1, &a2, &a3, &b1, &b2};
  std::vector<std::thread> senders;
  for (size_t i = 0; i < members.size(); ++i)
    senders.emplace_back([&, i] {
      for (int k = 0; k < kSays; ++k) members[i]->sendJson(say("m" + std::to_string(i) + "-" + std::to_string(k)));
    });
  for (auto& t : senders) t.join();
  const size_t total = members.size() * kSays;
  std::vector<TalkLine> first;
  for (WsClient* m : members) {
    Heard h = readEntries(*m, total);
    ASSERT_EQ(h.lines.size(), total);
    EXPECT_TRUE(talkChecks(h.lines));
    EXPECT_EQ(std::set<std::string>(h.ids.begin(), h.ids.end()).size(), total);
    if (first.empty()) first = h.lines;
    EXPECT_EQ(h.lines, first);
  }
  // Late members on either side get the same history.
  WsClient lateA, lateB;
  auto logA = linesOf(join(lateA, service().port(), guestJoin("front", "guest-lateaaaa"))["log"]);
  auto logB = linesOf(join(lateB, b().port(), guestJoin("front", "guest-latebbbb"))["log"]);
  EXPECT_EQ(logA, first);
  EXPECT_EQ(logB, first);
}

TEST_F(Cluster, LedgerAndPacketRelayAcrossServices) {
  auto ann = registerEmail("ann@example.com");
  Json line = {{"id", "VORA-1"}, {"kind", "ride"}, {"from", ann.id}, {"to", "Driver"},
               {"cents", 250},   {"feeCents", 5}, {"tipCents", 0},   {"memo", ""}};
  auto posted = http().post("/v1/ledger", line, ann.token);
  ASSERT_EQ(posted.status, 200u) << posted.body;
  auto proof = HttpClient(b().port()).get("/v1/ledger/proof?id=VORA-1", ann.token);
  ASSERT_EQ(proof.status, 200u) << proof.body;
  EXPECT_EQ(proof.json()["line"], line.dump());
  EXPECT_EQ(proof.json()["root"], posted.json()["root"]);

  RelayPeer alice(service().port()), bob(b().port());
  ASSERT_TRUE(alice.ready && bob.ready);
  // Bob's subscription on B may take a moment: Alice sends until one packet is through.
  std::optional<std::string> got;
  for (int i = 0; i < 30 && !got; ++i) {
    alice.sendTo(bob, "hello from A");
    got = bob.ws.read(100ms);
  }
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, alice.key() + "hello from A");
  bob.sendTo(alice, "hello from B");
  std::optional<std::string> back;
  while ((back = alice.ws.read(2s)) && *back != bob.key() + "hello from B") {
  }
  EXPECT_TRUE(back);
}

TEST_F(Cluster, PasswordBackOffCountsAcrossServices) {
  registerEmail("ann@example.com");
  HttpClient onB(b().port());
  auto login = [](HttpClient& c, const std::string& password) {
    return c.post("/v1/auth/email/login", {{"email", "ann@example.com"}, {"password", password}});
  };
  // The five free failures, spread over both services.
  for (int i = 0; i < 5; ++i) {
    HttpClient& c = i % 2 ? onB : http();
    EXPECT_EQ(login(c, "wrong password " + std::to_string(i)).status, 401u);
  }
  // The account now waits on either service, even with the right password.
  for (HttpClient* c : {&http(), &onB}) {
    auto a = login(*c, "correct horse");
    EXPECT_EQ(a.status, 429u) << a.body;
    EXPECT_EQ(a.error(), "rate_limited");
  }
}

// A room allowed six new lines (and hardly any more over the test) on both services.
class ClusterQuota : public Cluster {
 protected:
  std::string config() const override { return R"({"rooms":{"lineRate":0.01,"lineBurst":6}})"; }
};

TEST_F(ClusterQuota, ARoomsQuotaOfNewLinesHoldsAcrossServices) {
  WsClient onA, onB;
  join(onA, service().port(), guestJoin("quota_room", "guest-qa01qa01"));
  join(onB, b().port(), guestJoin("quota_room", "guest-qb01qb01"));
  for (int k = 0; k < 6; ++k) {
    onA.sendJson(say("a" + std::to_string(k)));
    onB.sendJson(say("b" + std::to_string(k)));
  }
  // Each member hears the lines the room took and is told of its own says refused.
  auto frames = [](WsClient& ws) {
    std::map<std::string, int> seen;
    while (auto f = ws.read(1500ms)) {
      auto j = jr::parse(*f);
      if (!j) continue;
      const std::string type = jr::textOr(*j, "type", "");
      ++seen[type == "error" ? "error:" + jr::textOr(*j, "error", "") : type];
    }
    return seen;
  };
  auto heardOnA = frames(onA), heardOnB = frames(onB);
  EXPECT_EQ(heardOnA["entry"], 6) << "the room took more or fewer lines than its quota";
  EXPECT_EQ(heardOnB["entry"], 6);
  EXPECT_EQ(heardOnA["error:room_busy"] + heardOnB["error:room_busy"], 6);
}

TEST_F(Cluster, AKilledServiceLeavesTheChainToTheOther) {
  WsClient onA, onB;
  join(onA, service().port(), guestJoin("ride:7", "guest-aaaa0000"));
  join(onB, b().port(), guestJoin("ride:7", "guest-bbbb0000"));
  // A stream of says on A; A is killed in the middle of it.
  std::atomic<bool> streaming{true};
  std::thread stream([&] {
    for (int k = 0; streaming && !onA.closed(); ++k) {
      onA.sendJson(say("a-" + std::to_string(k)));
      std::this_thread::sleep_for(10ms);
    }
  });
  Heard before = readEntries(onB, 10);
  ASSERT_EQ(before.lines.size(), 10u);
  service().kill();
  streaming = false;
  stream.join();

  // A's member comes back on B with the chain as stored, and the room goes on there.
  WsClient again;
  auto log = linesOf(join(again, b().port(), guestJoin("ride:7", "guest-aaaa0000"))["log"]);
  ASSERT_GE(log.size(), 10u);
  EXPECT_TRUE(talkChecks(log));
  // Everything B's member heard is in it, at its place.
  for (size_t i = 0; i < before.lines.size(); ++i) EXPECT_EQ(log[i], before.lines[i]);
  // A line A stored but had no time to announce comes before the new one: the chain the member
  // holds goes on without a gap.
  again.sendJson(say("back on B"));
  std::vector<TalkLine> chain = log;
  while (chain.back().text != "back on B") {
    Heard h = readEntries(again, 1);
    ASSERT_EQ(h.lines.size(), 1u) << "after " << chain.size() << " lines";
    chain.push_back(h.lines[0]);
  }
  EXPECT_TRUE(talkChecks(chain));
}

TEST_F(Cluster, ARedisRestartLosesNothingAndFanOutResumes) {
  WsClient onA, onB;
  join(onA, service().port(), guestJoin("shop:9", "guest-aaaa1111"));
  join(onB, b().port(), guestJoin("shop:9", "guest-bbbb1111"));
  auto sayEach = [&](const std::string& round) {
    for (int k = 0; k < 3; ++k) {
      onA.sendJson(say("a" + round + std::to_string(k)));
      onB.sendJson(say("b" + round + std::to_string(k)));
    }
  };
  sayEach("1");
  Heard heardA = readEntries(onA, 6), heardB = readEntries(onB, 6);
  ASSERT_EQ(heardA.lines.size(), 6u);
  ASSERT_EQ(heardB.lines.size(), 6u);

  // While Redis is away each service still takes its members' says (they are stored); the other
  // service's members hear of them once Redis is back.
  redis().halt();
  sayEach("2");
  for (int i = 0; i < 100 && health(service().port(), "redis") != "unreachable"; ++i)
    std::this_thread::sleep_for(20ms);
  EXPECT_EQ(health(service().port(), "redis"), "unreachable");
  ASSERT_TRUE(redis().resume()) << redis().error();
  sayEach("3");
  for (auto [ws, heard] : {std::pair{&onA, &heardA}, std::pair{&onB, &heardB}}) {
    Heard more = readEntries(*ws, 12);
    heard->lines.insert(heard->lines.end(), more.lines.begin(), more.lines.end());
    heard->ids.insert(heard->ids.end(), more.ids.begin(), more.ids.end());
  }
  ASSERT_EQ(heardA.lines.size(), 18u);
  EXPECT_TRUE(talkChecks(heardA.lines));
  EXPECT_EQ(heardA.lines, heardB.lines);
  for (const char* id : {"a20", "b22", "a31", "b32"})
    EXPECT_NE(std::find(heardA.ids.begin(), heardA.ids.end(), id), heardA.ids.end()) << id;
  EXPECT_EQ(health(b().port(), "redis"), "ok");
}

TEST_F(Cluster, WelcomesAndHistoryPagesOfAnotherServicesLines) {
  // A third service keeping a short history: its room's newest lines come over Redis.
  ServiceProcess::Options shortHistory;
  shortHistory.env = {{"VORA_SERVICE_DATABASE_URL", databaseUrl()},
                {"VORA_SERVICE_REDIS_URL", redis().url()},
                {"VORA_SERVICE_ROOM_WELCOME_LINES", "5"}};
  ServiceProcess c(shortHistory);
  ASSERT_TRUE(c.start()) << c.error();
  WsClient onA, onC;
  join(onA, service().port(), guestJoin("paged", "guest-aaaa2222"));
  join(onC, c.port(), guestJoin("paged", "guest-cccc2222"));
  for (int k = 1; k <= 12; ++k) onA.sendJson(say("a" + std::to_string(k)));
  Heard heard = readEntries(onC, 12);
  ASSERT_EQ(heard.lines.size(), 12u);

  // A member holding three lines joins on C: the five newest, then the gap filled from C.
  WsClient late;
  Json frame = guestJoin("paged", "guest-late2222");
  frame["since"] = 3;
  Json w = join(late, c.port(), frame);
  EXPECT_EQ(w["head"], 12);
  EXPECT_EQ(w["from"], 8);
  auto log = linesOf(w["log"]);
  EXPECT_EQ(log, std::vector<TalkLine>(heard.lines.begin() + 7, heard.lines.end()));
  std::vector<TalkLine> held(heard.lines.begin(), heard.lines.begin() + 3);
  for (int64_t got = 5; got == 5;) {
    late.sendJson({{"type", "history"}, {"after", held.back().seq}});
    auto h = late.readType("history");
    ASSERT_TRUE(h);
    auto more = linesOf((*h)["log"]);
    held.insert(held.end(), more.begin(), more.end());
    got = static_cast<int64_t>(more.size());
  }
  EXPECT_EQ(held, heard.lines);
  late.sendJson({{"type", "history"}, {"before", 3}});
  auto h = late.readType("history");
  ASSERT_TRUE(h);
  EXPECT_EQ(linesOf((*h)["log"]), std::vector<TalkLine>(heard.lines.begin(), heard.lines.begin() + 2));
}

}  // namespace
}  // namespace vora::test
