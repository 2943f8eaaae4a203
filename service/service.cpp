/*
 * Starts the HTTP service, or runs one admin command against the store, and either way returns the
 * process exit code. serve() checks the Redis and database settings, locks a SQLite file, opens
 * the store, builds the I/O context and two thread pools, and registers every route plus the
 * metrics. It then starts the server, a sweep timer and a signal handler, and runs the context on
 * the configured threads. Once the context stops it joins the pools and stops the ledger. admin()
 * parses its words and a --note option, then maps each command to one or two store calls that
 * print JSON lines.
 */
#include "service/service.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>

#include "service/api/requests.h"
#include "service/auth/sessions.h"
#include "service/cluster/redis_link.h"
#include "service/core/crypto.h"
#include "service/core/log.h"
#include "service/http/offload.h"
#include "service/http/server.h"
#include "service/ledger/ledger.h"
#include "service/ops/metrics.h"
#include "service/relay/packet_relay.h"
#include "service/room/rooms.h"
#include "service/routes.h"

namespace vora::service {

// Registers GET /health. It answers 200 with database ok when the store answers, and 503 with
// database_unavailable when the store throws StoreUnavailable. The redis field appears only when a
// link was made, and its state never changes the status code.
void addHealthRoutes(Router& router, Context& ctx, const RedisLink* redis) {
  Store& store = ctx.store;
  router.add(Method::Get, "/health", [&store, redis](const Request&) {
    // Touches the store so a broken database shows as unhealthy (and a balancer skips us).
    bool database = true;
    try {
      // The partner list is thrown away; only whether the call throws matters. Any other exception
      // is not caught here.
      store.suspendedPartners();
    } catch (const StoreUnavailable&) {
      database = false;
    }
    Json body = database ? Json{{"ok", true}, {"database", "ok"}}
                         : Json{{"error", "database_unavailable"}, {"database", "unreachable"}};
    // Without Redis this service still serves its own members and clients; every instance
    // shares the one Redis, so its loss is reported but does not take them all out of the
    // balancer.
    if (redis) body["redis"] = redis->up() ? "ok" : "unreachable";
    return jsonResponse(database ? 200 : 503, body);
  });
}

namespace {

// An exclusive lock beside the database, held until the process ends (the kernel drops it even
// on a crash). A second service on the same database would append ledger lines its twin's tree
// never sees.
class DatabaseLock {
 public:
  // The lock file sits next to the database, so data/vora.db gives data/vora.db.lock, and it is
  // created owner-only if missing. LOCK_NB makes a held lock fail at once with EWOULDBLOCK instead
  // of blocking startup; any other failure keeps the system's message.
  explicit DatabaseLock(const std::string& database) : path_(database + ".lock") {
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) error_ = std::strerror(errno);
    else if (::flock(fd_, LOCK_EX | LOCK_NB) != 0)
      error_ = errno == EWOULDBLOCK ? "another vora-service is serving this data" : std::strerror(errno);
  }
  // Closing the descriptor releases the flock, so the lock lasts exactly as long as this object.
  ~DatabaseLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  DatabaseLock(const DatabaseLock&) = delete;
  DatabaseLock& operator=(const DatabaseLock&) = delete;
  // Empty when the lock is held.
  const std::string& error() const { return error_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string error_;
  int fd_ = -1;
};

// A PostgreSQL store gets a pool of databaseConnections connections; a SQLite store takes the file
// path alone. Either may throw, which serve() reports and admin() lets escape.
std::unique_ptr<Store> openStore(const Settings& settings) {
  if (settings.postgres()) return openPostgresStore(settings.database(), settings.databaseConnections);
  return openSqliteStore(settings.database());
}

// What the logs may say about the database: a PostgreSQL address may hold a password.
std::string databaseLabel(const Settings& settings) {
  return settings.postgres() ? std::string("postgresql") : settings.database();
}

}  // namespace

// Works on a copy so the port actually bound can be written back into listenPort before it is
// logged.
int serve(const Settings& given) {
  Settings settings = given;
  log::setAccessLog(settings.accessLog);
  std::optional<RedisAddress> redisAddress;
  // A malformed Redis URL, or Redis without PostgreSQL, is a settings error and exits with 2;
  // runtime failures below exit with 1.
  if (!settings.redisUrl.empty()) {
    redisAddress = parseRedisUrl(settings.redisUrl);
    if (!redisAddress) {
      std::fprintf(stderr, "the redis setting must be redis://[[USER]:PASSWORD@]HOST[:PORT][/DB]\n");
      return 2;
    }
    // Redis joins services that share one database; a SQLite file has one service.
    if (!settings.postgres()) {
      std::fprintf(stderr, "the redis setting needs a postgresql:// database\n");
      return 2;
    }
  }
  // Services sharing a PostgreSQL database coordinate through it; a SQLite file has one owner.
  std::optional<DatabaseLock> lock;
  // The lock is taken before the store is opened, so a second service on the same file stops
  // before touching it. The optional keeps the lock alive until serve() returns.
  if (!settings.postgres()) {
    lock.emplace(settings.database());
    if (!lock->error().empty()) {
      log::error("database_locked", {{"lock", lock->path()}, {"what", lock->error()}});
      std::fprintf(stderr, "cannot lock %s: %s\n", lock->path().c_str(), lock->error().c_str());
      return 1;
    }
  }
  std::unique_ptr<Store> store;
  try {
    store = openStore(settings);
  } catch (const std::exception& e) {
    log::error("database_failed", {{"database", databaseLabel(settings)}, {"what", e.what()}});
    std::fprintf(stderr, "cannot open the database: %s\n", e.what());
    return 1;
  }
  setSessionLifetimes({settings.sessionIdleSeconds, settings.sessionMaxSeconds});
  asio::io_context ioc(settings.ioThreads);
  // Two separate pools. workers is handed to the server and runs the sweep below; outbound runs
  // calls such as the route planner's, so slow remote calls wait on their own threads.
  asio::thread_pool workers(static_cast<size_t>(settings.workers));
  asio::thread_pool outbound(static_cast<size_t>(settings.outboundThreads));
  std::unique_ptr<RedisLink> redis;
  if (redisAddress) redis = std::make_unique<RedisLink>(ioc, *redisAddress);
  // Everything registered below refers to objects on serve()'s stack (the metrics lambda captures
  // by reference). They stay alive because serve() returns only after every thread is joined.
  Context ctx{settings, *store, ioc, workers, outbound, redis.get()};
  Ledger ledger(*store);
  PacketRelay packetRelay(settings.relay, redis.get());
  Rooms rooms(ctx);

  Router router;
  addHealthRoutes(router, ctx, redis.get());
  addSignInRoutes(router, ctx);
  addPasskeyRoutes(router, ctx);
  addProviderRoutes(router, ctx);
  addLedgerRoutes(router, ctx, ledger);
  addTrustRoutes(router, ctx);
  addDriverRoutes(router, ctx);
  addPhoneRoutes(router, ctx);
  addPacketRelayRoutes(router, packetRelay);
  addCardRoutes(router, ctx);
  addRouteRoutes(router, ctx);
  addRoomRoutes(router, ctx, rooms);
  // The server's own count is read through a pointer: the server is made after the routes.
  Server* serverForMetrics = nullptr;
  router.add(Method::Get, "/metrics", [&, &server = serverForMetrics](const Request&) {
    using metrics::Gauge;
    std::vector<Gauge> gauges = {
        {"vora_open_connections", "Open HTTP and WebSocket connections.",
         [&] { return server ? double(server->connectionCount()) : 0.0; }},
        {"vora_rooms", "Rooms in memory.", [&] { return double(rooms.counts().first); }},
        {"vora_room_members", "Members of the rooms in memory.",
         [&] { return double(rooms.counts().second); }},
        {"vora_relay_clients", "Keys connected to the packet relay.",
         [&] { return double(packetRelay.clientCount()); }},
        {"vora_ledger_lines", "Lines in this service's ledger tree.",
         [&] { return double(ledger.size()); }},
    };
    if (redis)
      gauges.push_back({"vora_redis_up", "1 while the link to Redis is up.",
                        [&] { return redis->up() ? 1.0 : 0.0; }});
    Response r;
    r.status = 200;
    r.contentType = "text/plain; version=0.0.4";
    r.body = metrics::render(gauges);
    return r;
  });

  Server server(settings, router, ioc, workers);
  serverForMetrics = &server;
  // The Redis link and room syncing start only when Redis is configured, after the server object
  // exists and before listen().
  if (redis) {
    redis->start();
    rooms.start();
  }
  // The port listen() answers replaces the configured one, so the log below shows the real port.
  settings.listenPort = server.listen();
  log::event("listening", {{"host", settings.listenHost},
                           {"port", settings.listenPort},
                           {"tls", !settings.tlsCert.empty()},
                           {"database", databaseLabel(settings)},
                           {"redis", redis != nullptr},
                           {"dev", settings.dev}});
  server.start();
  if (settings.dev)
    log::error("development_mode",
               {{"warning", "sign-in codes of an unconfigured WhatsApp sender are answered to the "
                            "client; do not use for real accounts"}});

  // Expired challenges, provider sign-ins, codes and sessions go on a timer, not in the requests
  // that add new ones.
  asio::co_spawn(
      ioc,
      [&]() -> asio::awaitable<void> {
        // One timer is reused for every round. Rounds are sweepSeconds apart, counted from the end
        // of the previous sweep.
        asio::steady_timer t(ioc);
        for (;;) {
          t.expires_after(std::chrono::seconds(settings.sweepSeconds));
          auto [ec] = co_await t.async_wait(asio::as_tuple(asio::use_awaitable));
          // A wait error (the timer cancelled or the context stopped), or a server already
          // stopping, ends this coroutine for good.
          if (ec || server.stopping()) co_return;
          try {
            // The store call blocks, so it is handed to the worker pool rather than run on an I/O
            // thread.
            int64_t removed = co_await offload(workers, [&] {
              return store->sweepExpired(unixNow(), settings.sessionIdleSeconds,
                                         settings.sessionMaxSeconds);
            });
            if (removed > 0) log::event("swept", {{"rows", removed}});
          } catch (const std::exception& e) {
            // A failed sweep is only logged; the loop goes on and the next round tries every table
            // again.
            log::error("sweep_failed", {{"what", e.what()}});
          }
        }
      },
      asio::detached);

  // SIGTERM / SIGINT: stop accepting, let requests in flight finish, close WebSockets, then
  // leave once every connection is gone (or after a grace period).
  asio::signal_set signals(ioc, SIGTERM, SIGINT);
  // The handler fires once; an error means the wait was cancelled, not that a signal arrived.
  signals.async_wait([&](const boost::system::error_code& ec, int sig) {
    if (ec) return;
    log::event("stopping", {{"signal", sig}});
    rooms.stop();
    server.stop();
    asio::co_spawn(
        ioc,
        [&]() -> asio::awaitable<void> {
          asio::steady_timer t(ioc);
          // Polls every 20 ms until no connection is left or drainSeconds pass; with drainSeconds
          // 10 that is at most about 500 polls. ioc.stop() then makes every run() return, whether
          // connections remain or not.
          auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(settings.drainSeconds);
          while (server.connectionCount() > 0 && std::chrono::steady_clock::now() < deadline) {
            t.expires_after(std::chrono::milliseconds(20));
            co_await t.async_wait(asio::use_awaitable);
          }
          ioc.stop();
        },
        asio::detached);
  });

  std::vector<std::thread> threads;
  // The calling thread is one of the ioThreads, so the loop starts at 1: ioThreads 4 starts three
  // extra threads.
  for (int i = 1; i < settings.ioThreads; ++i) threads.emplace_back([&] { ioc.run(); });
  ioc.run();
  for (auto& t : threads) t.join();
  // After the context stops, both pools are joined, and only then is the ledger stopped.
  workers.join();
  outbound.join();
  ledger.stop();
  log::event("stopped");
  return 0;
}

namespace {

// Prints the command summary and returns 2, the same code serve() uses for bad settings.
int adminUsage() {
  std::fputs("admin commands: reports | drivers | driver STAFF_ID | "
             "review PARTNER approved|rejected|suspended [--note TEXT] | "
             "lift PARTNER [--note TEXT] | link ACCOUNT PARTNER\n",
             stderr);
  return 2;
}

void print(const Json& j) { std::printf("%s\n", j.dump().c_str()); }

}  // namespace

// Each command is matched by its first word and its exact word count, so extra or missing
// arguments fall through to the usage text.
int admin(const Settings& settings, const std::vector<std::string>& args) {
  std::string note;
  std::vector<std::string> words;
  // --note takes the next argument wherever it appears. A trailing --note with nothing after it
  // stays a word: "reports --note" gives the two words reports and --note, which prints the usage.
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--note" && i + 1 < args.size()) note = args[++i];
    else words.push_back(args[i]);
  }
  // Options alone (`--note X`) name no command.
  if (words.empty()) return adminUsage();
  // The store is opened only once some words are present. An open failure is not caught and leaves
  // admin() as an exception.
  auto store = openStore(settings);
  const std::string& cmd = words[0];
  if (cmd == "reports" && words.size() == 1) {
    for (const auto& r : store->openReports())
      print({{"id", r.id}, {"reporter", r.reporter}, {"kind", r.kind}, {"category", r.category},
             {"subjectId", r.subjectId}, {"status", r.status},
             {"filed", jr::formatDateTime(Instant(std::chrono::seconds(r.createdAt)))}});
    return 0;
  }
  if (cmd == "drivers" && words.size() == 1) {
    for (const auto& a : store->pendingDriverApplications()) {
      // A profile that does not parse is read as an empty object, so its name and vehicle print as
      // empty strings.
      Json p = parseUntrusted(a.profile).value_or(Json::object());
      print({{"staffId", a.staffId}, {"account", a.accountId},
             {"legalName", jr::textOr(p, "legalName", "")},
             {"vehicleKind", jr::textOr(p, "vehicleKind", "")},
             {"submitted", jr::formatDateTime(Instant(std::chrono::seconds(a.submittedAt)))}});
    }
    return 0;
  }
  if (cmd == "driver" && words.size() == 2) {
    auto a = store->driverApplicationOf(words[1]);
    if (!a) {
      std::fprintf(stderr, "no driver profile under %s\n", words[1].c_str());
      return 1;
    }
    print(driverProfileAnswer(*store, *a));
    return 0;
  }
  if (cmd == "review" && words.size() == 3) {
    const std::string& review = words[2];
    if (review != "approved" && review != "rejected" && review != "suspended") return adminUsage();
    // approved clears the suspension; rejected and suspended set it. The partner's open reports
    // close as dismissed for approved and as upheld otherwise.
    Partner p{words[1], review, note, review != "approved"};
    store->setReview(p, review == "approved" ? "dismissed" : "upheld", unixNow());
    print({{"partner", p.id}, {"review", p.review}, {"note", p.note}, {"suspended", p.suspended}});
    return 0;
  }
  if (cmd == "lift" && words.size() == 2) {
    // An unknown partner starts from a default Partner carrying only the id.
    Partner fresh;
    fresh.id = words[1];
    Partner p = store->partner(words[1]).value_or(fresh);
    // Only suspended or none become approved; any other review, such as rejected, is kept. The
    // suspension is lifted in every case, and open reports close as dismissed.
    if (p.review == "suspended" || p.review == "none") p.review = "approved";
    p.note = note;
    p.suspended = false;
    store->setReview(p, "dismissed", unixNow());
    print({{"partner", p.id}, {"review", p.review}, {"note", p.note}, {"suspended", false}});
    return 0;
  }
  if (cmd == "link" && words.size() == 3) {
    store->linkPartner(words[1], words[2]);
    print({{"account", words[1]}, {"partner", words[2]}});
    return 0;
  }
  return adminUsage();
}

}  // namespace vora::service
