// Memory of idle WebSockets and idle room members: N sockets open on /v1/room without joining,
// then all of them join one room and stay quiet. The service's resident memory is read from
// /proc after each step has settled (no frame for two seconds).
//
//   idle_members [--members 10000] [--threads 2]
//
// Both this program and the service raise their open-file soft limit to the hard limit; N is
// bounded by it (one descriptor per socket on each side).
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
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
#include <string>
#include <thread>
#include <vector>

#include "tests/support/service_process.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using asio::ip::tcp;
using Clock = std::chrono::steady_clock;
constexpr auto tupleAwaitable = asio::as_tuple(asio::use_awaitable);

int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

// Resident memory in KiB of the one child process (the service).
long serviceRssKiB() {
  // Reads the children list of the main thread (its task id equals the pid) and takes only the
  // first pid listed as the service; returns -1 when there is no child or no VmRSS line, and atol
  // skips the spaces after "VmRSS:" and stops at " kB".
  std::ifstream kids("/proc/self/task/" + std::to_string(getpid()) + "/children");
  long pid = 0;
  if (!(kids >> pid)) return -1;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// Each member's stream runs on its own strand, so its coroutine and the close posted to it at
// shutdown never run at the same time on different pool threads.
struct Member {
  explicit Member(asio::io_context& ioc) : ws(asio::make_strand(ioc)) {}
  websocket::stream<beast::tcp_stream> ws;
};

class Crowd {
 public:
  Crowd(int members, uint16_t port) : port_(port) {
    for (int i = 0; i < members; ++i) members_.push_back(std::make_unique<Member>(ioc_));
  }

  void run(int threads) {
    // The work guard keeps the pool threads in ioc_.run while no coroutine has been spawned yet
    // and between the two phases.
    auto guard = asio::make_work_guard(ioc_);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) pool.emplace_back([this] { ioc_.run(); });

    // Taken before any socket opens, so both per-socket figures leave out the service's own
    // startup memory; for example a base of 20480 KiB and 60480 KiB with 10000 sockets open gives
    // 4.0 KiB each.
    const long base = serviceRssKiB();
    for (size_t i = 0; i < members_.size(); ++i)
      asio::co_spawn(members_[i]->ws.get_executor(), connect(*members_[i]), asio::detached);
    // Failed connects count toward done, so a refused socket does not hold settle until its
    // ten-minute deadline.
    settle([&] { return connected_.load() + errors_.load() >= int(members_.size()); });
    const long open = serviceRssKiB();

    joinAt_ = nowMs();
    for (size_t i = 0; i < members_.size(); ++i)
      asio::co_spawn(members_[i]->ws.get_executor(), join(*members_[i], int(i)), asio::detached);
    settle([&] { return welcomed_.load() + errors_.load() >= int(members_.size()); });
    const double joinSeconds = double(lastWelcomeMs_ - joinAt_) / 1000.0;
    const long joined = serviceRssKiB();

    const double n = double(members_.size());
    std::printf("members %zu  errors %d  service RSS: at start %.1f MiB, %zu idle sockets %.1f MiB "
                "(%.1f KiB each), joined to one room %.1f MiB (%.1f KiB per member)  all welcomed "
                "after %.1f s\n",
                members_.size(), errors_.load(), base / 1024.0, members_.size(), open / 1024.0,
                double(open - base) / n, joined / 1024.0, double(joined - base) / n, joinSeconds);
    std::fflush(stdout);
    // Set before the sockets close, so the read errors those closes cause in join are neither
    // printed nor counted.
    stopping_ = true;
    for (auto& m : members_)
      asio::post(m->ws.get_executor(), [&m] {
        beast::error_code ec;
        beast::get_lowest_layer(m->ws).socket().close(ec);
      });
    // Dropping the guard and stopping ioc_ lets the pool threads return even though reads are
    // still outstanding.
    guard.reset();
    ioc_.stop();
    for (auto& t : pool) t.join();
  }

  int errors() const { return errors_; }

 private:
  // Waits for `done`, then until no frame arrived for two seconds.
  template <class Done>
  void settle(Done done) {
    // The deadline bounds the wait when done never holds or frames keep arriving.
    const auto deadline = Clock::now() + std::chrono::minutes(10);
    // lastFrameMs_ moves on every connect and every frame read, so this also waits out the
    // presence traffic that follows the joins.
    while (Clock::now() < deadline && (!done() || nowMs() - lastFrameMs_ < 2000))
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }

  asio::awaitable<void> connect(Member& m) {
    try {
      auto& socket = beast::get_lowest_layer(m.ws);
      // The 60 s expiry covers connect and handshake only; it is lifted afterwards so a socket
      // left idle is not closed by it.
      socket.expires_after(std::chrono::seconds(60));
      co_await socket.async_connect(tcp::endpoint(asio::ip::address_v4::loopback(), port_),
                                    asio::use_awaitable);
      co_await m.ws.async_handshake("127.0.0.1:" + std::to_string(port_), "/v1/room",
                                    asio::use_awaitable);
      socket.expires_never();
      m.ws.text(true);
      ++connected_;
      lastFrameMs_ = nowMs();
    } catch (const std::exception& e) {
      // Every failure is counted, but only the first five are printed.
      if (errors_++ < 5) std::fprintf(stderr, "connect: %s\n", e.what());
    }
  }

  asio::awaitable<void> join(Member& m, int index) {
    char frame[256];
    // Members sit on a grid 100 columns wide and 0.001 degree apart; index 250 gets lat 11.60000
    // and lng 104.92200.
    std::snprintf(frame, sizeof frame,
                  R"({"type":"join","room":"idle","name":"Member %d","guest":"guest-%08d",)"
                  R"("lat":%.5f,"lng":%.5f,"radius":10,"face":"anon"})",
                  index, index, 11.55 + (index % 100) * 0.001, 104.92 + (index / 100) * 0.001);
    auto [wec, wn] = co_await m.ws.async_write(asio::buffer(std::string(frame)), tupleAwaitable);
    if (wec) {
      if (errors_++ < 5) std::fprintf(stderr, "join: %s\n", wec.message().c_str());
      co_return;
    }
    beast::flat_buffer buffer;
    bool welcomed = false;
    for (;;) {
      auto [ec, n] = co_await m.ws.async_read(buffer, tupleAwaitable);
      if (ec) {
        if (!stopping_ && errors_++ < 5) std::fprintf(stderr, "read: %s\n", ec.message().c_str());
        co_return;
      }
      lastFrameMs_ = nowMs();
      // Each member counts its welcome once, and only the first 32 bytes of a frame are searched,
      // so the type must appear near its start.
      if (!welcomed) {
        const std::string_view head(static_cast<const char*>(buffer.data().data()),
                                    std::min<size_t>(buffer.size(), 32));
        if (head.find(R"("type":"welcome")") != std::string_view::npos) {
          welcomed = true;
          ++welcomed_;
          lastWelcomeMs_ = nowMs();
        }
      }
      // Emptied after every frame so the buffer does not grow while the member stays connected.
      buffer.consume(buffer.size());
    }
  }

  asio::io_context ioc_;
  uint16_t port_;
  std::vector<std::unique_ptr<Member>> members_;
  // Atomic because coroutines on the pool threads update them while run's own thread polls them.
  std::atomic<int> connected_{0}, welcomed_{0}, errors_{0};
  std::atomic<int64_t> lastFrameMs_{0}, lastWelcomeMs_{0};
  int64_t joinAt_ = 0;
  std::atomic<bool> stopping_{false};
};

}  // namespace

int main(int argc, char** argv) {
  int members = 10000, threads = 2;
  // Flags are read as flag and value pairs; a trailing flag with no value is ignored, and atoi
  // turns a non-number into 0.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--members") members = std::atoi(argv[i + 1]);
    else if (a == "--threads") threads = std::atoi(argv[i + 1]);
    else {
      std::fprintf(stderr, "usage: idle_members [--members N] [--threads T]\n");
      return 2;
    }
  }
  // Raised before the service starts, so it inherits the limit.
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
  // Each socket takes one descriptor here; 64 are kept spare for this program's other files.
  if (rlim_t(members) + 64 > files.rlim_cur) {
    std::fprintf(stderr, "%d members need more than the %llu open files allowed\n", members,
                 static_cast<unsigned long long>(files.rlim_cur));
    return 2;
  }
  // A write to a socket the service has closed then returns an error instead of ending the
  // process.
  signal(SIGPIPE, SIG_IGN);

  // A room as large as the crowd, and no join deadline, so the sockets may sit idle unjoined.
  const auto config = std::filesystem::temp_directory_path() /
                      ("vora-idle-" + std::to_string(getpid()) + ".json");
  std::ofstream(config) << R"({"rooms":{"maxMembers":)" << members + 16
                        << R"(,"joinTimeoutMs":0}})";
  vora::test::ServiceProcess::Options so;
  so.dev = false;
  so.configFile = config.string();
  // Every socket comes from loopback, so the per-address connection cap is lifted, and access
  // logging is turned off.
  so.env = {{"VORA_SERVICE_ACCESS_LOG", "0"}, {"VORA_SERVICE_CONNECTIONS_PER_ADDRESS", "1000000"}};
  vora::test::ServiceProcess service(so);
  if (!service.start()) {
    std::fprintf(stderr, "vora-service: %s\n", service.error().c_str());
    return 1;
  }
  Crowd crowd(members, service.port());
  crowd.run(threads);
  std::filesystem::remove(config);
  // Exits 1 when any connect, join write or read before shutdown failed.
  return crowd.errors() == 0 ? 0 : 1;
}
