// The room relay: each room's talk chain, its members with their places and peer cards, and the
// fan-out of entries, swarm frames and presence.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "service/core/context.h"
#include "service/http/router.h"

namespace vora::service {

class Rooms {
 public:
  explicit Rooms(Context& ctx) : ctx_(ctx) {}
  // Serves one member's connection from its join to its end.
  asio::awaitable<void> serve(std::shared_ptr<WebSocket> ws);

  struct Room;
  struct Member;

  std::shared_ptr<Room> open(const std::string& id);
  void leave(const std::shared_ptr<Room>& room, uint64_t memberId);

 private:

  Context& ctx_;
  std::mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<Room>> rooms_;
};

}  // namespace vora::service
