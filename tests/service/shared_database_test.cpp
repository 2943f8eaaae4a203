// Two services on one PostgreSQL database: one ledger chain whichever service takes a line,
// limits counted across both, and a database that goes away and comes back.
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "service/ledger/merkle.h"
#include "tests/service/service_fixture.h"

namespace vora::test {
namespace {

service::Digest digestOf(const std::string& hex) {
  service::Digest d{};
  for (size_t i = 0; i < 32 && 2 * i + 1 < hex.size(); ++i)
    d[i] = static_cast<uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
  return d;
}

Json ledgerLine(const std::string& id, const std::string& from, int64_t cents) {
  return {{"id", id},       {"kind", "ride"}, {"from", from},   {"to", "Driver"},
          {"cents", cents}, {"feeCents", 5},  {"tipCents", 0},  {"memo", ""}};
}

// Service A is the fixture's; B shares its database.
class SharedDatabase : public ServiceFixture {
 protected:
  void SetUp() override {
    if (!onPostgres()) GTEST_SKIP() << "services share a database on PostgreSQL";
    ServiceFixture::SetUp();
    ServiceProcess::Options o;
    o.env.push_back({"VORA_SERVICE_DATABASE_URL", databaseUrl()});
    b_ = std::make_unique<ServiceProcess>(std::move(o));
    ASSERT_TRUE(b_->start()) << b_->error();
  }
  void TearDown() override {
    if (HasFailure() && b_) std::fprintf(stderr, "service B log:\n%s", b_->output().c_str());
    ServiceFixture::TearDown();
  }

  ServiceProcess& b() { return *b_; }

  // The proof of an order's line as `port` answers it, checked against its own head.
  Json provenOn(uint16_t port, const std::string& orderId, const std::string& token) {
    HttpClient c(port);
    auto a = c.get("/v1/ledger/proof?id=" + orderId, token);
    EXPECT_EQ(a.status, 200u) << a.body;
    Json p = a.json();
    std::vector<service::Digest> path;
    for (const auto& h : p["proof"]) path.push_back(digestOf(h));
    EXPECT_TRUE(service::MerkleTree::verifyInclusion(digestOf(p["leaf"]), p["index"].get<size_t>(),
                                                     p["treeSize"].get<size_t>(), path,
                                                     digestOf(p["root"])))
        << orderId;
    return p;
  }

 private:
  std::unique_ptr<ServiceProcess> b_;
};

TEST_F(SharedDatabase, LedgerIsOneChainWhicheverServiceTakesTheLine) {
  auto ann = registerEmail("ann@example.com");
  // Four posters on each service at once.
  constexpr int kPerService = 4, kEach = 15;
  std::mutex mutex;
  std::map<std::string, std::pair<int64_t, Json>> acked;  // order id -> (cents, answer)
  std::vector<std::thread> posters;
  for (int w = 0; w < 2 * kPerService; ++w) {
    uint16_t port = w % 2 ? b().port() : service().port();
    posters.emplace_back([&, w, port] {
      HttpClient c(port);
      for (int i = 0; i < kEach; ++i) {
        std::string id = "VORA-" + std::to_string(w) + "-" + std::to_string(i);
        int64_t cents = 100 + w * 100 + i;
        auto a = c.post("/v1/ledger", ledgerLine(id, ann.id, cents), ann.token);
        std::lock_guard lock(mutex);
        EXPECT_EQ(a.status, 200u) << a.body;
        acked[id] = {cents, a.json()};
      }
    });
  }
  for (auto& t : posters) t.join();
  ASSERT_EQ(acked.size(), size_t{2 * kPerService * kEach});

  // Positions 0..n-1, each taken once; both services answer the same proof for every line.
  std::set<int64_t> indexes;
  for (const auto& [id, posted] : acked) {
    Json onA = provenOn(service().port(), id, ann.token);
    Json onB = provenOn(b().port(), id, ann.token);
    EXPECT_EQ(onA, onB) << id;
    EXPECT_EQ(onA["line"], ledgerLine(id, ann.id, posted.first).dump());
    EXPECT_TRUE(indexes.insert(onA["index"].get<int64_t>()).second) << id;
    EXPECT_EQ(onA["treeSize"], static_cast<int64_t>(acked.size()));
  }
  EXPECT_EQ(*indexes.begin(), 0);
  EXPECT_EQ(*indexes.rbegin(), static_cast<int64_t>(acked.size()) - 1);

  // A line taken by A and posted again on B is the same line with the head A answered.
  const auto& [id, posted] = *acked.begin();
  HttpClient onB(b().port());
  auto again = onB.post("/v1/ledger", ledgerLine(id, ann.id, posted.first), ann.token);
  EXPECT_EQ(again.json()["root"], posted.second["root"]);
  EXPECT_EQ(onB.post("/v1/ledger", ledgerLine(id, ann.id, 1), ann.token).error(), "ledger_conflict");
}

TEST_F(SharedDatabase, CodeAttemptsAndSendsCountAcrossServices) {
  const std::string phone = "+85512345678";
  HttpClient onB(b().port());
  auto sent = http().post("/v1/auth/whatsapp/start", {{"phone", phone}});
  ASSERT_EQ(sent.status, 200u) << sent.body;
  std::string code = sent.json()["devCode"];
  std::string wrong = code == "000000" ? "111111" : "000000";
  // Wrong guesses alternate between the services; the code is spent all the same.
  for (int i = 0; i < 5; ++i) {
    HttpClient& c = i % 2 ? onB : http();
    EXPECT_EQ(c.post("/v1/auth/whatsapp/verify", {{"phone", phone}, {"code", wrong}}).status, 400u);
  }
  auto late = onB.post("/v1/auth/whatsapp/verify", {{"phone", phone}, {"code", code}});
  EXPECT_EQ(late.status, 400u) << late.body;

  // The per-number send budget is one budget too.
  int accepted = 1;
  for (int i = 0; i < 8; ++i) {
    HttpClient& c = i % 2 ? onB : http();
    if (c.post("/v1/auth/whatsapp/start", {{"phone", phone}}).status == 200u) ++accepted;
  }
  EXPECT_EQ(accepted, 5);
}

TEST_F(SharedDatabase, AnUnreachableDatabaseIsA503UntilItReturns) {
  auto ann = registerEmail("ann@example.com");
  ASSERT_EQ(http().post("/v1/ledger", ledgerLine("VORA-1", ann.id, 100), ann.token).status, 200u);
  sharedPostgres()->halt();
  auto down = http().post("/v1/ledger", ledgerLine("VORA-2", ann.id, 200), ann.token);
  EXPECT_EQ(down.status, 503u) << down.body;
  EXPECT_EQ(down.error(), "database_unavailable");
  auto health = HttpClient(b().port()).get("/health");
  EXPECT_EQ(health.status, 503u) << health.body;
  EXPECT_EQ(health.json()["database"], "unreachable");

  ASSERT_TRUE(sharedPostgres()->resume());
  // Both recover on their own: the next requests reconnect.
  auto up = http().post("/v1/ledger", ledgerLine("VORA-2", ann.id, 200), ann.token);
  EXPECT_EQ(up.status, 200u) << up.body;
  EXPECT_EQ(HttpClient(b().port()).get("/health").status, 200u);
  Json p = provenOn(b().port(), "VORA-2", ann.token);
  EXPECT_EQ(p["treeSize"], 2);
}

}  // namespace
}  // namespace vora::test
