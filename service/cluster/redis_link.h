// The service's link to Redis, which services behind one address share for room fan-out, the
// packet relay and shared counters. Two connections on the service's own Asio loop (commands and
// subscriptions), spoken through hiredis's protocol reader; it reconnects by itself and then
// subscribes again.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/io_context.hpp>

namespace vora::service {

struct RedisAddress {
  std::string host;
  uint16_t port = 6379;
  std::string user;
  std::string password;
  int database = 0;
};

// "redis://[[USER]:PASSWORD@]HOST[:PORT][/DB]"; nullopt when malformed.
std::optional<RedisAddress> parseRedisUrl(const std::string& url);

struct RedisReply {
  enum Type { Nil, Status, Error, Integer, String, Array } type = Nil;
  std::string text;  // Status, Error, String
  long long integer = 0;
  std::vector<RedisReply> elements;
};

class RedisLink {
 public:
  // nullopt when the link was down, or went down before Redis answered.
  using ReplyHandler = std::function<void(std::optional<RedisReply>)>;
  using MessageHandler = std::function<void(std::string_view payload)>;
  using ReadyHandler = std::function<void()>;

  RedisLink(boost::asio::io_context& ioc, RedisAddress address);
  ~RedisLink();
  RedisLink(const RedisLink&) = delete;
  RedisLink& operator=(const RedisLink&) = delete;

  void start();
  // Closes both connections; handlers are not called any more once it returns.
  void stop();

  // A random id for this service, different on every start, that its messages carry.
  uint64_t id() const { return id_; }
  // Both connections are up.
  bool up() const;

  // Sends a command; `onReply` runs on the link's strand. While the link is down the command
  // fails at once, unless it is `kept`: then it waits (a bounded number) and is sent, again if
  // need be, once the link is back, until Redis has answered it.
  void command(std::vector<std::string> args, ReplyHandler onReply = {}, bool kept = false);
  // PUBLISH; `onReceivers` gets how many subscribers took it (0 when the link was down).
  void publish(std::string channel, std::string message, bool kept,
               std::function<void(long long)> onReceivers = {});
  // A command from a thread that may block (a worker, never an IO thread): the reply, or nullopt
  // when the link is down or no answer came within `timeout`.
  std::optional<RedisReply> call(std::vector<std::string> args, std::chrono::milliseconds timeout);

  // `onMessage` for every message on `channel`, and `onReady` every time the subscription is in
  // place: the first time, and after each reconnection (messages may have been missed while the
  // link was down). Both run on the link's strand. A newer subscription to the same channel
  // replaces the older one. Returns the subscription's number, for unsubscribe.
  uint64_t subscribe(std::string channel, MessageHandler onMessage, ReadyHandler onReady = {});
  void unsubscribe(const std::string& channel, uint64_t subscription);

 private:
  struct State;
  std::shared_ptr<State> state_;
  uint64_t id_;
};

}  // namespace vora::service
