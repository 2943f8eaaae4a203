// Maps method and path to handlers, and paths to WebSocket endpoints.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "service/http/message.h"

namespace vora::service {

namespace asio = boost::asio;

// One accepted WebSocket connection, as its endpoint handler sees it. Safe to use from any thread
// except read(), which belongs to the handler's coroutine.
class WebSocket {
 public:
  struct Message {
    std::string data;
    bool binary = false;
  };
  // Close codes the endpoints use (RFC 6455).
  enum CloseCode : uint16_t { Normal = 1000, GoingAway = 1001, Protocol = 1002, Policy = 1008,
                              TooBig = 1009, Internal = 1011 };

  virtual ~WebSocket() = default;
  // The next message, or nullopt once the connection is closed (by either side, by a flood or
  // size limit, or by server shutdown).
  virtual asio::awaitable<std::optional<Message>> read() = 0;
  // Queues a message; dropped after close. A peer that lets its queue grow past the limit is
  // disconnected.
  virtual void send(std::string data, bool binary = false) = 0;
  // The same for a message many sockets send: one buffer for all of them.
  virtual void send(std::shared_ptr<const std::string> data, bool binary = false) = 0;
  virtual void close(CloseCode code, std::string reason = {}) = 0;
  virtual const Request& request() const = 0;
  // A process-unique number for this connection.
  virtual uint64_t id() const = 0;
};

// Per-endpoint WebSocket settings; a zero keeps the server's default (see Limits).
struct WebSocketOptions {
  double framesPerSecond = 0;    // sustained incoming messages per second
  double frameBurst = 0;
  size_t maxMessageBytes = 0;    // largest incoming message
  // When set, send() drops a message while this many wait to be written or while the queued
  // bytes are at their limit (instead of that limit disconnecting a slow reader).
  size_t maxQueuedMessages = 0;
};

using AsyncHandler = std::function<asio::awaitable<Response>(const Request&)>;
using BlockingHandler = std::function<Response(const Request&)>;
using WebSocketHandler = std::function<asio::awaitable<void>(std::shared_ptr<WebSocket>)>;

class Router {
 public:
  // A handler that may block (store, hashing): the server runs it on its worker pool.
  void add(Method method, std::string path, BlockingHandler handler);
  // A handler that must not block: runs on the connection's own executor.
  void addAsync(Method method, std::string path, AsyncHandler handler);
  // Every path that starts with `prefix` (the rest is the handler's to read from Request::path).
  void addPrefix(Method method, std::string prefix, BlockingHandler handler);
  // Lets the route at exactly `path` take bodies of up to `bytes` instead of the server's limit.
  void allowBody(Method method, std::string_view path, size_t bytes);
  // The largest body the route at `path` takes; `fallback` when it has none of its own.
  size_t bodyLimit(Method method, std::string_view path, size_t fallback) const;
  // The largest body any route takes, at least `fallback`: the limit while a header is read.
  size_t largestBody(size_t fallback) const;
  // A WebSocket endpoint at exactly `path` (upgrade requests only).
  void addWebSocket(std::string path, WebSocketHandler handler, WebSocketOptions options = {});

  struct Match {
    const BlockingHandler* blocking = nullptr;
    const AsyncHandler* async = nullptr;
    unsigned status = 0;  // 404 or 405 when neither handler is set
    // The route as registered ("/v1/auth/pending/*" for a prefix), for logs: a path may carry
    // a secret. Empty when no route matched.
    std::string_view route;
  };
  Match find(Method method, std::string_view path) const;
  const WebSocketHandler* findWebSocket(std::string_view path) const;
  WebSocketOptions webSocketOptions(std::string_view path) const;

 private:
  struct Route {
    Method method;
    std::string path;
    bool prefix = false;
    BlockingHandler blocking;
    AsyncHandler async;
    std::string logName;
    size_t maxBody = 0;  // 0: the server's limit
  };
  std::vector<Route> routes_;
  std::vector<std::pair<std::string, WebSocketHandler>> sockets_;
  std::vector<std::pair<std::string, WebSocketOptions>> socketOptions_;
};

}  // namespace vora::service
