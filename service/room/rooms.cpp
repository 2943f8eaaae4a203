#include "service/room/rooms.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <map>
#include <vector>

#include "app/chat/talk_chain.h"
#include "app/market/trip_quote.h"
#include "service/api/requests.h"
#include "service/auth/sessions.h"
#include "service/core/log.h"
#include "service/http/offload.h"
#include "service/routes.h"

namespace vora::service {

struct Rooms::Member {
  std::shared_ptr<WebSocket> ws;
  std::string who;
  std::string name;
  std::string face = "anon";
  double lat = 0, lng = 0, radiusKm = 10;
  std::string endpoint, addr;
  uint64_t order = 0;  // join order
};

struct Rooms::Room {
  std::string id;
  std::mutex mutex;
  std::vector<TalkLine> chain;
  TalkHead head;
  std::map<uint64_t, Member> members;  // by connection id
  uint64_t joins = 0;
};

namespace {

constexpr double kEverywhereKm = 101;

std::string shownName(const Rooms::Member& m) { return m.face == "name" ? m.name : std::string(); }

Json peerCard(const Rooms::Member& m) {
  return {{"endpoint", m.endpoint}, {"addr", m.addr}, {"name", shownName(m)}};
}

constexpr uint64_t kNobody = 0;  // connection ids start at 1

// The member lists of a room's frames ("peers", "people", "names") as text for any recipient.
// Each member's card and people entry are dumped once, so a frame to every member costs string
// appends rather than a document per recipient. Made and used under the room's lock.
class MemberLists {
 public:
  explicit MemberLists(const Rooms::Room& room) : room_(room) {
    // Peers: members the recipient can dial directly (those that published a peer card).
    for (const auto& [id, m] : room.members)
      if (!m.endpoint.empty()) cards_.emplace_back(id, peerCard(m).dump());
    allPeers_ = joinCards(kNobody);
  }

  // The peer cards of everybody but the recipient.
  const std::string& peers(uint64_t recipient) {
    for (const auto& [id, text] : cards_)
      if (id == recipient) return ownPeers_ = joinCards(recipient);
    return allPeers_;
  }

  // Other members within the recipient's radius, hidden ones left out.
  void appendPeople(uint64_t recipient, std::string& out) {
    if (!peopleReady_) preparePeople();
    const Rooms::Member& r = room_.members.at(recipient);
    out += '[';
    bool first = true;
    for (const Shown& s : shown_) {
      if (s.id == recipient) continue;
      const double km = kmBetween(r.lat, r.lng, s.member->lat, s.member->lng);
      if (r.radiusKm < kEverywhereKm && km > r.radiusKm) continue;
      if (!first) out += ',';
      first = false;
      out += "{\"km\":";
      out += std::to_string(std::llround(km));
      out += s.tail;
    }
    out += ']';
  }

  // "peers":[..],"people":[..],"names":[..] for the recipient, after `out`'s opening part.
  void appendLists(uint64_t recipient, std::string& out) {
    out += "\"peers\":";
    out += peers(recipient);
    out += ",\"people\":";
    appendPeople(recipient, out);
    out += ",\"names\":";
    out += names_;
  }

  // A presence frame to every member but `except`.
  void sendPresence(uint64_t except = kNobody) {
    std::string frame;
    for (const auto& [id, m] : room_.members) {
      if (id == except) continue;
      frame = "{\"type\":\"presence\",";
      appendLists(id, frame);
      frame += '}';
      m.ws->send(frame);
    }
  }

 private:
  struct Shown {
    uint64_t id;
    const Rooms::Member* member;
    std::string tail;
  };

  // Each shown member's people entry after its leading {"km":N, and the names, once.
  void preparePeople() {
    for (const auto& [id, m] : room_.members) {
      if (m.face == "hide") continue;
      std::string tail = Json{{"who", m.who}, {"name", shownName(m)}}.dump();
      tail.front() = ',';
      shown_.push_back({id, &m, std::move(tail)});
    }
    names_ = namesOf(room_).dump();
    peopleReady_ = true;
  }

  static Json namesOf(const Rooms::Room& room) {
    std::vector<const Rooms::Member*> byJoin;
    for (const auto& [id, m] : room.members)
      if (m.face == "name" && !m.name.empty()) byJoin.push_back(&m);
    std::sort(byJoin.begin(), byJoin.end(), [](auto* a, auto* b) { return a->order < b->order; });
    Json names = Json::array();
    for (auto* m : byJoin) names.push_back(m->name);
    return names;
  }

  std::string joinCards(uint64_t left) const {
    std::string out = "[";
    for (const auto& [id, text] : cards_) {
      if (id == left) continue;
      if (out.size() > 1) out += ',';
      out += text;
    }
    return out += ']';
  }

  const Rooms::Room& room_;
  std::vector<std::pair<uint64_t, std::string>> cards_;
  std::vector<Shown> shown_;
  std::string allPeers_, ownPeers_, names_;
  bool peopleReady_ = false;
};

// Under the room's lock.
void broadcastPresence(const Rooms::Room& room) { MemberLists(room).sendPresence(); }

void sendError(WebSocket& ws, const std::string& code) {
  ws.send(Json{{"type", "error"}, {"error", code}}.dump());
}

}  // namespace

std::shared_ptr<Rooms::Room> Rooms::open(const std::string& id) {
  {
    std::lock_guard lock(mutex_);
    if (auto it = rooms_.find(id); it != rooms_.end()) return it->second;
  }
  // Load outside the registry lock; a racing loader's room wins and this copy is dropped.
  auto room = std::make_shared<Room>();
  room->id = id;
  for (const auto& text : ctx_.store.roomLines(id)) {
    auto j = jr::parse(text);
    auto line = j ? TalkLine::fromJson(*j) : std::nullopt;
    if (!line) throw std::runtime_error("stored room line does not read: room " + id);
    room->chain.push_back(*line);
    room->head.advance(*line);
  }
  std::lock_guard lock(mutex_);
  auto [it, added] = rooms_.emplace(id, room);
  return it->second;
}

void Rooms::leave(const std::shared_ptr<Room>& room, uint64_t memberId) {
  bool empty;
  {
    std::lock_guard lock(room->mutex);
    room->members.erase(memberId);
    empty = room->members.empty();
    if (!empty) broadcastPresence(*room);
  }
  if (empty) {
    // Drop an empty room from memory; its chain stays in the store. A member that joined in
    // between holds the room, so only drop the very object that is still empty.
    std::lock_guard lock(mutex_);
    auto it = rooms_.find(room->id);
    if (it != rooms_.end() && it->second == room) {
      std::lock_guard roomLock(room->mutex);
      if (room->members.empty()) rooms_.erase(it);
    }
  }
}

asio::awaitable<void> Rooms::serve(std::shared_ptr<WebSocket> ws) {
  Store& store = ctx_.store;
  std::shared_ptr<Room> room;
  uint64_t self = ws->id();
  bool signedIn = false;  // joined with an account's token

  // Wait for the join; other frames before it are ignored.
  while (!room) {
    auto msg = co_await ws->read();
    if (!msg) co_return;
    if (msg->binary) continue;
    auto f = parseRoomFrame(msg->data);
    if (!f || f.value->type != "join") continue;
    const RoomJoin& j = f.value->join;
    Member m;
    m.ws = ws;
    m.lat = j.lat;
    m.lng = j.lng;
    m.radiusKm = j.radiusKm;
    m.face = j.face;
    if (!j.token.empty()) {
      // Lambdas handed to co_await capture by reference only: GCC 12 may destroy by-value
      // captures of a temporary in a co_await expression twice.
      auto owner = co_await offload(ctx_.workers, [&] {
        Request r;
        r.headers["authorization"] = "Bearer " + j.token;
        return authenticate(store, r);
      });
      if (!owner) {
        sendError(*ws, "unauthorized");
        ws->close(WebSocket::Policy, "unauthorized");
        co_return;
      }
      m.who = talkWho(owner->account.id);
      m.name = _clip(owner->account.displayName, kTalkNameMax, "Guest");
      signedIn = true;
    } else {
      m.who = talkWho("guest:" + j.guest);
      m.name = _clip(j.name, kTalkNameMax, "Guest");
    }
    room = co_await offload(ctx_.workers, [&] { return open(j.room); });
    std::lock_guard lock(room->mutex);
    m.order = ++room->joins;
    room->members[self] = std::move(m);
    Json log = Json::array();
    for (const auto& line : room->chain) log.push_back(line.toJson());
    MemberLists lists(*room);
    std::string welcome = Json{{"type", "welcome"}, {"log", std::move(log)}}.dump();
    welcome.back() = ',';
    lists.appendLists(self, welcome);
    welcome += '}';
    ws->send(std::move(welcome));
    lists.sendPresence(self);
  }

  // The member leaves the room however this coroutine ends.
  struct Leave {
    Rooms& rooms;
    std::shared_ptr<Room> room;
    uint64_t self;
    ~Leave() { rooms.leave(room, self); }
  } leaveOnExit{*this, room, self};

  for (;;) {
    auto msg = co_await ws->read();
    if (!msg) break;
    if (msg->binary) continue;
    auto f = parseRoomFrame(msg->data);
    if (!f) continue;
    RoomFrame& frame = *f.value;
    if (frame.type == "say" && frame.asBusiness && !signedIn) {
      // Only an account can answer as a business; the app offers it only in its own shops.
      sendError(*ws, "unauthorized");
    } else if (frame.type == "say") {
      // Appending, storing and announcing happen under the room's lock, so concurrent says
      // always make one contiguous chain, and no entry goes out before its line is stored.
      co_await offload(ctx_.workers, [&] {
        std::lock_guard lock(room->mutex);
        const Member& me = room->members.at(self);
        // A business's reply carries the shop's name and no member's tag, as the app writes it.
        TalkLine line = talkAppend(nowInstant(), frame.kind, frame.asBusiness ? "Shop" : me.name,
                                   room->head, room->id, frame.text,
                                   frame.asBusiness ? std::string() : me.who);
        if (line.text.empty()) return;
        Json entry = line.toJson();
        if (!store.appendRoomLine(room->id, line.seq, entry.dump())) {
          log::error("room_line_conflict", {{"room", room->id}, {"seq", line.seq}});
          return;
        }
        room->chain.push_back(line);
        room->head.advance(line);
        // The frame up to its peer list is the same for everyone: dump it once.
        std::string head =
            Json{{"type", "entry"}, {"id", frame.id}, {"entry", std::move(entry)}}.dump();
        head.back() = ',';
        head += "\"peers\":";
        MemberLists lists(*room);
        for (const auto& [id, m] : room->members) m.ws->send(head + lists.peers(id) + "}");
      });
    } else if (frame.type == "swarm") {
      std::lock_guard lock(room->mutex);
      std::string out = Json{{"type", "swarm"}, {"frame", frame.frame}}.dump();
      for (const auto& [id, m] : room->members)
        if (id != self) m.ws->send(out);
    } else if (frame.type == "addr") {
      std::lock_guard lock(room->mutex);
      Member& me = room->members.at(self);
      me.endpoint = frame.endpoint;
      me.addr = frame.addr;
      broadcastPresence(*room);
    } else if (frame.type == "place") {
      std::lock_guard lock(room->mutex);
      Member& me = room->members.at(self);
      me.lat = frame.place.lat;
      me.lng = frame.place.lng;
      me.radiusKm = frame.place.radiusKm;
      me.face = frame.place.face;
      broadcastPresence(*room);
    }
  }
}

void addRoomRoutes(Router& router, Context&, Rooms& rooms) {
  router.addWebSocket("/v1/room", [&rooms](std::shared_ptr<WebSocket> ws) { return rooms.serve(ws); });
}

}  // namespace vora::service
