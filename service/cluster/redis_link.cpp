#include "service/cluster/redis_link.h"

#include <hiredis/hiredis.h>
#include <sodium.h>

#include <array>
#include <deque>
#include <exception>
#include <future>
#include <map>
#include <new>
#include <stdexcept>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "service/core/log.h"
#include "service/ops/metrics.h"

namespace vora::service {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
// Completion token that hands back the error code in a tuple instead of throwing, so each await
// checks `ec` itself.
constexpr auto tuple_awaitable = asio::as_tuple(asio::use_awaitable);

std::optional<RedisAddress> parseRedisUrl(const std::string& url) {
  constexpr std::string_view scheme = "redis://";
  if (url.compare(0, scheme.size(), scheme) != 0) return std::nullopt;
  std::string rest = url.substr(scheme.size());
  RedisAddress a;
  // Credentials first: a password may hold '/' or '@'.
  if (size_t at = rest.rfind('@'); at != std::string::npos) {
    // The last '@' ends the credentials. They split at the first ':', so a user cannot contain ':'
    // but a password can. Without a ':' the whole part is the password.
    std::string credentials = rest.substr(0, at);
    rest.erase(0, at + 1);
    size_t colon = credentials.find(':');
    if (colon == std::string::npos) {
      a.password = credentials;
    } else {
      a.user = credentials.substr(0, colon);
      a.password = credentials.substr(colon + 1);
    }
  }
  if (size_t slash = rest.find('/'); slash != std::string::npos) {
    std::string db = rest.substr(slash + 1);
    rest.resize(slash);
    if (!db.empty()) {
      // At most four digits, so stoi cannot overflow. An empty database after '/' leaves the
      // default 0.
      if (db.size() > 4 || db.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
      a.database = std::stoi(db);
    }
  }
  std::string port;
  // A bracketed host is taken as IPv6: "[::1]:6380" gives host "::1" and port 6380. Anything after
  // ']' must start with ':'.
  if (!rest.empty() && rest[0] == '[') {
    size_t close = rest.find(']');
    if (close == std::string::npos) return std::nullopt;
    a.host = rest.substr(1, close - 1);
    if (close + 1 < rest.size()) {
      if (rest[close + 1] != ':') return std::nullopt;
      port = rest.substr(close + 2);
    }
  } else if (size_t colon = rest.rfind(':'); colon != std::string::npos) {
    // Unbracketed hosts split at the last ':'.
    a.host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
  } else {
    a.host = rest;
  }
  if (a.host.empty()) return std::nullopt;
  if (!port.empty()) {
    // At most five digits keeps stoi in range before the 1..65535 check. An empty port keeps the
    // default.
    if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    int p = std::stoi(port);
    if (p < 1 || p > 65535) return std::nullopt;
    a.port = static_cast<uint16_t>(p);
  }
  return a;
}

namespace {

// The cap applies only while disconnected. enqueue refuses new kept commands once `kept` reaches
// it.
constexpr size_t kMaxKept = 100000;  // kept commands waiting for the link at most

// Passing explicit lengths lets arguments hold binary data and NUL bytes. A negative result from
// hiredis is treated as out of memory.
std::string format(const std::vector<std::string>& args) {
  std::vector<const char*> argv;
  std::vector<size_t> lengths;
  for (const auto& a : args) {
    argv.push_back(a.data());
    lengths.push_back(a.size());
  }
  char* out = nullptr;
  int n = redisFormatCommandArgv(&out, static_cast<int>(args.size()), argv.data(), lengths.data());
  if (n < 0) throw std::bad_alloc();
  std::string bytes(out, static_cast<size_t>(n));
  redisFreeCommand(out);
  return bytes;
}

// Recursive copy out of hiredis memory. Reply types not listed here map to Nil.
RedisReply convert(const redisReply* r) {
  RedisReply out;
  switch (r->type) {
    case REDIS_REPLY_STATUS: out.type = RedisReply::Status; break;
    case REDIS_REPLY_ERROR: out.type = RedisReply::Error; break;
    case REDIS_REPLY_INTEGER: out.type = RedisReply::Integer; break;
    case REDIS_REPLY_STRING: out.type = RedisReply::String; break;
    case REDIS_REPLY_ARRAY: out.type = RedisReply::Array; break;
    default: out.type = RedisReply::Nil; break;
  }
  out.integer = r->integer;
  if (r->str) out.text.assign(r->str, r->len);
  for (size_t i = 0; i < r->elements; ++i) out.elements.push_back(convert(r->element[i]));
  return out;
}

// The replies in the bytes a connection receives.
class ReplyReader {
 public:
  ReplyReader() : reader_(redisReaderCreate()) {
    if (!reader_) throw std::bad_alloc();
  }
  ~ReplyReader() { redisReaderFree(reader_); }
  ReplyReader(const ReplyReader&) = delete;
  ReplyReader& operator=(const ReplyReader&) = delete;

  // The reader buffers bytes across calls, so one reply may span several reads.
  void feed(const char* data, size_t n) {
    if (redisReaderFeed(reader_, data, n) != REDIS_OK) throw std::runtime_error("redis: reader full");
  }
  // The next whole reply; nullopt until more bytes come. Throws on a protocol error.
  std::optional<RedisReply> next() {
    void* raw = nullptr;
    // A protocol error throws, and the thrown error ends the current connection.
    if (redisReaderGetReply(reader_, &raw) != REDIS_OK)
      throw std::runtime_error(std::string("redis: ") + reader_->errstr);
    if (!raw) return std::nullopt;
    auto* reply = static_cast<redisReply*>(raw);
    RedisReply out = convert(reply);
    freeReplyObject(reply);
    return out;
  }

 private:
  redisReader* reader_;
};

}  // namespace

// Lambdas hold this through shared_ptr, so the state outlives RedisLink while coroutines or posted
// work still run.
struct RedisLink::State : std::enable_shared_from_this<RedisLink::State> {
  struct Pending {
    std::string bytes;
    ReplyHandler onReply;
    // Whether the command survives a lost link and is resent.
    bool kept = false;
  };
  struct Subscription {
    uint64_t id = 0;
    MessageHandler onMessage;
    ReadyHandler onReady;
  };

  State(asio::io_context& ioc, RedisAddress a)
      : strand(asio::make_strand(ioc)),
        address(std::move(a)),
        cmd(strand),
        sub(strand),
        cmdSignal(strand),
        subSignal(strand),
        pause(strand) {}

  asio::strand<asio::io_context::executor_type> strand;
  const RedisAddress address;
  // Everything below is the strand's.
  tcp::socket cmd, sub;
  std::unique_ptr<ReplyReader> cmdReader, subReader;
  // The two signal timers are never meant to expire: a writer waits on them, and cancel() wakes it
  // when new output is queued. `pause` is the reconnect backoff.
  asio::steady_timer cmdSignal, subSignal, pause;
  std::deque<Pending> waiting;   // commands not yet written
  std::deque<Pending> inflight;  // written, waiting for their replies in order
  size_t kept = 0;               // kept commands in both
  std::string subOut;            // subscription commands not yet written
  std::map<std::string, Subscription, std::less<>> subs;
  bool connected = false;
  bool stopped = false;
  bool everUp = false;
  // `up`, `connected` and `nextSubscription` are atomic because up() and subscribe() touch them
  // from other threads.
  std::atomic<bool> up{false};
  std::atomic<uint64_t> nextSubscription{1};

  // After stop, the command is dropped and its handler is never called. While the link is down,
  // non-kept commands fail at once; kept ones queue until the cap.
  void enqueue(Pending p) {
    if (stopped) return;
    if (!connected && (!p.kept || kept >= kMaxKept)) {
      if (p.onReply) p.onReply(std::nullopt);
      return;
    }
    if (p.kept) ++kept;
    waiting.push_back(std::move(p));
    cmdSignal.cancel();
  }

  // While disconnected nothing is queued. On reconnect, run sends one SUBSCRIBE for every channel
  // still in `subs`.
  void writeSubscription(const std::vector<std::string>& args) {
    if (!connected) return;
    subOut += format(args);
    subSignal.cancel();
  }

  asio::awaitable<void> run() {
    using namespace asio::experimental::awaitable_operators;
    // The pause between attempts grows 100, 200, 400, 800, 1600, then 2000 ms and stays there. A
    // successful connection resets it.
    auto backoff = std::chrono::milliseconds(100);
    while (!stopped) {
      bool opened = false;
      try {
        // Fresh readers for each attempt keep partial bytes from a dead connection out of the new
        // one.
        cmdReader = std::make_unique<ReplyReader>();
        subReader = std::make_unique<ReplyReader>();
        // Only the command connection selects the database; pub/sub channels do not depend on it.
        opened = co_await open(cmd, *cmdReader, true) && co_await open(sub, *subReader, false);
      } catch (const std::exception& e) {
        log::error("redis_handshake_failed", {{"what", e.what()}});
      }
      if (opened && !stopped) {
        connected = true;
        up = true;
        backoff = std::chrono::milliseconds(100);
        log::event("redis_connected", {{"host", address.host}, {"port", address.port}});
        // Reconnects are counted from the second successful connection on.
        if (everUp) metrics::add(metrics::Counter::RedisReconnects);
        everUp = true;
        if (!subs.empty()) {
          std::vector<std::string> args{"SUBSCRIBE"};
          for (const auto& [channel, s] : subs) args.push_back(channel);
          subOut = format(args);
        }
        if (!waiting.empty()) cmdSignal.cancel();
        try {
          // The || operator returns when the first coroutine ends and cancels the other three. A
          // read error, a write error or a thrown protocol error all end the connection this way.
          co_await (readCommands() || writeCommands() || readSubscriptions() || writeSubscriptions());
        } catch (const std::exception& e) {
          log::error("redis_failed", {{"what", e.what()}});
        }
        connected = false;
        up = false;
        if (!stopped) log::error("redis_lost", {{"host", address.host}, {"port", address.port}});
      }
      // Runs after every failed attempt and every lost connection, so queued commands are settled
      // by fail() each time.
      closeSockets();
      fail();
      if (stopped) break;
      pause.expires_after(backoff);
      co_await pause.async_wait(tuple_awaitable);
      backoff = std::min(backoff * 2, std::chrono::milliseconds(2000));
    }
  }

  // Connects, signs in and picks the database; false when any of it failed.
  asio::awaitable<bool> open(tcp::socket& s, ReplyReader& reader, bool selectDatabase) {
    tcp::resolver resolver(strand);
    auto [rec, endpoints] = co_await resolver.async_resolve(address.host, std::to_string(address.port),
                                                            tuple_awaitable);
    if (rec || stopped) co_return false;
    boost::system::error_code ec;
    // Each endpoint gets a fresh socket, and `ec` ends up holding the last connect error.
    for (const auto& e : endpoints) {
      s = tcp::socket(strand);
      std::tie(ec) = co_await s.async_connect(e.endpoint(), tuple_awaitable);
      if (!ec) break;
    }
    if (ec || stopped) co_return false;
    // A failure to set TCP_NODELAY is ignored.
    s.set_option(tcp::no_delay(true), ec);
    std::vector<std::vector<std::string>> hello;
    if (!address.password.empty()) {
      // Two-argument AUTH is the password-only form; with a user, the three-argument form is sent.
      if (address.user.empty()) hello.push_back({"AUTH", address.password});
      else hello.push_back({"AUTH", address.user, address.password});
    }
    if (selectDatabase && address.database != 0) hello.push_back({"SELECT", std::to_string(address.database)});
    for (const auto& args : hello) {
      std::string bytes = format(args);
      std::tie(ec, std::ignore) = co_await asio::async_write(s, asio::buffer(bytes), tuple_awaitable);
      if (ec) co_return false;
      std::optional<RedisReply> reply;
      std::array<char, 512> buf;
      // Reads until one whole reply has been parsed, since each handshake command must be answered
      // before the next.
      while (!reply) {
        auto [rec2, n] = co_await s.async_read_some(asio::buffer(buf), tuple_awaitable);
        if (rec2) co_return false;
        reader.feed(buf.data(), n);
        reply = reader.next();
      }
      if (reply->type == RedisReply::Error) {
        log::error("redis_refused", {{"command", args[0]}, {"what", reply->text}});
        co_return false;
      }
    }
    co_return true;
  }

  // Writes every waiting command in one batch. Commands move to `inflight` before the write, so
  // replies always find them in send order.
  asio::awaitable<void> writeCommands() {
    std::string out;
    for (;;) {
      if (waiting.empty()) {
        cmdSignal.expires_at(std::chrono::steady_clock::time_point::max());
        co_await cmdSignal.async_wait(tuple_awaitable);
        // A woken writer only leaves if the link has dropped; otherwise it rechecks the queue.
        if (!connected) co_return;
        continue;
      }
      out.clear();
      while (!waiting.empty()) {
        out += waiting.front().bytes;
        inflight.push_back(std::move(waiting.front()));
        waiting.pop_front();
      }
      auto [ec, n] = co_await asio::async_write(cmd, asio::buffer(out), tuple_awaitable);
      if (ec) co_return;
    }
  }

  asio::awaitable<void> readCommands() {
    std::array<char, 16384> buf;
    for (;;) {
      auto [ec, n] = co_await cmd.async_read_some(asio::buffer(buf), tuple_awaitable);
      if (ec) co_return;
      cmdReader->feed(buf.data(), n);
      while (auto reply = cmdReader->next()) {
        // A reply with no command waiting breaks the one-to-one order, so the connection is
        // dropped.
        if (inflight.empty()) throw std::runtime_error("redis: a reply nobody asked for");
        Pending p = std::move(inflight.front());
        inflight.pop_front();
        if (p.kept) --kept;
        if (p.onReply) p.onReply(std::move(*reply));
      }
    }
  }

  asio::awaitable<void> writeSubscriptions() {
    std::string out;
    for (;;) {
      if (subOut.empty()) {
        subSignal.expires_at(std::chrono::steady_clock::time_point::max());
        co_await subSignal.async_wait(tuple_awaitable);
        if (!connected) co_return;
        continue;
      }
      // `out` still holds the previous batch; the swap moves it into subOut, hence the clear.
      // Subscription commands queued during the write go to subOut and are sent in the next round.
      out.swap(subOut);
      subOut.clear();
      auto [ec, n] = co_await asio::async_write(sub, asio::buffer(out), tuple_awaitable);
      if (ec) co_return;
    }
  }

  asio::awaitable<void> readSubscriptions() {
    std::array<char, 65536> buf;
    for (;;) {
      auto [ec, n] = co_await sub.async_read_some(asio::buffer(buf), tuple_awaitable);
      if (ec) co_return;
      subReader->feed(buf.data(), n);
      while (auto reply = subReader->next()) {
        if (reply->type == RedisReply::Error) throw std::runtime_error("redis: " + reply->text);
        // Pub/sub pushes are arrays of kind, channel and payload. Anything else, and channels no
        // longer in `subs`, is skipped.
        if (reply->type != RedisReply::Array || reply->elements.size() < 3) continue;
        const std::string& kind = reply->elements[0].text;
        auto it = subs.find(reply->elements[1].text);
        if (it == subs.end() || stopped) continue;
        if (kind == "message") {
          it->second.onMessage(reply->elements[2].text);
        } else if (kind == "subscribe" && it->second.onReady) {
          it->second.onReady();
        }
      }
    }
  }

  void closeSockets() {
    boost::system::error_code ec;
    cmd.close(ec);
    sub.close(ec);
    // Unwritten subscription commands are dropped; run rebuilds the full SUBSCRIBE on the next
    // connection.
    subOut.clear();
  }

  // The link went down: kept commands wait for the next connection (those in flight first, as
  // Redis may not have taken them), the others fail.
  void fail() {
    std::deque<Pending> keep;
    std::vector<ReplyHandler> failed;
    // In-flight commands are gathered before waiting ones, so kept commands keep their send order
    // on resend. After stop, every command fails.
    for (auto* q : {&inflight, &waiting}) {
      for (auto& p : *q) {
        if (p.kept && !stopped) keep.push_back(std::move(p));
        else if (p.onReply) failed.push_back(std::move(p.onReply));
      }
      q->clear();
    }
    waiting = std::move(keep);
    kept = waiting.size();
    // Handlers run only after the queues are reset, so a handler that queues a new command sees
    // consistent state.
    for (auto& h : failed) h(std::nullopt);
  }
};

RedisLink::RedisLink(asio::io_context& ioc, RedisAddress address)
    : state_(std::make_shared<State>(ioc, std::move(address))) {
  randombytes_buf(&id_, sizeof id_);
  id_ |= 1;  // never 0, which stands for nobody
}

// stop only posts its work, and the posted lambda holds the state, so it completes after this
// object is gone.
RedisLink::~RedisLink() { stop(); }

void RedisLink::start() {
  auto st = state_;
  // The spawned coroutine holds `st`, so the state lives as long as run does.
  asio::co_spawn(st->strand, [st]() { return st->run(); }, asio::detached);
}

void RedisLink::stop() {
  asio::post(state_->strand, [st = state_] {
    // Repeated calls do nothing. Closing the sockets ends the read coroutines, and cancelling the
    // timers wakes the writers and the backoff wait, so run sees `stopped` and leaves.
    if (st->stopped) return;
    st->stopped = true;
    st->closeSockets();
    st->cmdSignal.cancel();
    st->subSignal.cancel();
    st->pause.cancel();
  });
}

bool RedisLink::up() const { return state_->up; }

void RedisLink::command(std::vector<std::string> args, ReplyHandler onReply, bool kept) {
  // The command is encoded on the calling thread; only queueing happens on the strand.
  State::Pending p{format(args), std::move(onReply), kept};
  asio::post(state_->strand, [st = state_, p = std::move(p)]() mutable { st->enqueue(std::move(p)); });
}

void RedisLink::publish(std::string channel, std::string message, bool kept,
                        std::function<void(long long)> onReceivers) {
  ReplyHandler onReply;
  if (onReceivers)
    onReply = [onReceivers = std::move(onReceivers)](std::optional<RedisReply> r) {
      // A missing or non-integer reply counts as zero receivers.
      onReceivers(r && r->type == RedisReply::Integer ? r->integer : 0);
    };
  command({"PUBLISH", std::move(channel), std::move(message)}, std::move(onReply), kept);
}

std::optional<RedisReply> RedisLink::call(std::vector<std::string> args,
                                          std::chrono::milliseconds timeout) {
  // The promise is shared with the handler, so a reply that arrives after the timeout still has a
  // live target.
  auto answer = std::make_shared<std::promise<std::optional<RedisReply>>>();
  auto future = answer->get_future();
  command(std::move(args), [answer](std::optional<RedisReply> r) { answer->set_value(std::move(r)); });
  // The handler runs on the strand, so waiting here on that strand's own thread could only end by
  // timeout.
  if (future.wait_for(timeout) != std::future_status::ready) return std::nullopt;
  return future.get();
}

uint64_t RedisLink::subscribe(std::string channel, MessageHandler onMessage, ReadyHandler onReady) {
  // The id is taken on the calling thread so it can be returned at once, before the posted work
  // runs.
  uint64_t id = state_->nextSubscription++;
  asio::post(state_->strand, [st = state_, id, channel = std::move(channel),
                              onMessage = std::move(onMessage), onReady = std::move(onReady)]() mutable {
    if (st->stopped) return;
    st->subs[channel] = {id, std::move(onMessage), std::move(onReady)};
    st->writeSubscription({"SUBSCRIBE", channel});
  });
  return id;
}

void RedisLink::unsubscribe(const std::string& channel, uint64_t subscription) {
  asio::post(state_->strand, [st = state_, channel, subscription] {
    auto it = st->subs.find(channel);
    // The id must match, so unsubscribing an older subscription leaves a newer replacement on the
    // same channel in place.
    if (it == st->subs.end() || it->second.id != subscription) return;
    st->subs.erase(it);
    st->writeSubscription({"UNSUBSCRIBE", channel});
  });
}

}  // namespace vora::service
