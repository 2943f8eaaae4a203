#include "service/room/rooms.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <string_view>
#include <vector>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>

#include "app/chat/talk_chain.h"
#include "app/market/trip_quote.h"
#include "service/api/requests.h"
#include "service/auth/sessions.h"
#include "service/core/log.h"
#include "service/http/offload.h"
#include "service/http/server.h"
#include "service/ops/metrics.h"
#include "service/routes.h"

namespace vora::service {

using Clock = std::chrono::steady_clock;

struct Rooms::Member {
  std::shared_ptr<WebSocket> ws;
  std::string who;
  std::string name;
  std::string face = "anon";
  double lat = 0, lng = 0, radiusKm = 10;  // lat and lng snapped to the place grid
  std::string endpoint, addr;
  // The member's peer card as sent in peer lists (none until it publishes an endpoint); made
  // again only when what it shows changes.
  std::shared_ptr<const std::string> card;
  uint64_t order = 0;  // join order
  uint64_t listsAt = 0;  // the room's change count when this member's lists were last sent
};

struct Rooms::Room {
  Room(std::string roomId, const RoomSettings& s)
      : id(std::move(roomId)), lines(s.lineRate, s.lineBurst) {}

  std::string id;
  // Says take turns on this one, which is held through the store's write; `mutex` is held only
  // for moments (never through a disk write), so the IO threads taking it for swarm, addr and
  // place frames never wait on the disk.
  std::mutex sayMutex;
  std::mutex mutex;
  // Each line's JSON text, oldest first. Shared, so a welcome is written outside the lock.
  std::vector<std::shared_ptr<const std::string>> log;
  uint64_t generation = 0;  // changes when the chain is read again from the store
  TalkHead head;
  std::map<uint64_t, Member> members;  // by connection id
  uint64_t joins = 0;
  FloodGate lines;  // the room's quota of new lines
  uint64_t changes = 0;  // changes to the members' lists
  Clock::time_point lastPresence{};
  bool presencePending = false;
  bool dropped = false;  // left the registry; under the registry's lock
  // The peer lists entries carry, made once per change of the members' lists: the list most
  // members get, and their own list for the few that appear in it.
  struct PeerLists {
    uint64_t at = ~uint64_t{0};
    std::string all;
    std::map<uint64_t, std::string> own;
  } peerLists;
};

namespace {

constexpr double kEverywhereKm = 101;
constexpr std::string_view kFrontRoom = "front";
// Frames longer than this are read on a worker rather than on the connection's thread.
constexpr size_t kInlineFrameMax = 8 * 1024;

using Members = std::map<uint64_t, Rooms::Member>;

std::string shownName(const Rooms::Member& m) { return m.face == "name" ? m.name : std::string(); }

// The name a member's lines carry: in the front room only a member who shows their name is named
// (the chain writes its placeholder for the others, as the app does for its own lines).
std::string lineName(std::string_view room, const Rooms::Member& m) {
  return room == kFrontRoom ? shownName(m) : m.name;
}

// Places are kept on a coarse grid, so that moving one's own place cannot pin another member's
// distance down to a point.
double onGrid(double degrees, double grid) {
  return grid > 0 ? std::round(degrees / grid) * grid : degrees;
}

void refreshCard(Rooms::Member& m) {
  if (m.endpoint.empty()) {
    m.card.reset();
    return;
  }
  std::string text = Json{{"endpoint", m.endpoint}, {"addr", m.addr}, {"name", shownName(m)}}.dump();
  if (!m.card || *m.card != text) m.card = std::make_shared<const std::string>(std::move(text));
}

constexpr uint64_t kNobody = 0;  // connection ids start at 1

// The member lists of a room's frames ("peers", "people", "names") as text for any recipient,
// each cut to its length in the settings. Each member's card and people entry are dumped once,
// so a frame to every member costs string appends rather than a document per recipient. Made
// and used under the room's lock.
class MemberLists {
 public:
  MemberLists(const Members& members, const RoomSettings& caps) : members_(members), caps_(caps) {
    // Peers: members the recipient can dial directly (those that published a peer card).
    for (const auto& [id, m] : members)
      if (m.card) cards_.emplace_back(id, m.card.get());
    allPeers_ = joinCards(kNobody);
  }

  // The peer cards of everybody but the recipient.
  const std::string& peers(uint64_t recipient) {
    if (isListed(recipient)) return ownPeers_ = joinCards(recipient);
    return allPeers_;
  }

  // Whether the recipient's own card is in the list everybody else gets (then its own list
  // differs).
  bool isListed(uint64_t recipient) const {
    const size_t listed = std::min(cards_.size(), caps_.peersListed);
    for (size_t i = 0; i < listed; ++i)
      if (cards_[i].first == recipient) return true;
    return false;
  }
  const std::string& allPeers() const { return allPeers_; }
  std::vector<uint64_t> listed() const {
    std::vector<uint64_t> out;
    for (size_t i = 0; i < std::min(cards_.size(), caps_.peersListed); ++i)
      out.push_back(cards_[i].first);
    return out;
  }
  std::string peersWithout(uint64_t recipient) const { return joinCards(recipient); }

  // Other members within the recipient's radius, hidden ones left out; the nearest ones when
  // there are more than the list holds.
  void appendPeople(uint64_t recipient, std::string& out) {
    if (!peopleReady_) preparePeople();
    const Rooms::Member& r = members_.at(recipient);
    near_.clear();
    for (const Shown& s : shown_) {
      if (s.id == recipient) continue;
      const double km = kmBetween(r.lat, r.lng, s.member->lat, s.member->lng);
      if (r.radiusKm < kEverywhereKm && km > r.radiusKm) continue;
      near_.emplace_back(km, &s);
    }
    if (near_.size() > caps_.peopleListed) {
      std::partial_sort(near_.begin(), near_.begin() + static_cast<ptrdiff_t>(caps_.peopleListed),
                        near_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      near_.resize(caps_.peopleListed);
    }
    out += '[';
    bool first = true;
    for (const auto& [km, s] : near_) {
      if (!first) out += ',';
      first = false;
      out += "{\"km\":";
      out += std::to_string(std::llround(km));
      out += s->tail;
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


 private:
  struct Shown {
    uint64_t id;
    const Rooms::Member* member;
    std::string tail;
  };

  // Each shown member's people entry after its leading {"km":N, and the names, once.
  void preparePeople() {
    for (const auto& [id, m] : members_) {
      if (m.face == "hide") continue;
      std::string tail = Json{{"who", m.who}, {"name", shownName(m)}}.dump();
      tail.front() = ',';
      shown_.push_back({id, &m, std::move(tail)});
    }
    names_ = namesOf().dump();
    peopleReady_ = true;
  }

  Json namesOf() const {
    std::vector<const Rooms::Member*> byJoin;
    for (const auto& [id, m] : members_)
      if (m.face == "name" && !m.name.empty()) byJoin.push_back(&m);
    std::sort(byJoin.begin(), byJoin.end(), [](auto* a, auto* b) { return a->order < b->order; });
    if (byJoin.size() > caps_.namesListed) byJoin.resize(caps_.namesListed);
    Json names = Json::array();
    for (auto* m : byJoin) names.push_back(m->name);
    return names;
  }

  std::string joinCards(uint64_t left) const {
    std::string out = "[";
    size_t n = 0;
    for (const auto& [id, text] : cards_) {
      if (id == left) continue;
      if (n++ == caps_.peersListed) break;
      if (out.size() > 1) out += ',';
      out += *text;
    }
    return out += ']';
  }

  const Members& members_;
  const RoomSettings& caps_;
  std::vector<std::pair<uint64_t, const std::string*>> cards_;
  std::vector<Shown> shown_;
  std::vector<std::pair<double, const Shown*>> near_;
  std::string allPeers_, ownPeers_, names_;
  bool peopleReady_ = false;
};

// The room's peer lists for entries, made again when the members' lists changed. Under the
// room's lock.
Rooms::Room::PeerLists& peerListsOf(Rooms::Room& room, const RoomSettings& caps) {
  Rooms::Room::PeerLists& lists = room.peerLists;
  if (lists.at == room.changes) return lists;
  MemberLists made(room.members, caps);
  lists.at = room.changes;
  lists.all = made.allPeers();
  lists.own.clear();
  for (uint64_t id : made.listed()) lists.own.emplace(id, made.peersWithout(id));
  return lists;
}

void sendError(WebSocket& ws, const std::string& code) {
  ws.send(Json{{"type", "error"}, {"error", code}}.dump());
}

// Reads the room's chain from the store, replacing what the room held.
void readChain(Store& store, Rooms::Room& room) {
  room.log.clear();
  room.head = {};
  ++room.generation;
  for (const auto& text : store.roomLines(room.id)) {
    auto j = jr::parse(text);
    auto line = j ? TalkLine::fromJson(*j) : std::nullopt;
    if (!line) {
      // Left out of the history, but counted: the chain goes on after it and the room stays open.
      log::error("room_line_unreadable", {{"room", room.id}, {"seq", room.head.count + 1}});
      ++room.head.count;
      if (j) room.head.proof = jr::textOr(*j, "proof", room.head.proof);
      continue;
    }
    room.log.push_back(std::make_shared<const std::string>(line->toJson().dump()));
    room.head.advance(*line);
  }
}

void appendLog(std::string& out, const std::vector<std::shared_ptr<const std::string>>& log,
               size_t from) {
  for (size_t i = from; i < log.size(); ++i) {
    if (out.back() != '[') out += ',';
    out += *log[i];
  }
}

// Looks a signed-in member's session up again every interval and ends the member's socket once
// the session is gone (signed out, revoked or expired).
class SessionWatch : public std::enable_shared_from_this<SessionWatch> {
 public:
  SessionWatch(Context& ctx, std::shared_ptr<WebSocket> ws, std::string token)
      : ctx_(ctx),
        ws_(std::move(ws)),
        token_(std::move(token)),
        interval_(std::chrono::milliseconds(ctx.settings.rooms.sessionCheckMs)),
        strand_(asio::make_strand(ctx.ioc)),
        timer_(strand_),
        checked_(Clock::now().time_since_epoch().count()) {}

  void start() {
    if (interval_.count() > 0) asio::post(strand_, [self = shared_from_this()] { self->arm(); });
  }
  void stop() {
    asio::post(strand_, [self = shared_from_this()] {
      self->stopped_ = true;
      self->timer_.cancel();
    });
  }
  // Whether the session was looked up within the interval.
  bool fresh() const {
    return Clock::now() - Clock::time_point(Clock::duration(checked_.load())) < interval_;
  }
  // Looks the session up now (blocking: on a worker); false, with the socket ending, when it is
  // gone.
  bool check() {
    Request r;
    r.headers["authorization"] = "Bearer " + token_;
    const bool live = authenticate(ctx_.store, r).has_value();
    checked_ = Clock::now().time_since_epoch().count();
    if (!live) {
      sendError(*ws_, "unauthorized");
      ws_->close(WebSocket::Policy, "signed out");
    }
    return live;
  }

 private:
  void arm() {
    if (stopped_) return;
    timer_.expires_after(interval_);
    timer_.async_wait([self = shared_from_this()](const boost::system::error_code& ec) {
      if (ec || self->stopped_) return;
      asio::post(self->ctx_.workers, [self] {
        if (self->check()) asio::post(self->strand_, [self] { self->arm(); });
      });
    });
  }

  Context& ctx_;
  std::shared_ptr<WebSocket> ws_;
  std::string token_;
  std::chrono::milliseconds interval_;
  asio::strand<asio::io_context::executor_type> strand_;
  asio::steady_timer timer_;
  std::atomic<Clock::duration::rep> checked_;
  bool stopped_ = false;  // on the strand
};

}  // namespace

std::shared_ptr<Rooms::Room> Rooms::load(const std::string& id) {
  auto room = std::make_shared<Room>(id, ctx_.settings.rooms);
  readChain(ctx_.store, *room);
  return room;
}

std::shared_ptr<Rooms::Room> Rooms::find(const std::string& id) {
  {
    std::lock_guard lock(mutex_);
    if (auto it = rooms_.find(id); it != rooms_.end()) return it->second;
  }
  return load(id);
}

bool Rooms::enter(const std::shared_ptr<Room>& room, uint64_t self, Member& member, bool& full) {
  const RoomSettings& limits = ctx_.settings.rooms;
  // The history is written out without the room's lock; lines said meanwhile are added below.
  std::vector<std::shared_ptr<const std::string>> log;
  uint64_t generation;
  {
    std::lock_guard lock(room->mutex);
    log = room->log;
    generation = room->generation;
  }
  std::string welcome = R"({"type":"welcome","log":[)";
  appendLog(welcome, log, 0);

  // Membership is taken with the registry held, so a room being dropped as empty is never
  // joined and a room never exists twice.
  std::unique_lock registry(mutex_);
  auto it = rooms_.find(room->id);
  if (it == rooms_.end()) {
    if (room->dropped) return false;
    rooms_.emplace(room->id, room);
  } else if (it->second != room) {
    return false;
  }
  std::lock_guard lock(room->mutex);
  if (room->members.size() >= limits.maxMembers) {
    full = true;
    if (room->members.empty()) {
      rooms_.erase(room->id);
      room->dropped = true;
    }
    return true;
  }
  member.order = ++room->joins;
  Member& joined = room->members[self] = std::move(member);
  registry.unlock();
  // The others hear of the newcomer; the newcomer's lists are in its welcome.
  presenceSoon(room);
  joined.listsAt = room->changes;

  if (generation != room->generation) {
    welcome.resize(welcome.find('[') + 1);
    appendLog(welcome, room->log, 0);
  } else {
    appendLog(welcome, room->log, log.size());
  }
  welcome += "],";
  MemberLists(room->members, limits).appendLists(self, welcome);
  welcome += '}';
  joined.ws->send(std::move(welcome));
  return true;
}

void Rooms::leave(const std::shared_ptr<Room>& room, uint64_t memberId) {
  std::unique_lock registry(mutex_);
  std::lock_guard lock(room->mutex);
  room->members.erase(memberId);
  if (room->members.empty()) {
    // An empty room leaves memory; its chain stays in the store.
    auto it = rooms_.find(room->id);
    if (it != rooms_.end() && it->second == room) rooms_.erase(it);
    room->dropped = true;
    return;
  }
  registry.unlock();
  presenceSoon(room);
}

void Rooms::presenceSoon(const std::shared_ptr<Room>& room) {
  ++room->changes;
  if (room->presencePending) return;
  room->presencePending = true;
  // Written on a worker: one frame per member whose lists are behind, each with its own people.
  auto flush = [room, limits = &ctx_.settings.rooms] {
    std::lock_guard lock(room->mutex);
    room->presencePending = false;
    room->lastPresence = Clock::now();
    MemberLists lists(room->members, *limits);
    std::string frame;
    for (auto& [id, m] : room->members) {
      if (m.listsAt == room->changes) continue;
      m.listsAt = room->changes;
      frame = "{\"type\":\"presence\",";
      lists.appendLists(id, frame);
      frame += '}';
      m.ws->send(frame);
    }
  };
  const auto due = room->lastPresence + std::chrono::milliseconds(ctx_.settings.rooms.presenceMs);
  if (Clock::now() >= due) {
    asio::post(ctx_.workers, std::move(flush));
    return;
  }
  auto timer = std::make_shared<asio::steady_timer>(ctx_.ioc, due);
  timer->async_wait([timer, flush, &workers = ctx_.workers](const boost::system::error_code& ec) {
    if (!ec) asio::post(workers, flush);
  });
}

std::string Rooms::say(Room& room, uint64_t self, const std::string& kind, const std::string& text,
                       const std::string& id, bool asBusiness) {
  // One say at a time per room, from reading the head to handing the entry to every member, so
  // the chain stays contiguous and entries go out in chain order.
  std::lock_guard turn(room.sayMutex);
  std::string name, who;
  TalkHead head;
  {
    std::lock_guard lock(room.mutex);
    if (!room.lines.take()) return "room_busy";
    const Member& me = room.members.at(self);
    // A business's reply carries the shop's name and no member's tag, as the app writes it.
    name = asBusiness ? std::string("Shop") : lineName(room.id, me);
    who = asBusiness ? std::string() : me.who;
    head = room.head;
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    TalkLine line = talkAppend(nowInstant(), kind, name, head, room.id, text, who);
    if (line.text.empty()) return {};
    Json entry = line.toJson();
    auto stored = std::make_shared<const std::string>(entry.dump());
    // Stored before anyone hears of it; no lock but the say turn is held through the write.
    if (!ctx_.store.appendRoomLine(room.id, line.seq, *stored)) {
      // The store holds this line number already: go on from the chain as stored.
      log::error("room_line_conflict", {{"room", room.id}, {"seq", line.seq}});
      std::lock_guard lock(room.mutex);
      readChain(ctx_.store, room);
      head = room.head;
      continue;
    }
    // The frame up to its peer list is the same for everyone: dumped once, and the whole frame
    // is one buffer for every member whose peer list is the common one.
    std::string frameHead = Json{{"type", "entry"}, {"id", id}, {"entry", std::move(entry)}}.dump();
    frameHead.back() = ',';
    frameHead += "\"peers\":";
    std::vector<std::pair<std::shared_ptr<WebSocket>, std::shared_ptr<const std::string>>> out;
    {
      std::lock_guard lock(room.mutex);
      room.log.push_back(std::move(stored));
      room.head.advance(line);
      Room::PeerLists& lists = peerListsOf(room, ctx_.settings.rooms);
      auto common = std::make_shared<const std::string>(frameHead + lists.all + "}");
      out.reserve(room.members.size());
      for (const auto& [memberId, m] : room.members) {
        auto own = lists.own.find(memberId);
        out.emplace_back(m.ws, own == lists.own.end()
                                   ? common
                                   : std::make_shared<const std::string>(frameHead + own->second + "}"));
      }
    }
    metrics::add(metrics::Counter::RoomEntries);
    metrics::add(metrics::Counter::RoomFramesSent, out.size());
    for (auto& [ws, frame] : out) ws->send(std::move(frame));
    return {};
  }
  return "room_conflict";
}

asio::awaitable<void> Rooms::serve(std::shared_ptr<WebSocket> ws) {
  const RoomSettings& limits = ctx_.settings.rooms;
  std::shared_ptr<Room> room;
  std::shared_ptr<SessionWatch> watch;
  uint64_t self = ws->id();

  // A socket that does not join in time is closed.
  asio::steady_timer deadline(co_await asio::this_coro::executor);
  if (limits.joinTimeoutMs > 0) {
    deadline.expires_after(std::chrono::milliseconds(limits.joinTimeoutMs));
    deadline.async_wait([ws](const boost::system::error_code& ec) {
      if (!ec) ws->close(WebSocket::Policy, "no join");
    });
  }

  // Wait for the join; other frames before it are ignored.
  while (!room) {
    auto msg = co_await ws->read();
    if (!msg) co_return;
    if (msg->binary) continue;
    Parsed<RoomFrame> f;
    if (msg->data.size() > kInlineFrameMax) f = co_await offload(ctx_.workers, [&] { return parseRoomFrame(msg->data); });
    else f = parseRoomFrame(msg->data);
    if (!f || f.value->type != "join") continue;
    deadline.cancel();
    const RoomJoin& j = f.value->join;
    Member m;
    m.ws = ws;
    m.lat = onGrid(j.lat, limits.placeGridDeg);
    m.lng = onGrid(j.lng, limits.placeGridDeg);
    m.radiusKm = j.radiusKm;
    m.face = j.face;
    if (!j.token.empty()) {
      // Lambdas handed to co_await capture by reference only: GCC 12 may destroy by-value
      // captures of a temporary in a co_await expression twice.
      auto owner = co_await offload(ctx_.workers, [&] {
        Request r;
        r.headers["authorization"] = "Bearer " + j.token;
        return authenticate(ctx_.store, r);
      });
      if (!owner) {
        sendError(*ws, "unauthorized");
        ws->close(WebSocket::Policy, "unauthorized");
        co_return;
      }
      m.who = talkWho(owner->account.id);
      m.name = _clip(owner->account.displayName, kTalkNameMax, "Guest");
      watch = std::make_shared<SessionWatch>(ctx_, ws, j.token);
    } else {
      m.who = talkWho("guest:" + j.guest);
      m.name = _clip(j.name, kTalkNameMax, "Guest");
    }
    bool full = false;
    room = co_await offload(ctx_.workers, [&] {
      for (;;) {
        auto r = find(j.room);
        if (enter(r, self, m, full)) return r;
      }
    });
    if (full) {
      sendError(*ws, "room_full");
      ws->close(WebSocket::Policy, "room full");
      co_return;
    }
  }

  // The member leaves the room however this coroutine ends.
  struct Leave {
    Rooms& rooms;
    std::shared_ptr<Room> room;
    std::shared_ptr<SessionWatch> watch;
    uint64_t self;
    ~Leave() {
      if (watch) watch->stop();
      rooms.leave(room, self);
    }
  } leaveOnExit{*this, room, watch, self};
  if (watch) watch->start();

  // The member's budgets: every frame and byte, and much less for the frames every other member
  // hears about.
  FloodGate frames(limits.frameRate, limits.frameBurst), bytes(limits.byteRate, limits.byteBurst);
  FloodGate swarms(limits.swarmRate, limits.swarmBurst), addrs(limits.addrRate, limits.addrBurst);
  FloodGate places(limits.placeRate, limits.placeBurst), says(limits.sayRate, limits.sayBurst);
  for (;;) {
    auto msg = co_await ws->read();
    if (!msg) break;
    if (msg->binary) continue;
    if (!frames.take() || !bytes.take(static_cast<double>(msg->data.size()))) {
      sendError(*ws, "rate_limited");
      continue;
    }
    Parsed<RoomFrame> f;
    if (msg->data.size() > kInlineFrameMax) f = co_await offload(ctx_.workers, [&] { return parseRoomFrame(msg->data); });
    else f = parseRoomFrame(msg->data);
    if (!f) continue;
    RoomFrame& frame = *f.value;
    FloodGate* budget = frame.type == "say"     ? &says
                        : frame.type == "swarm" ? &swarms
                        : frame.type == "addr"  ? &addrs
                        : frame.type == "place" ? &places
                                                : nullptr;
    if (!budget) continue;
    if (!budget->take()) {
      sendError(*ws, "rate_limited");
      continue;
    }
    if (frame.type == "say" && frame.asBusiness && !watch) {
      // Only an account can answer as a business; the app offers it only in its own shops.
      sendError(*ws, "unauthorized");
    } else if (frame.type == "say") {
      // A long-lived socket says nothing once its session is gone.
      if (watch && !watch->fresh()) {
        const bool live = co_await offload(ctx_.workers, [&] { return watch->check(); });
        if (!live) break;
      }
      // Says take turns per room (see say), so concurrent says always make one contiguous
      // chain, and no entry goes out before its line is stored.
      std::string refused = co_await offload(ctx_.workers, [&] {
        return say(*room, self, frame.kind, frame.text, frame.id, frame.asBusiness);
      });
      if (!refused.empty()) sendError(*ws, refused);
    } else if (frame.type == "swarm") {
      auto out = std::make_shared<const std::string>(Json{{"type", "swarm"}, {"frame", frame.frame}}.dump());
      std::vector<std::shared_ptr<WebSocket>> others;
      {
        std::lock_guard lock(room->mutex);
        others.reserve(room->members.size());
        for (const auto& [id, m] : room->members)
          if (id != self) others.push_back(m.ws);
      }
      metrics::add(metrics::Counter::RoomFramesSent, others.size());
      for (auto& ws : others) ws->send(out);
    } else if (frame.type == "addr") {
      std::lock_guard lock(room->mutex);
      Member& me = room->members.at(self);
      me.endpoint = frame.endpoint;
      me.addr = frame.addr;
      refreshCard(me);
      presenceSoon(room);
    } else if (frame.type == "place") {
      std::lock_guard lock(room->mutex);
      Member& me = room->members.at(self);
      me.lat = onGrid(frame.place.lat, limits.placeGridDeg);
      me.lng = onGrid(frame.place.lng, limits.placeGridDeg);
      me.radiusKm = frame.place.radiusKm;
      me.face = frame.place.face;
      refreshCard(me);
      presenceSoon(room);
    }
  }
}

std::pair<size_t, size_t> Rooms::counts() {
  std::lock_guard registry(mutex_);
  size_t members = 0;
  for (const auto& [id, room] : rooms_) {
    std::lock_guard lock(room->mutex);
    members += room->members.size();
  }
  return {rooms_.size(), members};
}

void addRoomRoutes(Router& router, Context&, Rooms& rooms) {
  router.addWebSocket("/v1/room", [&rooms](std::shared_ptr<WebSocket> ws) { return rooms.serve(ws); });
}

}  // namespace vora::service
