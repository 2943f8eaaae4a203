// The room relay: each room's talk chain, its members with their places and peer cards, and the
// fan-out of entries, swarm frames and presence, within per-member and per-room budgets.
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
  // Rooms in memory and their members.
  std::pair<size_t, size_t> counts();

  struct Room;
  struct Member;

 private:
  // Reads a room's chain from the store.
  std::shared_ptr<Room> load(const std::string& id);
  // The room as it is in memory, or a freshly loaded one (not yet registered).
  std::shared_ptr<Room> find(const std::string& id);
  // Joins `member` to `room` and sends its welcome, unless the room has been dropped from memory
  // meanwhile (false, and nothing changes) or is full (true, with `full` set).
  bool enter(const std::shared_ptr<Room>& room, uint64_t self, Member& member, bool& full);
  void leave(const std::shared_ptr<Room>& room, uint64_t memberId);
  // A presence update to every member now, or at the end of the room's presence interval.
  // Under the room's lock.
  void presenceSoon(const std::shared_ptr<Room>& room);
  // On a worker, taking the room's say turn: appends a said line to the chain, the store and
  // every member (as the shop's line when `asBusiness`). An error code when refused.
  std::string say(Room& room, uint64_t self, const std::string& kind, const std::string& text,
                  const std::string& id, bool asBusiness);

  Context& ctx_;
  std::mutex mutex_;  // the registry; taken before a room's own lock
  std::unordered_map<std::string, std::shared_ptr<Room>> rooms_;
};

}  // namespace vora::service
