// The room relay: each room's talk chain, its members with their places and peer cards, and the
// fan-out of entries, swarm frames and presence, within per-member and per-room budgets.
//
// With Redis, services behind one address share their rooms: a room's lines are ordered by the
// database (each say appends under the room's lock there), every service publishes what its
// members say and do on the room's channel, and each keeps the other services' members of the
// rooms it serves. A service delivers lines in chain order, reading from the database any line
// the channel did not bring (a lost message, a Redis restart).
#pragma once

#include <atomic>
#include <compare>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "service/core/context.h"
#include "service/http/router.h"
#include "service/store/store.h"

namespace vora::service {

struct RoomHistory;

class Rooms {
 public:
  // Shares the rooms with other services when `ctx` has a Redis link.
  explicit Rooms(Context& ctx);
  ~Rooms();
  // With Redis: starts answering other services and telling them this one is alive.
  void start();
  // Tells the other services this one is going, so they drop its members at once.
  void stop();
  // Serves one member's connection from its join to its end.
  asio::awaitable<void> serve(std::shared_ptr<WebSocket> ws);
  // Rooms in memory and their members on this service.
  std::pair<size_t, size_t> counts();

  // A member: the service it is connected to (0 for this one) and its connection there.
  struct MemberId {
    uint64_t service = 0;
    uint64_t conn = 0;
    auto operator<=>(const MemberId&) const = default;
  };
  struct Room;
  struct Member;
  class Cluster;

 private:
  // Reads a room's newest lines from the store.
  std::shared_ptr<Room> load(const std::string& id);
  // The room as it is in memory, or a freshly loaded one (not yet registered).
  std::shared_ptr<Room> find(const std::string& id);
  // Joins `member` to `room` and sends its welcome (the lines after `since`), unless the room
  // has been dropped from memory meanwhile (false, and nothing changes) or is full (true, with
  // `full` set). Blocking.
  bool enter(const std::shared_ptr<Room>& room, uint64_t self, Member& member, int64_t since,
             bool& full);
  void leave(const std::shared_ptr<Room>& room, uint64_t memberId);
  // Takes `room` out of memory. Under the registry's and the room's locks.
  void unload(Room& room);
  // Hands the memory of unloaded rooms back to the system a moment later, once for any number
  // of rooms unloaded meanwhile.
  void releaseMemorySoon();
  // Answers a member's request for a page of the chain. Blocking.
  void history(const std::shared_ptr<Room>& room, WebSocket& ws, const RoomHistory& ask);
  // A presence update to every member now, or at the end of the room's presence interval.
  // Under the room's lock.
  void presenceSoon(const std::shared_ptr<Room>& room);
  // On a worker, taking the room's say turn: appends a said line to the chain, the store and
  // every member (as the shop's line when `asBusiness`). An error code when refused.
  std::string say(const std::shared_ptr<Room>& room, uint64_t self, const std::string& kind,
                  const std::string& text, const std::string& id, bool asBusiness);
  // Hands lines of the chain to the members in chain order: lines already handed out are
  // skipped, lines ahead of a gap wait for it to fill (from the database, if the gap stays).
  // `sayTurn`, when given, is let go once the lines are accepted, so the next say is stored
  // while these go out.
  void deliver(const std::shared_ptr<Room>& room, std::vector<RoomLine> lines,
               std::unique_lock<std::mutex>* sayTurn = nullptr);
  // Reads the lines after the room's head from the store, page by page, and delivers them.
  // Blocking.
  void catchUp(const std::shared_ptr<Room>& room);
  // Sends a swarm frame to this service's members but `except`.
  void swarmOut(Room& room, const std::string& frame, uint64_t except);
  std::shared_ptr<Room> registered(const std::string& id);

  Context& ctx_;
  std::mutex mutex_;  // the registry; taken before a room's own lock
  std::unordered_map<std::string, std::shared_ptr<Room>> rooms_;
  std::unique_ptr<Cluster> cluster_;
  std::atomic<bool> releasing_{false};
};

}  // namespace vora::service
