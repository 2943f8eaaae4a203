// SIGKILL in the middle of a stream of ledger posts: after a restart every acknowledged line is
// there exactly once.
#include <atomic>
#include <set>
#include <thread>

#include "tests/service/service_fixture.h"

namespace vora::test {
namespace {

class LedgerDurability : public ServiceFixture {};

TEST_F(LedgerDurability, KillMidStreamLosesNoAcknowledgedLineAndDuplicatesNone) {
  auto user = registerEmail("payer@example.com");
  auto line = [&](int n) {
    return Json{{"id", "VORA-" + std::to_string(n)}, {"kind", "ride"}, {"from", user.id},
                {"to", "Driver"}, {"cents", 100 + n}, {"feeCents", 5}, {"tipCents", 0},
                {"memo", "trip " + std::to_string(n)}};
  };

  // Four posters, each with its own connection and its own order ids.
  constexpr int kWriters = 4;
  std::mutex mutex;
  std::map<int, std::string> acknowledged;  // order number -> root answered
  std::atomic<int> ackCount{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> writers;
  uint16_t port = service().port();
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      HttpClient client(port);
      for (int n = w; !stop; n += kWriters) {
        auto a = client.post("/v1/ledger", line(n), user.token);
        if (a.status != 200) break;  // the service is gone
        std::lock_guard lock(mutex);
        acknowledged[n] = a.json()["root"];
        ++ackCount;
      }
    });
  }
  while (ackCount < 400) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  service().kill();
  stop = true;
  for (auto& t : writers) t.join();

  ASSERT_TRUE(service().start()) << service().error();
  HttpClient http(service().port());
  std::set<int64_t> indexes;
  int64_t treeSize = -1;
  for (const auto& [n, root] : acknowledged) {
    auto proof = http.get("/v1/ledger/proof?id=VORA-" + std::to_string(n), user.token);
    ASSERT_EQ(proof.status, 200u) << "acknowledged line " << n << " lost";
    Json p = proof.json();
    EXPECT_EQ(p["line"], line(n).dump());
    EXPECT_TRUE(indexes.insert(p["index"].get<int64_t>()).second) << "line " << n << " twice";
    treeSize = p["treeSize"];
    // Posting it again changes nothing and answers the head it was acknowledged with.
    auto again = http.post("/v1/ledger", line(n), user.token);
    EXPECT_EQ(again.json()["root"], root) << n;
  }
  // Nothing was added by the re-posts, and the ledger holds no line twice: every index below
  // the tree size belongs to a distinct order (acknowledged or in flight at the kill).
  auto probe = http.get("/v1/ledger/proof?id=VORA-" + std::to_string(acknowledged.begin()->first), user.token);
  EXPECT_EQ(probe.json()["treeSize"], treeSize);
  EXPECT_GE(treeSize, static_cast<int64_t>(acknowledged.size()));
  EXPECT_LE(treeSize, static_cast<int64_t>(acknowledged.size()) + kWriters);
}

}  // namespace
}  // namespace vora::test
