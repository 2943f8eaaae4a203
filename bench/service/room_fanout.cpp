// Room fan-out under load: N WebSocket members in one room of /v1/room, each saying once a second
// for S seconds (says spread evenly over each second), and the time from a say leaving its member
// to its "entry" arriving at every other member. The same client load runs against the real
// vora-service (fresh data directory, every line stored before it is announced) and against a
// plain Node.js `ws` broadcast room (ws_broadcast/server.js), side by side in one run.
//
//   room_fanout [--members 200] [--seconds 30] [--threads 2] [--rounds 1]
//               [--only vora|node|shared] [--node-dir DIR] [--vora-data-dir DIR]
//
// --only shared compares instead one vora-service on a PostgreSQL database with two sharing the
// database and a Redis (members alternate between them), both servers started by the program;
// the pair's figures are also split into entries from a member of the same instance and from
// one of the other ("cross").
//
// --vora-data-dir puts the service's database in DIR (for instance on tmpfs, to see how much of
// the say path is the disk's flush); by default it is a fresh temporary directory.
// Rounds alternate the order (vora node, node vora, ...) so a drift in machine load hits both.
// With more than one round, the run ends with each side's median of every figure over its rounds,
// and whether vora-service's p99, CPU per entry and join time are each at most Node's.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/service/local_servers.h"
#include "tests/support/service_process.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using asio::ip::tcp;
using Clock = std::chrono::steady_clock;
constexpr auto tupleAwaitable = asio::as_tuple(asio::use_awaitable);

int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

double secondsOf(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

// CPU seconds (user and system) this process has used: the load client.
double ownCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return secondsOf(u.ru_utime) + secondsOf(u.ru_stime);
}

// CPU seconds (user and system) used so far by the live child processes: the server under test.
double childrenCpuSeconds() {
  std::ifstream kids("/proc/self/task/" + std::to_string(getpid()) + "/children");
  const double tick = double(sysconf(_SC_CLK_TCK));
  double total = 0;
  long pid = 0;
  while (kids >> pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(line.substr(close + 1));
    std::string skip;
    for (int i = 0; i < 11; ++i) fields >> skip;  // state .. cmajflt
    double utime = 0, stime = 0;
    fields >> utime >> stime;
    total += (utime + stime) / tick;
  }
  return total;
}

std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
}

struct Options {
  int members = 200;
  int seconds = 30;
  int threads = 2;
  int rounds = 1;
  std::string only;
  std::string nodeDir = VORA_WS_BROADCAST_DIR;
  std::string voraDataDir;
};

// ---------------------------------------------------------------------------------------------
// The Node.js baseline as a child process on a loopback port of its own choosing.

class NodeServer {
 public:
  explicit NodeServer(const std::string& dir) : dir_(dir) {}
  NodeServer(const NodeServer&) = delete;
  NodeServer& operator=(const NodeServer&) = delete;
  ~NodeServer() { stop(); }

  bool start() {
    if (!std::filesystem::exists(dir_ + "/node_modules/ws")) {
      error_ = "the ws package is not installed: npm install --prefix " + dir_;
      return false;
    }
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return fail("pipe failed");
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) return fail("fork failed");
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(127);
      dup2(out[1], STDOUT_FILENO);
      setenv("PORT", "0", 1);
      const std::string script = dir_ + "/server.js";
      execlp("node", "node", script.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    // The first line says where it listens.
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    const auto at = line.find("\"port\":");
    if (line.find("\"listening\"") == std::string::npos || at == std::string::npos)
      return fail("node server did not start (is node installed?): " + line);
    port_ = static_cast<uint16_t>(std::atoi(line.c_str() + at + 7));
    return true;
  }
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  uint16_t port() const { return port_; }
  const std::string& error() const { return error_; }

 private:
  bool fail(std::string e) {
    error_ = std::move(e);
    return false;
  }
  std::string dir_;
  pid_t pid_ = -1;
  uint16_t port_ = 0;
  std::string error_;
};

// ---------------------------------------------------------------------------------------------
// One load run against one server.

struct Figures {
  int64_t expected = 0, received = 0, errors = 0;
  double joinSeconds = 0;     // from the first connect to the last frame, plus the quiet second
  double welcomeSeconds = 0;  // from the first connect to the last welcome
  double serverCpuUs = 0, clientCpuUs = 0;  // CPU per delivered entry while members say
  double p50 = 0, p90 = 0, p99 = 0, max = 0;  // milliseconds
  double crossP50 = 0, crossP99 = 0;  // entries said on the other instance, when there are two
  std::string load;
};

class FanoutRun {
 public:
  // Member i connects to ports[i % ports.size()].
  FanoutRun(const Options& o, std::vector<uint16_t> ports)
      : o_(o), ports_(std::move(ports)), sentAt_(size_t(o.members) * o.seconds) {
    for (int i = 0; i < o.members; ++i) members_.push_back(std::make_unique<Member>(ioc_, i));
  }

  Figures run() {
    Figures f;
    auto guard = asio::make_work_guard(ioc_);
    std::vector<std::thread> threads;
    for (int t = 0; t < o_.threads; ++t) threads.emplace_back([this] { ioc_.run(); });

    // Everyone joins; the room settles once no frame has arrived for a second (presence
    // updates of the joins).
    const auto joinStart = Clock::now();
    for (auto& m : members_) asio::co_spawn(m->ws.get_executor(), memberLoop(*m), asio::detached);
    const auto joinDeadline = joinStart + std::chrono::seconds(120);
    while (Clock::now() < joinDeadline &&
           (welcomed_ < o_.members || nowNs() - lastFrameNs_ < 1'000'000'000)) {
      if (errors_ > 0 && welcomed_ + errors_ >= o_.members) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // From the frames' own times, not the polling's.
    const int64_t startNs = std::chrono::duration_cast<std::chrono::nanoseconds>(joinStart.time_since_epoch()).count();
    f.joinSeconds = double(lastFrameNs_ - startNs) / 1e9 + 1.0;
    f.welcomeSeconds = double(lastWelcomeNs_ - startNs) / 1e9;
    if (welcomed_ < o_.members) {
      std::fprintf(stderr, "only %d of %d members joined\n", welcomed_.load(), o_.members);
    } else {
      start_ = Clock::now() + std::chrono::milliseconds(500);
      const double serverCpu0 = childrenCpuSeconds(), clientCpu0 = ownCpuSeconds();
      for (auto& m : members_) asio::co_spawn(m->ws.get_executor(), sayLoop(*m), asio::detached);
      const int64_t expected = int64_t(o_.members) * (o_.members - 1) * o_.seconds;
      const auto lastSay = start_ + std::chrono::seconds(o_.seconds);
      std::this_thread::sleep_for(lastSay - Clock::now());
      f.load = loadAverage();
      const auto deadline = Clock::now() + std::chrono::seconds(10);
      while (received_ < expected && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      f.expected = expected;
      const double delivered = std::max<double>(1, double(received_));
      f.serverCpuUs = (childrenCpuSeconds() - serverCpu0) * 1e6 / delivered;
      f.clientCpuUs = (ownCpuSeconds() - clientCpu0) * 1e6 / delivered;
    }

    stopping_ = true;
    for (auto& m : members_)
      asio::post(m->ws.get_executor(), [&m] {
        beast::error_code ec;
        beast::get_lowest_layer(m->ws).socket().close(ec);
      });
    guard.reset();
    for (auto& t : threads) t.join();

    f.received = received_;
    f.errors = errors_;
    std::vector<uint32_t> all, cross;
    for (auto& m : members_) {
      all.insert(all.end(), m->latencyUs.begin(), m->latencyUs.end());
      cross.insert(cross.end(), m->crossUs.begin(), m->crossUs.end());
    }
    all.insert(all.end(), cross.begin(), cross.end());
    auto at = [](std::vector<uint32_t>& v, double q) {
      auto k = static_cast<size_t>(q * double(v.size() - 1));
      std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
      return v[k] / 1000.0;
    };
    if (!all.empty()) {
      f.p50 = at(all, 0.50);
      f.p90 = at(all, 0.90);
      f.p99 = at(all, 0.99);
      f.max = *std::max_element(all.begin(), all.end()) / 1000.0;
    }
    if (!cross.empty()) {
      f.crossP50 = at(cross, 0.50);
      f.crossP99 = at(cross, 0.99);
    }
    return f;
  }

 private:
  struct Member {
    Member(asio::io_context& ioc, int index) : ws(asio::make_strand(ioc)), index(index) {}
    websocket::stream<beast::tcp_stream> ws;
    int index;
    bool welcomed = false;
    std::vector<uint32_t> latencyUs;  // touched only on the member's strand
    std::vector<uint32_t> crossUs;    // entries said by a member of another instance
  };

  static std::string joinFrame(int index) {
    char guest[32];
    std::snprintf(guest, sizeof guest, "guest-%08d", index);
    // All in one city, a little apart, as a crowd in one room would be.
    char frame[256];
    std::snprintf(frame, sizeof frame,
                  R"({"type":"join","room":"fanout","name":"Member %d","guest":"%s",)"
                  R"("lat":%.5f,"lng":%.5f,"radius":10,"face":"anon"})",
                  index, guest, 11.55 + (index % 20) * 0.001, 104.92 + (index / 20) * 0.001);
    return frame;
  }

  asio::awaitable<void> memberLoop(Member& m) {
    const uint16_t port = ports_[size_t(m.index) % ports_.size()];
    try {
      auto& socket = beast::get_lowest_layer(m.ws);
      co_await socket.async_connect(tcp::endpoint(asio::ip::address_v4::loopback(), port),
                                    asio::use_awaitable);
      socket.socket().set_option(tcp::no_delay(true));
      socket.expires_never();
      m.ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
      co_await m.ws.async_handshake("127.0.0.1:" + std::to_string(port), "/v1/room", asio::use_awaitable);
      m.ws.text(true);
      const std::string join = joinFrame(m.index);
      co_await m.ws.async_write(asio::buffer(join), asio::use_awaitable);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "member %d: %s\n", m.index, e.what());
      ++errors_;
      co_return;
    }
    beast::flat_buffer buffer;
    for (;;) {
      auto [ec, n] = co_await m.ws.async_read(buffer, tupleAwaitable);
      if (ec) {
        if (!stopping_) {
          std::fprintf(stderr, "member %d: %s\n", m.index, ec.message().c_str());
          ++errors_;
        }
        co_return;
      }
      const int64_t at = nowNs();
      lastFrameNs_ = at;
      const std::string_view text(static_cast<const char*>(buffer.data().data()), buffer.size());
      const std::string_view head = text.substr(0, 32);
      if (head.find(R"("type":"entry")") != std::string_view::npos) {
        onEntry(m, text, at);
      } else if (!m.welcomed && head.find(R"("type":"welcome")") != std::string_view::npos) {
        m.welcomed = true;
        ++welcomed_;
        lastWelcomeNs_ = at;
      }
      buffer.consume(buffer.size());
    }
  }

  // Entries carry the say's id "m<member>.<second>".
  void onEntry(Member& m, std::string_view text, int64_t at) {
    const auto key = text.find(R"("id":"m)");
    if (key == std::string_view::npos) return;
    char* end = nullptr;
    const char* p = text.data() + key + 7;
    const long from = std::strtol(p, &end, 10);
    if (*end != '.') return;
    const long k = std::strtol(end + 1, &end, 10);
    if (from < 0 || from >= o_.members || k < 0 || k >= o_.seconds || from == m.index) return;
    const int64_t sent = sentAt_[size_t(from) * o_.seconds + size_t(k)].load(std::memory_order_acquire);
    if (sent == 0) return;
    const bool cross = size_t(from) % ports_.size() != size_t(m.index) % ports_.size();
    (cross ? m.crossUs : m.latencyUs).push_back(static_cast<uint32_t>(std::max<int64_t>(0, (at - sent) / 1000)));
    ++received_;
  }

  asio::awaitable<void> sayLoop(Member& m) {
    asio::steady_timer timer(co_await asio::this_coro::executor);
    const auto offset = std::chrono::microseconds(1'000'000LL * m.index / o_.members);
    for (int k = 0; k < o_.seconds && !stopping_; ++k) {
      timer.expires_at(start_ + offset + std::chrono::seconds(k));
      co_await timer.async_wait(tupleAwaitable);
      const std::string frame = R"({"type":"say","kind":"text","text":"hello from )" +
                                std::to_string(m.index) + R"(","id":"m)" + std::to_string(m.index) +
                                "." + std::to_string(k) + R"("})";
      sentAt_[size_t(m.index) * o_.seconds + size_t(k)].store(nowNs(), std::memory_order_release);
      auto [ec, n] = co_await m.ws.async_write(asio::buffer(frame), tupleAwaitable);
      if (ec) co_return;  // the reader counts the failure
    }
  }

  const Options& o_;
  const std::vector<uint16_t> ports_;
  asio::io_context ioc_;
  std::vector<std::unique_ptr<Member>> members_;
  std::vector<std::atomic<int64_t>> sentAt_;
  Clock::time_point start_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> welcomed_{0};
  std::atomic<int> errors_{0};
  std::atomic<int64_t> received_{0};
  std::atomic<int64_t> lastFrameNs_{0};
  std::atomic<int64_t> lastWelcomeNs_{0};
};

void print(const char* name, const Figures& f) {
  std::printf("%-13s p50 %8.2f ms  p90 %8.2f ms  p99 %8.2f ms  max %8.2f ms  entries %lld/%lld  "
              "errors %lld  cpu/entry server %.1f us client %.1f us  join %.3f s (welcomed %.3f s)  load %s\n",
              name, f.p50, f.p90, f.p99, f.max, static_cast<long long>(f.received),
              static_cast<long long>(f.expected), static_cast<long long>(f.errors), f.serverCpuUs,
              f.clientCpuUs, f.joinSeconds, f.welcomeSeconds, f.load.c_str());
  if (f.crossP50 > 0)
    std::printf("%-13s of which cross-instance: p50 %8.2f ms  p99 %8.2f ms\n", "", f.crossP50, f.crossP99);
  std::fflush(stdout);
}

double medianOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Each side's median p99, CPU per entry and join time over the rounds, and the comparison.
void printMedians(const std::vector<Figures>& vora, const std::vector<Figures>& node) {
  auto median = [](const std::vector<Figures>& rounds, double Figures::*field) {
    std::vector<double> v;
    for (const Figures& f : rounds) v.push_back(f.*field);
    return medianOf(std::move(v));
  };
  struct Row {
    const char* name;
    double Figures::*field;
    const char* unit;
  };
  const Row rows[] = {{"p99", &Figures::p99, "ms"}, {"cpu/entry", &Figures::serverCpuUs, "us"},
                      {"join", &Figures::joinSeconds, "s"}};
  std::printf("medians over %zu rounds:", vora.size());
  bool all = true;
  for (const Row& r : rows) {
    const double v = median(vora, r.field), n = median(node, r.field);
    all = all && v <= n;
    std::printf("  %s %.3f / %.3f %s (%s)", r.name, v, n, r.unit, v <= n ? "at most Node's" : "over Node's");
  }
  std::printf("\nvora-service / node ws: %s\n", all ? "every median at most Node's" : "not every median at most Node's");
  std::fflush(stdout);
}

// The service's options for the load: `env` added to them.
vora::test::ServiceProcess::Options serviceOptions(
    const std::vector<std::pair<std::string, std::string>>& env) {
  vora::test::ServiceProcess::Options so;
  so.dev = false;
  // Every member connects from loopback: lift the per-address connection budget.
  so.env = {{"VORA_SERVICE_ACCESS_LOG", "0"}, {"VORA_SERVICE_CONNECTIONS_PER_ADDRESS", "1000000"}};
  so.env.insert(so.env.end(), env.begin(), env.end());
  return so;
}

// Writes the rooms settings for `o`'s load; removed with the returned guard.
struct LoadConfig {
  explicit LoadConfig(const Options& o)
      : path(std::filesystem::temp_directory_path() /
             ("room-fanout-" + std::to_string(getpid()) + ".json")) {
  // The room's line quota (10 a second by default) is a policy, not the fan-out under test: the
  // room here takes every member's say each second, as the Node room does.
    std::ofstream(path) << R"({"rooms":{"lineRate":)" << 2 * o.members << R"(,"lineBurst":)"
                        << 4 * o.members << R"(,"maxMembers":)" << o.members + 16 << "}}";
  }
  ~LoadConfig() {
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
  std::filesystem::path path;
};

std::optional<Figures> runVora(const Options& o) {
  vora::test::ServiceProcess::Options so = serviceOptions({});
  LoadConfig config(o);
  so.configFile = config.path.string();
  std::string dir;
  if (!o.voraDataDir.empty()) {
    // A fresh directory inside the given one for every run, removed afterwards.
    dir = o.voraDataDir + "/room-fanout-XXXXXX";
    if (!mkdtemp(dir.data())) {
      std::fprintf(stderr, "cannot make a directory in %s\n", o.voraDataDir.c_str());
      return std::nullopt;
    }
    so.dataDir = dir;
  }
  struct RemoveDir {
    std::string path;
    ~RemoveDir() {
      std::error_code ec;
      if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
  } removeDir{dir};
  vora::test::ServiceProcess service(so);
  if (!service.start()) {
    std::fprintf(stderr, "vora-service: %s\n", service.error().c_str());
    return std::nullopt;
  }
  return FanoutRun(o, {service.port()}).run();
}

// One service on a PostgreSQL database (`services` 1), or two sharing it and a Redis.
std::optional<Figures> runShared(const Options& o, int services) {
  vora::test::PostgresCluster pg;
  if (!pg.start() || !pg.createDatabase("fanout")) {
    std::fprintf(stderr, "postgresql: %s\n", pg.error().c_str());
    return std::nullopt;
  }
  vora::test::RedisServer redis;
  std::vector<std::pair<std::string, std::string>> env = {{"VORA_SERVICE_DATABASE_URL", pg.url("fanout")}};
  if (services > 1) {
    if (!redis.start()) {
      std::fprintf(stderr, "redis: %s\n", redis.error().c_str());
      return std::nullopt;
    }
    env.push_back({"VORA_SERVICE_REDIS_URL", redis.url()});
  }
  LoadConfig config(o);
  std::vector<std::unique_ptr<vora::test::ServiceProcess>> running;
  std::vector<uint16_t> ports;
  for (int i = 0; i < services; ++i) {
    auto so = serviceOptions(env);
    so.configFile = config.path.string();
    running.push_back(std::make_unique<vora::test::ServiceProcess>(so));
    if (!running.back()->start()) {
      std::fprintf(stderr, "vora-service: %s\n", running.back()->error().c_str());
      return std::nullopt;
    }
    ports.push_back(running.back()->port());
  }
  return FanoutRun(o, ports).run();
}

std::optional<Figures> runNode(const Options& o) {
  NodeServer node(o.nodeDir);
  if (!node.start()) {
    std::fprintf(stderr, "node: %s\n", node.error().c_str());
    return std::nullopt;
  }
  return FanoutRun(o, {node.port()}).run();
}

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) return false;
    const std::string v = argv[++i];
    if (a == "--members") o.members = std::atoi(v.c_str());
    else if (a == "--seconds") o.seconds = std::atoi(v.c_str());
    else if (a == "--threads") o.threads = std::atoi(v.c_str());
    else if (a == "--rounds") o.rounds = std::atoi(v.c_str());
    else if (a == "--only") o.only = v;
    else if (a == "--node-dir") o.nodeDir = v;
    else if (a == "--vora-data-dir") o.voraDataDir = v;
    else return false;
  }
  return o.members >= 2 && o.seconds >= 1 && o.threads >= 1 && o.rounds >= 1 &&
         (o.only.empty() || o.only == "vora" || o.only == "node" || o.only == "shared");
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, o)) {
    std::fprintf(stderr,
                 "usage: room_fanout [--members N] [--seconds S] [--threads T] [--rounds R] "
                 "[--only vora|node|shared] [--node-dir DIR] [--vora-data-dir DIR]\n");
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  std::printf("%d members in one room, each saying once a second for %d s; say -> entry at every "
              "other member; client on %d threads\n",
              o.members, o.seconds, o.threads);
  bool ok = true;
  if (o.only == "shared") {
    for (int r = 0; r < o.rounds; ++r)
      for (int services : r % 2 == 0 ? std::vector<int>{1, 2} : std::vector<int>{2, 1}) {
        auto f = runShared(o, services);
        if (!f) {
          ok = false;
          continue;
        }
        print(services == 1 ? "one instance" : "two + Redis", *f);
        if (f->received < f->expected || f->errors > 0) ok = false;
      }
    return ok ? 0 : 1;
  }
  std::vector<Figures> voraRounds, nodeRounds;
  for (int r = 0; r < o.rounds; ++r) {
    std::vector<std::string> order = r % 2 == 0 ? std::vector<std::string>{"vora", "node"}
                                                : std::vector<std::string>{"node", "vora"};
    for (const auto& who : order) {
      if (!o.only.empty() && o.only != who) continue;
      auto f = who == "vora" ? runVora(o) : runNode(o);
      if (!f) {
        ok = false;
        continue;
      }
      print(who == "vora" ? "vora-service" : "node ws", *f);
      if (f->received < f->expected || f->errors > 0) ok = false;
      (who == "vora" ? voraRounds : nodeRounds).push_back(*f);
    }
  }
  if (o.rounds > 1 && !voraRounds.empty() && !nodeRounds.empty()) printMedians(voraRounds, nodeRounds);
  return ok ? 0 : 1;
}
