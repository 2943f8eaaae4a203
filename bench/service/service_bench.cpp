// Requests per second against a real vora-service on loopback, many clients at once, each on
// its own keep-alive connection. Ledger posts are answered only once they are durable.
// VORA_BENCH_STORE=postgresql runs the service on a PostgreSQL cluster started for the run
// (synchronous_commit on, as by default), instead of its SQLite file.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>

#include "tests/service/local_servers.h"
#include "tests/support/http_client.h"
#include "tests/support/service_process.h"

namespace {

using vora::Json;
using vora::test::HttpClient;
using vora::test::ServiceProcess;

struct Shared {
  std::unique_ptr<vora::test::PostgresCluster> postgres;
  std::unique_ptr<ServiceProcess> service;
  std::string token, account;
};

// The lambda runs once, on the first benchmark to call shared(), and C++ makes that static
// initialisation thread-safe, so the 32 threads share one service and one registered account.
Shared& shared() {
  static Shared s = [] {
    Shared out;
    ServiceProcess::Options options;
    options.env = {{"VORA_SERVICE_ACCESS_LOG", "0"}, {"VORA_SERVICE_CONNECTION_RATE", "0"},
                   {"VORA_SERVICE_CONNECTIONS_PER_ADDRESS", "1000000"}};
    // With VORA_BENCH_STORE=postgresql the database URL is pushed onto options.env before the
    // ServiceProcess is made from those options.
    if (const char* store = std::getenv("VORA_BENCH_STORE"); store && std::string(store) == "postgresql") {
      out.postgres = std::make_unique<vora::test::PostgresCluster>();
      if (!out.postgres->start() || !out.postgres->createDatabase("bench")) {
        std::fprintf(stderr, "PostgreSQL: %s\n", out.postgres->error().c_str());
        std::abort();
      }
      options.env.push_back({"VORA_SERVICE_DATABASE_URL", out.postgres->url("bench")});
    }
    out.service = std::make_unique<ServiceProcess>(options);
    if (!out.service->start()) {
      std::fprintf(stderr, "%s\n", out.service->error().c_str());
      std::abort();
    }
    HttpClient http(out.service->port());
    // Registers one account; its token and user id are what every ledger post below sends.
    auto a = http.post("/v1/auth/email/register",
                       {{"email", "bench@example.com"}, {"password", "bench password"}, {"name", "Bench"}});
    out.token = a.json()["token"];
    out.account = a.json()["user"]["id"];
    return out;
  }();
  return s;
}

// Shared by all threads and never reset, so every post across the 1-thread and 32-thread runs has
// a distinct id: BENCH-0, BENCH-1, and so on.
std::atomic<int64_t> g_order{0};

void BM_LedgerPostDurable(benchmark::State& state) {
  Shared& s = shared();
  // Each thread makes its own HttpClient, so each keeps its own connection.
  HttpClient http(s.service->port());
  int64_t failures = 0;
  for (auto _ : state) {
    int64_t n = g_order++;
    auto a = http.post("/v1/ledger",
                       {{"id", "BENCH-" + std::to_string(n)}, {"kind", "ride"}, {"from", s.account},
                        {"to", "Driver"}, {"cents", 1200}, {"feeCents", 60}, {"tipCents", 100},
                        {"memo", "Phnom Penh to Kandal"}},
                       s.token);
    // A refused post is counted, not fatal, and still counts as a processed item.
    if (a.status != 200) ++failures;
  }
  state.counters["failures"] = static_cast<double>(failures);
  state.SetItemsProcessed(state.iterations());
}
// With UseRealTime, items per second is wall-clock throughput across all threads; MinTime(2) runs
// each thread count for at least two seconds.
BENCHMARK(BM_LedgerPostDurable)->Threads(1)->Threads(32)->UseRealTime()->MinTime(2);

void BM_CardGet(benchmark::State& state) {
  Shared& s = shared();
  HttpClient http(s.service->port());
  int64_t failures = 0;
  for (auto _ : state) {
    // Sent without the token.
    auto a = http.get("/v1/card");
    if (a.status != 200) ++failures;
  }
  state.counters["failures"] = static_cast<double>(failures);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CardGet)->Threads(1)->Threads(16)->UseRealTime()->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
