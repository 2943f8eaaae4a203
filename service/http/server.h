// The HTTP/1.1 and WebSocket server: one port, optional TLS, keep-alive, request limits and a
// graceful stop.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/thread_pool.hpp>

#include "service/core/settings.h"
#include "service/http/router.h"

namespace vora::service {

// Limits every connection is held to.
struct Limits {
  static constexpr size_t maxBodyBytes = 1 << 20;
  static constexpr size_t maxHeaderBytes = 16 << 10;
  static constexpr size_t maxFrameBytes = 64 << 10;
  static constexpr size_t maxQueuedBytes = 4 << 20;  // per WebSocket, outgoing
  static constexpr double framesPerSecond = 50;      // per WebSocket, sustained
  static constexpr double frameBurst = 200;
  static constexpr size_t maxConnections = 20000;
};

// A token bucket: `take` fails once more than `burst` events (or bytes, with a cost) came faster
// than `rate` per second.
class FloodGate {
 public:
  FloodGate(double rate, double burst);
  bool take(double cost = 1);

 private:
  double rate_, burst_, tokens_;
  int64_t lastNanos_;
};

class Connection {
 public:
  virtual ~Connection() = default;
  // Server stop: finish what is in flight, then close.
  virtual void shutdown() = 0;
};

class Server {
 public:
  Server(const Settings& settings, const Router& router, boost::asio::io_context& ioc,
         boost::asio::thread_pool& workers);
  ~Server();

  // Binds and listens; throws std::runtime_error on failure. Returns the bound port.
  uint16_t listen();
  void start();
  // Stops accepting and asks every connection to finish; safe from any thread.
  void stop();
  size_t connectionCount() const;

  // Internal, used by the connection classes.
  const Router& router() const { return router_; }
  const Settings& settings() const { return settings_; }
  boost::asio::thread_pool& workers() { return workers_; }
  bool stopping() const { return stopping_; }
  uint64_t enroll(const std::shared_ptr<Connection>& c);
  void retire(uint64_t id);
  // A place for one more connection from `address` (held by the connection, and by its
  // WebSocket after an upgrade); nullptr when the address has all it may have.
  std::shared_ptr<void> admit(const std::string& address);

 private:
  boost::asio::awaitable<void> acceptLoop();

  const Settings& settings_;
  const Router& router_;
  boost::asio::io_context& ioc_;
  boost::asio::thread_pool& workers_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::unique_ptr<boost::asio::ssl::context> tls_;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::unordered_map<uint64_t, std::weak_ptr<Connection>> connections_;
  std::unordered_map<std::string, int> perAddress_;
  uint64_t nextId_ = 1;
};

}  // namespace vora::service
