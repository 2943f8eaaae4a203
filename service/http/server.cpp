/*
 * Accepts TCP connections, with TLS when a certificate is set, and runs each on its own strand as
 * an HTTP loop. The loop reads a header under the largest body limit, narrows the limit to the
 * route's, dispatches through the Router and writes the answer. Async handlers run on the strand
 * and blocking ones on the worker pool. An upgrade hands the stream to a WebSocket connection
 * whose writes pass through an OutboxStream. Live connections are recorded by id through enroll
 * and retire so stop can reach them, and admit hands out per-address slots held until a connection
 * is destroyed.
 */
#include "service/http/server.h"

#include "service/ops/metrics.h"
#include "service/store/store.h"

#include <chrono>
#include <stdexcept>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "service/core/log.h"
#include "service/http/outbox_stream.h"

namespace vora::service {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using asio::use_awaitable;
// Completions arrive as a tuple carrying their error code instead of throwing, so each caller
// decides which errors matter.
constexpr auto tuple_awaitable = asio::as_tuple(asio::use_awaitable);

// ---- FloodGate ----

namespace {
// Monotonic nanoseconds, so a wall-clock change can neither refill nor drain a bucket.
int64_t nanosNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

// The bucket starts full, so a burst is allowed straight away.
FloodGate::FloodGate(double rate, double burst)
    : rate_(rate), burst_(burst), tokens_(burst), lastNanos_(nanosNow()) {}

bool FloodGate::take(double cost) {
  int64_t now = nanosNow();
  // Refills for the elapsed time, capped at burst. With rate 5 and burst 10, an empty bucket holds
  // 2 tokens after 400 ms, so take(1) succeeds and leaves 1.
  tokens_ = std::min(burst_, tokens_ + static_cast<double>(now - lastNanos_) * 1e-9 * rate_);
  lastNanos_ = now;
  // A refused take spends nothing, but the refill up to now still counts.
  if (tokens_ < cost) return false;
  tokens_ -= cost;
  return true;
}

// ---- helpers ----

namespace {

Method toMethod(http::verb v) {
  switch (v) {
    case http::verb::get: return Method::Get;
    case http::verb::post: return Method::Post;
    case http::verb::put: return Method::Put;
    case http::verb::delete_: return Method::Delete;
    case http::verb::head: return Method::Head;
    case http::verb::options: return Method::Options;
    default: return Method::Other;
  }
}

// ASCII only and independent of locale, giving the lower-case names the headers map expects.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

template <class Stream>
std::string remoteOf(Stream& stream) {
  beast::error_code ec;
  auto ep = beast::get_lowest_layer(stream).socket().remote_endpoint(ec);
  // A peer that is already gone gives an empty string.
  if (ec) return {};
  return ep.address().to_string() + ":" + std::to_string(ep.port());
}

Request toRequest(http::request<http::string_body>& req, std::string remote) {
  Request r;
  r.method = toMethod(req.method());
  r.target = std::string(req.target());
  // Only the first '?' splits, so in "/a?b?c" the query is "b?c".
  size_t q = r.target.find('?');
  std::string rawPath = r.target.substr(0, q);
  r.query = q == std::string::npos ? std::string() : r.target.substr(q + 1);
  // A '+' stays literal in a path, and a malformed escape leaves the raw path in place instead of
  // failing the request.
  r.path = percentDecode(rawPath, false).value_or(rawPath);
  // A repeated header name keeps only its last value.
  for (const auto& f : req) r.headers[lower(f.name_string())] = std::string(f.value());
  r.body = std::move(req.body());
  r.remote = std::move(remote);
  // Cuts at the last ':' so an IPv6 peer keeps its colons: "::1:5000" gives "::1". An empty remote
  // stays empty.
  r.address = r.remote.substr(0, r.remote.rfind(':'));
  return r;
}

// A request through a trusted proxy is the client's the proxy names last in X-Forwarded-For.
Request toRequest(http::request<http::string_body>& req, std::string remote,
                  const Settings& settings) {
  Request r = toRequest(req, std::move(remote));
  // Only a request arriving straight from a listed proxy may replace the address; all others keep
  // the socket's.
  if (settings.trustedProxies.empty() || !settings.trustedProxy(r.address)) return r;
  auto it = r.headers.find("x-forwarded-for");
  if (it == r.headers.end()) return r;
  std::string last = it->second.substr(it->second.rfind(',') + 1);
  last.erase(0, last.find_first_not_of(' '));
  last.erase(last.find_last_not_of(' ') + 1);
  // An empty or all-space last entry leaves the proxy's own address.
  if (!last.empty()) r.address = last;
  return r;
}

http::response<http::string_body> toBeast(const Response& res, unsigned version, bool keepAlive) {
  http::response<http::string_body> out{static_cast<http::status>(res.status), version};
  out.set(http::field::server, "vora-service");
  out.set(http::field::content_type, res.contentType);
  out.set(http::field::cache_control, "no-store");
  // Handler headers are set after the defaults, so each replaces a default of the same name, and a
  // name repeated in res.headers keeps its last value.
  for (const auto& [k, v] : res.headers) out.set(k, v);
  out.keep_alive(keepAlive);
  out.body() = res.body;
  // Sets Content-Length from the body.
  out.prepare_payload();
  return out;
}

// Logs the route, never the path itself: "/v1/auth/pending/<id>" would write a live sign-in
// capability into the log, and unmatched paths are whatever a client made up.
void logRequest(const Request& r, std::string_view route, unsigned status,
                std::chrono::steady_clock::time_point start) {
  if (!log::accessLog()) return;
  auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                    std::chrono::steady_clock::now() - start)
                    .count();
  log::event("request", {{"method", std::string(methodName(r.method))},
                         {"path", route.empty() ? std::string("(unmatched)") : std::string(route)},
                         {"status", status},
                         {"micros", micros},
                         {"remote", r.remote}});
}

// Closes the transport politely: TLS close_notify when there is TLS, then the TCP send side.
asio::awaitable<void> closeTransport(beast::tcp_stream& s) {
  beast::error_code ec;
  // Shuts the send side only; the descriptor itself closes when the stream is destroyed.
  s.socket().shutdown(tcp::socket::shutdown_send, ec);
  co_return;
}

// After a refusal the client may still be sending its request (a body over the limit). Closing
// with unread input resets the connection, which can destroy the answer before the client reads
// it, so what still arrives is read and dropped for a short while first.
asio::awaitable<void> drainInput(beast::tcp_stream& s) {
  // Bounded at two seconds, so a client that keeps sending cannot hold the connection open; any
  // error, the timeout included, ends the loop.
  s.expires_after(std::chrono::seconds(2));
  std::array<char, 16384> sink;
  for (;;) {
    auto [ec, n] = co_await s.async_read_some(asio::buffer(sink), tuple_awaitable);
    if (ec) break;
  }
}

asio::awaitable<void> closeTransport(beast::ssl_stream<beast::tcp_stream>& s) {
  // Gives the peer five seconds for close_notify and ignores its error, since the TCP shutdown
  // follows either way.
  beast::get_lowest_layer(s).expires_after(std::chrono::seconds(5));
  co_await s.async_shutdown(tuple_awaitable);
  beast::error_code ec;
  beast::get_lowest_layer(s).socket().shutdown(tcp::socket::shutdown_send, ec);
}

// ---- WebSocket connection ----

template <class Stream>
class WsConnection final : public WebSocket,
                           public Connection,
                           public std::enable_shared_from_this<WsConnection<Stream>> {
 public:
  // Each zero option falls back to its Limits value. maxQueuedMessages stays zero, which means no
  // message cap, so the byte budget disconnects a slow reader instead.
  WsConnection(Server& server, Stream&& stream, Request request, const WebSocketOptions& options,
               std::shared_ptr<void> slot)
      : server_(server),
        slot_(std::move(slot)),
        ws_(std::move(stream)),
        request_(std::move(request)),
        signal_(ws_.get_executor()),
        gate_(options.framesPerSecond > 0 ? options.framesPerSecond : Limits::framesPerSecond,
              options.frameBurst > 0 ? options.frameBurst : Limits::frameBurst),
        maxMessageBytes_(options.maxMessageBytes > 0 ? options.maxMessageBytes : Limits::maxFrameBytes),
        maxQueuedMessages_(options.maxQueuedMessages) {
    // The timer never expires by itself, so untilFinished's wait ends only when markClosed cancels
    // it.
    signal_.expires_at(std::chrono::steady_clock::time_point::max());
  }

  ~WsConnection() override {
    // Zero means not enrolled, so there is nothing to remove.
    if (id_) server_.retire(id_);
  }

  asio::awaitable<void> run(http::request<http::string_body> upgrade,
                            const WebSocketHandler& handler) {
    using namespace asio::experimental::awaitable_operators;
    // Enrolled before the handshake, so a stop also reaches a connection that is still accepting.
    id_ = server_.enroll(this->shared_from_this());
    std::weak_ptr<WsConnection> weak = this->weak_from_this();
    // The outbox keeps only a weak reference, and a failed write on any thread ends up marking
    // this connection closed on the strand.
    ws_.next_layer().attach(weak, [weak] {
      if (auto self = weak.lock()) self->markClosed();
    });
    // Beast rejects larger messages with message_too_big, which read turns into a 1009 close.
    ws_.read_message_max(maxMessageBytes_);
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    ws_.set_option(websocket::stream_base::decorator([](websocket::response_type& res) {
      res.set(http::field::server, "vora-service");
    }));
    // The WebSocket layer's suggested timeouts take over, and the tcp_stream deadline set by the
    // HTTP loop would otherwise still be running.
    beast::get_lowest_layer(ws_.next_layer().inner()).expires_never();
    // The HTTP loop has already read the upgrade request, so the handshake answers it instead of
    // reading another.
    auto [ec] = co_await ws_.async_accept(upgrade, tuple_awaitable);
    if (ec) co_return;
    // A stop that began after the upgrade was accepted still gets a 1001 close right after the
    // handshake.
    if (server_.stopping()) {
      close(GoingAway, "server stopping");
    }
    auto self = this->shared_from_this();
    // Returns only when both are done: the handler has returned and the socket's final close has
    // run. `self` keeps this object alive for the whole run.
    co_await (runHandler(handler, self) && untilFinished());
  }

  asio::awaitable<std::optional<Message>> read() override {
    if (closed_) co_return std::nullopt;
    beast::flat_buffer buffer;
    auto [ec, n] = co_await ws_.async_read(buffer, tuple_awaitable);
    if (ec) {
      // Any read error ends the connection; an oversized message first gets a 1009 close frame.
      if (ec == websocket::error::message_too_big) close(TooBig, "frame too big");
      markClosed();
      co_return std::nullopt;
    }
    // Counted per received message. Once the bucket is empty, the peer is closed with 1008 and the
    // message is not returned.
    if (!gate_.take()) {
      close(Policy, "too many messages");
      co_return std::nullopt;
    }
    // got_text reports the last message's opcode, so a binary frame gives binary true.
    co_return Message{beast::buffers_to_string(buffer.data()), !ws_.got_text()};
  }

  void send(std::string data, bool binary) override {
    send(std::make_shared<const std::string>(std::move(data)), binary);
  }

  // From any thread: straight onto the socket when it can take it, else queued in order.
  void send(std::shared_ptr<const std::string> data, bool binary) override {
    auto& out = ws_.next_layer();
    // OverBudget arises only when maxQueuedMessages_ is zero. With a message cap set, a message
    // over the count or byte budget is dropped quietly and the connection stays open.
    if (out.offerMessage(std::move(data), binary, maxQueuedMessages_, Limits::maxQueuedBytes) ==
        Outbox::Offer::OverBudget) {
      // Nothing more is taken from the moment the budget is spent.
      out.refuseMessages();
      close(Policy, "not reading");
    }
  }

  void close(CloseCode code, std::string reason) override {
    // Posted to the strand so close may be called from any thread; `self` keeps the connection
    // alive until the post runs.
    auto self = this->shared_from_this();
    asio::post(ws_.get_executor(),
               [self, code, reason = std::move(reason)] { self->closeNow(code, reason); });
  }

  const Request& request() const override { return request_; }
  uint64_t id() const override { return id_; }
  void shutdown() override { close(GoingAway, "server stopping"); }

 private:
  using Outbox = OutboxStream<Stream>;

  // On the strand: what is queued goes out, then the close frame, and the peer gets a few
  // seconds to answer it, so a stop is never held up for long.
  void closeNow(CloseCode code, const std::string& reason) {
    // Runs at most once, so later close requests, or one after the connection is already closed,
    // do nothing.
    if (closing_ || closed_) return;
    closing_ = true;
    // Refused before async_close so the close frame is the last thing queued, behind messages
    // already taken.
    ws_.next_layer().refuseMessages();
    websocket::stream_base::timeout opt;
    ws_.get_option(opt);
    // The close handshake is bounded by handshake_timeout, so the peer has three seconds to answer
    // the close frame.
    opt.handshake_timeout = std::chrono::seconds(3);
    ws_.set_option(opt);
    websocket::close_reason cr(static_cast<websocket::close_code>(code));
    cr.reason = reason;
    // Whether the close succeeds or fails, the connection is then marked closed.
    ws_.async_close(cr, [self = this->shared_from_this()](beast::error_code) { self->markClosed(); });
  }

  // On the strand: the connection is over; what the socket is still writing may finish first.
  void markClosed() {
    if (closed_) return;
    closed_ = true;
    ws_.next_layer().refuseMessages();
    // Waits up to three seconds for pending writes, then closes the descriptor and wakes
    // untilFinished.
    ws_.next_layer().whenIdle([self = this->shared_from_this()] {
      self->ws_.next_layer().closeSocket();
      self->finished_ = true;
      self->signal_.cancel();
    });
  }

  asio::awaitable<void> runHandler(const WebSocketHandler& handler,
                                   std::shared_ptr<WebSocket> self) {
    try {
      // An exception is logged, and the connection still closes normally afterwards.
      co_await handler(self);
    } catch (const std::exception& e) {
      log::error("websocket_handler_failed", {{"path", request_.path}, {"what", e.what()}});
    }
    // Posted, so whatever the handler sent or closed with before it returned goes first.
    close(Normal, "");
  }

  asio::awaitable<void> untilFinished() {
    // finished_ is checked before each wait, so a cancel that ran before the wait began is not
    // lost. Re-arming to max keeps the next wait pending.
    while (!finished_) {
      signal_.expires_at(std::chrono::steady_clock::time_point::max());
      co_await signal_.async_wait(tuple_awaitable);
    }
  }

  Server& server_;
  // Holds the client's per-address place for as long as this object lives.
  std::shared_ptr<void> slot_;
  websocket::stream<Outbox> ws_;
  Request request_;
  asio::steady_timer signal_;
  FloodGate gate_;
  size_t maxMessageBytes_;
  size_t maxQueuedMessages_;
  bool closing_ = false;
  bool closed_ = false;
  bool finished_ = false;
  uint64_t id_ = 0;
};

// ---- HTTP connection ----

template <class Stream>
class HttpConnection final : public Connection,
                             public std::enable_shared_from_this<HttpConnection<Stream>> {
 public:
  // The executor is copied out before upgrade moves the stream away, so shutdown can still post to
  // the strand afterwards.
  HttpConnection(Server& server, Stream&& stream, std::shared_ptr<void> slot)
      : server_(server),
        slot_(std::move(slot)),
        stream_(std::move(stream)),
        executor_(stream_.get_executor()) {}

  ~HttpConnection() override {
    if (id_) server_.retire(id_);
  }

  asio::awaitable<void> run() {
    id_ = server_.enroll(this->shared_from_this());
    if constexpr (!std::is_same_v<Stream, beast::tcp_stream>) {
      // Allows ten seconds for the TLS handshake; a failed handshake ends the connection with no
      // answer.
      beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(10));
      auto [ec] = co_await stream_.async_handshake(ssl::stream_base::server, tuple_awaitable);
      if (ec) co_return;
    }
    remote_ = remoteOf(stream_);
    const double rate = server_.settings().connectionRate;
    // A per-connection request budget: `rate` per second sustained, with bursts of twice that. A
    // rate of 0 turns the check off below.
    FloodGate gate(rate, 2 * rate);
    bool first = true;
    bool refused = false;  // answered before the whole request was read
    for (;;) {
      if (server_.stopping()) break;
      http::request_parser<http::string_body> parser;
      // Until the header names the route, the largest body any route takes.
      parser.body_limit(server_.router().largestBody(Limits::maxBodyBytes));
      parser.header_limit(Limits::maxHeaderBytes);
      // Allows thirty seconds for the first request's header, then up to two minutes of keep-alive
      // idle before each later one.
      beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(first ? 30 : 120));
      first = false;
      // Tells shutdown that the loop is waiting for a request rather than serving one.
      reading_ = true;
      auto [ec, n] = co_await http::async_read_header(stream_, buffer_, parser, tuple_awaitable);
      // A request without a body is complete once its header is read, so it skips this step.
      if (!ec && !parser.is_done()) {
        const auto& head = parser.get();
        const std::string_view target = head.target();
        // Looked up by the raw target path with the query cut off.
        const size_t limit = server_.router().bodyLimit(
            toMethod(head.method()), target.substr(0, target.find('?')), Limits::maxBodyBytes);
        // A declared length was only checked against the largest limit; a chunked body is
        // checked chunk by chunk against the route's.
        if (parser.content_length() && *parser.content_length() > limit) {
          ec = http::error::body_limit;
        } else {
          parser.body_limit(limit);
          std::tie(ec, n) = co_await http::async_read(stream_, buffer_, parser, tuple_awaitable);
        }
      }
      reading_ = false;
      if (ec) {
        // Answers sent from here use HTTP/1.1 and close the connection, and every read error ends
        // the loop.
        if (ec == http::error::body_limit) {
          {
            const Response r = errorResponse(413, "body_too_large");
            co_await write(r, 11, false);
          }
          // Marks that request bytes may still be unread and must be drained after the close.
          refused = true;
        } else if (ec == http::error::header_limit) {
          {
            const Response r = errorResponse(431, "headers_too_large");
            co_await write(r, 11, false);
          }
          refused = true;
        } else if (ec != http::error::end_of_stream && ec != beast::error::timeout &&
                   ec != asio::error::operation_aborted && ec != asio::error::eof &&
                   ec != asio::error::connection_reset && parser.got_some()) {
          {
            // Malformed input after at least one byte gets 400. A peer that left, timed out or
            // sent nothing is closed silently.
            const Response r = errorResponse(400, "bad_request");
            co_await write(r, 11, false);
          }
          refused = true;
        }
        break;
      }
      auto req = parser.release();
      // Over the budget, the client gets 429 with its own version, and then the connection closes.
      if (rate > 0 && !gate.take()) {
        {
          const Response r = errorResponse(429, "rate_limited");
          co_await write(r, req.version(), false);
        }
        break;
      }
      if (websocket::is_upgrade(req)) {
        co_await upgrade(std::move(req));
        // The WebSocket now owns the stream, so this loop's close step is skipped.
        co_return;
      }
      bool keepAlive = req.keep_alive();
      unsigned version = req.version();
      auto start = std::chrono::steady_clock::now();
      Request request = toRequest(req, remote_, server_.settings());
      auto match = server_.router().find(request.method, request.path);
      Response response = co_await dispatch(request, match);
      logRequest(request, match.route, response.status, start);
      metrics::request(match.route, response.status,
                       std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      // During a stop, the answer goes out without keep-alive and the loop ends after it.
      keepAlive = keepAlive && !server_.stopping();
      // A failed write ends the connection without any further attempt.
      if (!co_await write(response, version, keepAlive)) break;
      if (!keepAlive) break;
    }
    co_await closeTransport(stream_);
    // After the send side is shut, any remaining input is read and discarded.
    if (refused) co_await drainInput(beast::get_lowest_layer(stream_));
  }

  void shutdown() override {
    auto self = this->shared_from_this();
    // Posted so the flags and buffer are read on the strand that writes them. An empty buffer_
    // means no byte of a next request has arrived. cancel makes the pending read fail with
    // operation_aborted, which the loop closes silently.
    asio::post(executor_, [self] {
      // An idle keep-alive connection is closed now; one with a request in flight answers it
      // first (its loop sees the stop flag). An upgraded one is the WebSocket's to close.
      if (!self->upgraded_ && self->reading_ && self->buffer_.size() == 0)
        beast::get_lowest_layer(self->stream_).cancel();
    });
  }

 private:
  asio::awaitable<Response> dispatch(const Request& request, const Router::Match& match) {
    bool unavailable = false;
    try {
      // An async handler takes precedence and runs on this strand.
      if (match.async) co_return co_await (*match.async)(request);
      if (match.blocking) {
        const BlockingHandler* h = match.blocking;
        // Runs on the worker pool. Capturing `request` by reference holds because this coroutine
        // waits for the result, and an exception thrown there is rethrown here.
        co_return co_await asio::co_spawn(
            server_.workers(),
            [h, &request]() -> asio::awaitable<Response> { co_return (*h)(request); },
            use_awaitable);
      }
      // With no handler, match.status is 404 or 405.
      co_return errorResponse(match.status, match.status == 405 ? "method_not_allowed"
                                                                 : "not_found");
    } catch (const StoreUnavailable& e) {
      // Store outages answer 503 and any other exception 500, with the details only in the log.
      log::error("database_unavailable", {{"path", std::string(match.route)}, {"what", e.what()}});
      unavailable = true;
    } catch (const std::exception& e) {
      log::error("handler_failed", {{"path", std::string(match.route)}, {"what", e.what()}});
    }
    if (unavailable) co_return errorResponse(503, "database_unavailable");
    co_return errorResponse(500, "internal");
  }

  asio::awaitable<bool> write(const Response& response, unsigned version, bool keepAlive) {
    auto out = toBeast(response, version, keepAlive);
    // Allows thirty seconds to write the answer and returns false on any failure, so the caller
    // stops.
    beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(30));
    auto [ec, n] = co_await http::async_write(stream_, out, tuple_awaitable);
    co_return !ec;
  }

  asio::awaitable<void> upgrade(http::request<http::string_body> req) {
    // Matched by the exact raw path without the query, while HTTP routes use the decoded path.
    std::string path = std::string(req.target().substr(0, req.target().find('?')));
    const WebSocketHandler* handler = server_.router().findWebSocket(path);
    if (!handler || server_.stopping()) {
      {
        // A known endpoint during a stop gets 503 and an unknown path 404; either way the
        // connection closes.
        const Response r = errorResponse(handler ? 503 : 404, handler ? "unavailable" : "not_found");
        co_await write(r, req.version(), false);
      }
      co_await closeTransport(stream_);
      co_return;
    }
    Request request = toRequest(req, remote_, server_.settings());
    // The upgrade request's body plays no part in the WebSocket connection.
    request.body.clear();
    // The HTTP connection ends here; the WebSocket takes over the stream.
    server_.retire(id_);
    // Zero keeps this object's destructor from retiring an id it no longer owns, and upgraded_
    // makes shutdown leave the stream to the WebSocket.
    id_ = 0;
    upgraded_ = true;
    // Passing slot_ keeps the per-address place held for the WebSocket's whole life.
    auto ws = std::make_shared<WsConnection<Stream>>(server_, std::move(stream_), std::move(request),
                                                     server_.router().webSocketOptions(path), slot_);
    if (log::accessLog()) log::event("websocket", {{"path", path}, {"remote", remote_}});
    co_await ws->run(std::move(req), *handler);
  }

  Server& server_;
  std::shared_ptr<void> slot_;  // this client address's place
  Stream stream_;
  asio::any_io_executor executor_;  // the connection's strand
  beast::flat_buffer buffer_;
  std::string remote_;
  bool reading_ = false;
  bool upgraded_ = false;
  uint64_t id_ = 0;
};

}  // namespace

// ---- Server ----

Server::Server(const Settings& settings, const Router& router, asio::io_context& ioc,
               asio::thread_pool& workers)
    : settings_(settings), router_(router), ioc_(ioc), workers_(workers), acceptor_(ioc) {
  // Setting either file turns TLS on, and then both must be present.
  if (!settings.tlsCert.empty() || !settings.tlsKey.empty()) {
    if (settings.tlsCert.empty() || settings.tlsKey.empty())
      throw std::runtime_error("TLS needs both a certificate and a key");
    tls_ = std::make_unique<ssl::context>(ssl::context::tls_server);
    // Refuses SSLv2, SSLv3, TLS 1.0 and TLS 1.1; single_dh_use asks for a fresh DH key on each
    // handshake.
    tls_->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                      ssl::context::no_sslv3 | ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 |
                      ssl::context::single_dh_use);
    boost::system::error_code ec;
    tls_->use_certificate_chain_file(settings.tlsCert, ec);
    if (ec) throw std::runtime_error("cannot load TLS certificate: " + ec.message());
    tls_->use_private_key_file(settings.tlsKey, ssl::context::pem, ec);
    if (ec) throw std::runtime_error("cannot load TLS key: " + ec.message());
  }
}

Server::~Server() = default;

uint16_t Server::listen() {
  boost::system::error_code ec;
  // A literal address is used as given; otherwise the name is resolved and its first result is
  // taken.
  asio::ip::address address = asio::ip::make_address(settings_.listenHost, ec);
  tcp::endpoint endpoint;
  if (!ec) {
    endpoint = tcp::endpoint(address, settings_.listenPort);
  } else {
    tcp::resolver resolver(ioc_);
    auto results = resolver.resolve(settings_.listenHost, std::to_string(settings_.listenPort), ec);
    if (ec || results.empty()) throw std::runtime_error("cannot resolve " + settings_.listenHost);
    endpoint = results.begin()->endpoint();
  }
  acceptor_.open(endpoint.protocol(), ec);
  if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor_.bind(endpoint, ec);
  if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) throw std::runtime_error("cannot listen on " + settings_.listenHost + ":" +
                                   std::to_string(settings_.listenPort) + ": " + ec.message());
  // Returns the bound port, which differs from listenPort when that is 0 and the system picks one.
  return acceptor_.local_endpoint().port();
}

// Needs listen first, since the accept loop uses the opened acceptor.
void Server::start() { asio::co_spawn(acceptor_.get_executor(), acceptLoop(), asio::detached); }

asio::awaitable<void> Server::acceptLoop() {
  for (;;) {
    // Each accepted socket gets its own strand, and all of that connection's work then runs on it.
    auto [ec, socket] = co_await acceptor_.async_accept(asio::make_strand(ioc_), tuple_awaitable);
    // A socket accepted during a stop is dropped unused.
    if (stopping_) break;
    if (ec) {
      // operation_aborted comes from stop closing the acceptor.
      if (ec == asio::error::operation_aborted) break;
      // Out of descriptors and the like: back off briefly instead of spinning.
      asio::steady_timer wait(acceptor_.get_executor(), std::chrono::milliseconds(50));
      co_await wait.async_wait(tuple_awaitable);
      continue;
    }
    // Over the global cap, the socket is closed at once with no HTTP answer.
    if (connectionCount() >= Limits::maxConnections) {
      boost::system::error_code ignored;
      socket.close(ignored);
      continue;
    }
    auto peer = socket.remote_endpoint(ec);
    // A peer whose address is unknown is counted under the empty key, which all such peers share.
    auto slot = admit(ec ? std::string() : peer.address().to_string());
    if (!slot) {
      // One client holding connections must not use up the server's for everyone else.
      boost::system::error_code ignored;
      socket.close(ignored);
      continue;
    }
    socket.set_option(tcp::no_delay(true), ec);
    auto executor = socket.get_executor();
    if (tls_) {
      auto c = std::make_shared<HttpConnection<beast::ssl_stream<beast::tcp_stream>>>(
          *this, beast::ssl_stream<beast::tcp_stream>(beast::tcp_stream(std::move(socket)), *tls_),
          std::move(slot));
      // The lambda's copy of c keeps the connection alive while run executes.
      asio::co_spawn(executor, [c]() { return c->run(); }, asio::detached);
    } else {
      auto c = std::make_shared<HttpConnection<beast::tcp_stream>>(
          *this, beast::tcp_stream(std::move(socket)), std::move(slot));
      asio::co_spawn(executor, [c]() { return c->run(); }, asio::detached);
    }
  }
}

void Server::stop() {
  // Only the first call acts.
  if (stopping_.exchange(true)) return;
  // Closed on the acceptor's own executor, which ends the pending accept with operation_aborted.
  asio::post(acceptor_.get_executor(), [this] {
    boost::system::error_code ec;
    acceptor_.close(ec);
  });
  std::vector<std::shared_ptr<Connection>> live;
  {
    std::lock_guard lock(mutex_);
    for (auto& [id, weak] : connections_)
      if (auto c = weak.lock()) live.push_back(std::move(c));
  }
  for (auto& c : live) c->shutdown();
}

size_t Server::connectionCount() const {
  std::lock_guard lock(mutex_);
  return connections_.size();
}

uint64_t Server::enroll(const std::shared_ptr<Connection>& c) {
  bool late;
  uint64_t id;
  {
    std::lock_guard lock(mutex_);
    id = nextId_++;
    connections_[id] = c;
    // Read under the same lock as the insert. stop sets stopping_ before taking its snapshot, so a
    // connection missing from that snapshot sees late here and shuts itself down.
    late = stopping_;
  }
  if (late) c->shutdown();
  return id;
}

void Server::retire(uint64_t id) {
  std::lock_guard lock(mutex_);
  connections_.erase(id);
}

std::shared_ptr<void> Server::admit(const std::string& address) {
  // A proxy carries many clients; it keeps its own per-client limits.
  if (settings_.trustedProxy(address)) return std::shared_ptr<void>(static_cast<void*>(this), [](void*) {});
  std::lock_guard lock(mutex_);
  // operator[] creates a zero count for a new address.
  int& open = perAddress_[address];
  if (open >= settings_.connectionsPerAddress) {
    // Removes the entry just created when the limit is 0, so refused addresses leave nothing
    // behind.
    if (open == 0) perAddress_.erase(address);
    return nullptr;
  }
  ++open;
  // Points at the server only so it tests true; the deleter gives the place back.
  return std::shared_ptr<void>(static_cast<void*>(this), [this, address](void*) {
    std::lock_guard lock(mutex_);
    auto it = perAddress_.find(address);
    if (it != perAddress_.end() && --it->second <= 0) perAddress_.erase(it);
  });
}

}  // namespace vora::service
