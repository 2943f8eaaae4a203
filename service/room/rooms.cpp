#include "service/room/rooms.h"

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <limits>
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
#include "service/cluster/redis_link.h"
#include "service/core/log.h"
#include "service/http/offload.h"
#include "service/http/server.h"
#include "service/ops/metrics.h"
#include "service/routes.h"

namespace vora::service {

using Clock = std::chrono::steady_clock;
using MemberId = Rooms::MemberId;

struct Rooms::Member {
  std::shared_ptr<WebSocket> ws;  // none for a member of another service
  std::string who;
  std::string name;
  std::string face = "anon";
  double lat = 0, lng = 0, radiusKm = 10;  // lat and lng snapped to the place grid
  std::string endpoint, addr;
  // The member's peer card as sent in peer lists (none until it publishes an endpoint), and its
  // entry in people lists after the leading {"km":N; both made again only when what it shows
  // changes.
  std::shared_ptr<const std::string> card;
  std::string person;
  int64_t joinedAt = 0;  // milliseconds since the epoch; orders the names
  bool welcomed = false;  // its welcome went out; before that it hears nothing else
  uint64_t listsAt = 0;  // the room's change count when this member's lists were last sent
  size_t listsSent = 0;  // a digest of those lists: an update that would repeat them is not sent
};

struct Rooms::Room {
  Room(std::string roomId, const RoomSettings& s, int64_t keep)
      : id(std::move(roomId)), keep(keep), lines(s.lineRate, s.lineBurst) {}

  std::string id;
  // Says take turns on this one, which is held through the store's write; `mutex` is held only
  // for moments (never through a disk write), so the IO threads taking it for swarm, addr and
  // place frames never wait on the disk.
  std::mutex sayMutex;
  std::mutex mutex;
  // Whoever hands out entries or a history page takes a ticket under `mutex` and sends in
  // ticket order outside it, so each member gets them in chain order while the next say is
  // already being stored.
  std::mutex handoutMutex;
  std::condition_variable handoutTurn;
  uint64_t ticketsIssued = 0;  // under `mutex`
  uint64_t ticketsServed = 0;  // under `handoutMutex`
  // The chain's newest lines (those within `keep` of the head) as their JSON text, oldest
  // first: every welcome is made from these. Older lines stay in the store.
  struct Kept {
    int64_t seq;
    std::string json;
  };
  std::deque<Kept> tail;
  int64_t keep;
  TalkHead head;
  // Lines that came ahead of a gap in the chain, by position, and whether a read of the gap
  // from the store is on its way.
  std::map<int64_t, RoomLine> early;
  bool filling = false;
  std::map<MemberId, Member> members;  // this service's by connection, then other services'
  FloodGate lines;  // the room's quota of new lines
  uint64_t changes = 0;  // changes to the members' lists
  Clock::time_point lastPresence{};
  Clock::duration presenceCost{};  // the processor time the last presence update took
  bool presencePending = false;
  bool dropped = false;  // left the registry; under the registry's lock
  uint64_t idleTurn = 0;  // counts the times the last member here left
  // With Redis: the room's subscription, and whether the other services' members are known
  // (welcomes wait for that a moment after the room is loaded).
  uint64_t subscription = 0;
  bool synced = true;
  int rosterAnswers = 0, rostersExpected = -1;
  std::condition_variable settled;
  // The peer lists entries carry, made once per change of the members' lists: the list most
  // members get, and their own list for the few that appear in it.
  struct PeerLists {
    uint64_t at = ~uint64_t{0};
    std::string all;
    std::map<MemberId, std::string> own;
  } peerLists;
};

namespace {

constexpr double kEverywhereKm = 101;
constexpr std::string_view kFrontRoom = "front";
// Frames longer than this are read on a worker rather than on the connection's thread.
constexpr size_t kInlineFrameMax = 8 * 1024;

using Members = std::map<MemberId, Rooms::Member>;

MemberId local(uint64_t conn) { return {0, conn}; }

std::chrono::nanoseconds threadTime() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

int64_t epochMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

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

// Makes again what other members are shown of `m`.
void refreshShown(Rooms::Member& m) {
  m.person = Json{{"who", m.who}, {"name", shownName(m)}}.dump();
  m.person.front() = ',';
  if (m.endpoint.empty()) {
    m.card.reset();
    return;
  }
  std::string text = Json{{"endpoint", m.endpoint}, {"addr", m.addr}, {"name", shownName(m)}}.dump();
  if (!m.card || *m.card != text) m.card = std::make_shared<const std::string>(std::move(text));
}

size_t digest(std::string_view text) { return std::hash<std::string_view>{}(text); }

constexpr MemberId kNobody{};  // connection ids start at 1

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
  const std::string& peers(MemberId recipient) {
    if (isListed(recipient)) return ownPeers_ = joinCards(recipient);
    return allPeers_;
  }

  // Whether the recipient's own card is in the list everybody else gets (then its own list
  // differs).
  bool isListed(MemberId recipient) const {
    const size_t listed = std::min(cards_.size(), caps_.peersListed);
    for (size_t i = 0; i < listed; ++i)
      if (cards_[i].first == recipient) return true;
    return false;
  }
  const std::string& allPeers() const { return allPeers_; }
  std::vector<MemberId> listed() const {
    std::vector<MemberId> out;
    for (size_t i = 0; i < std::min(cards_.size(), caps_.peersListed); ++i)
      out.push_back(cards_[i].first);
    return out;
  }
  std::string peersWithout(MemberId recipient) const { return joinCards(recipient); }

  // Other members within the recipient's radius, hidden ones left out; the nearest ones when
  // there are more than the list holds.
  void appendPeople(MemberId recipient, std::string& out) {
    if (!peopleReady_) preparePeople();
    const Rooms::Member& r = members_.at(recipient);
    // Compared and sorted by haversine; only the listed ones are turned into km.
    const SpherePoint from = SpherePoint::at(r.lat, r.lng);
    const double reach = r.radiusKm < kEverywhereKm ? haversineOfKm(r.radiusKm) : 1;
    near_.clear();
    for (const Shown& s : shown_) {
      if (s.id == recipient) continue;
      const double h = haversineBetween(from, s.point);
      if (h > reach) continue;
      near_.emplace_back(h, &s);
    }
    // The nearest; among members equally far (places are on a grid), always the same ones, so
    // that a newcomer does not reshuffle a full list.
    if (near_.size() > caps_.peopleListed) {
      std::partial_sort(near_.begin(), near_.begin() + static_cast<ptrdiff_t>(caps_.peopleListed),
                        near_.end());
      near_.resize(caps_.peopleListed);
    }
    out += '[';
    bool first = true;
    for (const auto& [h, s] : near_) {
      if (!first) out += ',';
      first = false;
      out += "{\"km\":";
      out += std::to_string(std::llround(kmOfHaversine(h)));
      out += s->member->person;
    }
    out += ']';
  }

  // "peers":[..],"people":[..],"names":[..] for the recipient, after `out`'s opening part.
  void appendLists(MemberId recipient, std::string& out) {
    out += "\"peers\":";
    out += peers(recipient);
    out += ",\"people\":";
    appendPeople(recipient, out);
    out += ",\"names\":";
    out += names_;
  }


 private:
  struct Shown {
    MemberId id;
    const Rooms::Member* member;
    SpherePoint point;
  };

  // The members shown in people lists, and the names, once.
  void preparePeople() {
    for (const auto& [id, m] : members_) {
      if (m.face == "hide") continue;
      shown_.push_back({id, &m, SpherePoint::at(m.lat, m.lng)});
    }
    names_ = namesOf().dump();
    peopleReady_ = true;
  }

  Json namesOf() const {
    std::vector<const Rooms::Member*> byJoin;
    for (const auto& [id, m] : members_)
      if (m.face == "name" && !m.name.empty()) byJoin.push_back(&m);
    std::stable_sort(byJoin.begin(), byJoin.end(), [](auto* a, auto* b) { return a->joinedAt < b->joinedAt; });
    if (byJoin.size() > caps_.namesListed) byJoin.resize(caps_.namesListed);
    Json names = Json::array();
    for (auto* m : byJoin) names.push_back(m->name);
    return names;
  }

  std::string joinCards(MemberId left) const {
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
  std::vector<std::pair<MemberId, const std::string*>> cards_;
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
  for (MemberId id : made.listed()) lists.own.emplace(id, made.peersWithout(id));
  return lists;
}

// An error frame; one answering a say carries the say's id, so its sender knows which line was
// not taken.
void sendError(WebSocket& ws, const std::string& code, const std::string& sayId = {}) {
  Json e{{"type", "error"}, {"error", code}};
  if (!sayId.empty()) e["id"] = sayId;
  ws.send(e.dump());
}

// A stored line as read, or nullopt (logged) when it does not read.
std::optional<TalkLine> readStored(const std::string& room, const RoomLine& stored) {
  auto j = jr::parse(stored.line);
  auto line = j ? TalkLine::fromJson(*j) : std::nullopt;
  if (!line) log::error("room_line_unreadable", {{"room", room}, {"seq", stored.seq}});
  return line;
}

// A stored line's text for a welcome or a page, or nullopt (logged) when it is not JSON. The
// store holds lines as this service wrote them, so they go out as they are.
std::optional<std::string> storedText(const std::string& room, const RoomLine& stored) {
  if (Json::accept(stored.line)) return stored.line;
  log::error("room_line_unreadable", {{"room", room}, {"seq", stored.seq}});
  return std::nullopt;
}

// Moves `head` past a stored line; the line as read, or nullopt when it does not read (it is
// counted all the same: the chain goes on after it and the room stays open).
std::optional<TalkLine> advance(TalkHead& head, const std::string& room, const RoomLine& stored) {
  auto line = readStored(room, stored);
  if (line) {
    head.advance(*line);
    return line;
  }
  ++head.count;
  if (auto j = jr::parse(stored.line)) head.proof = jr::textOr(*j, "proof", head.proof);
  return std::nullopt;
}

// Takes the next line of the chain into the room, letting go of lines no longer kept; the
// line's JSON text when it reads. Under the room's lock.
const std::string* acceptLine(Rooms::Room& room, const RoomLine& stored) {
  auto line = advance(room.head, room.id, stored);
  while (!room.tail.empty() && room.tail.front().seq <= room.head.count - room.keep)
    room.tail.pop_front();
  if (!line) return nullptr;
  room.tail.push_back({stored.seq, line->toJson().dump()});
  return &room.tail.back().json;
}

// "log":[...],"head":H,"from":F for a member holding the chain up to `since`: the kept lines
// after it, "from" being the first one's position (H + 1 for none). Under the room's lock.
void appendWelcomeLog(const Rooms::Room& room, int64_t since, std::string& out) {
  auto it = std::partition_point(room.tail.begin(), room.tail.end(),
                                 [&](const Rooms::Room::Kept& k) { return k.seq <= since; });
  const int64_t from = it == room.tail.end() ? room.head.count + 1 : it->seq;
  out += "\"log\":[";
  for (auto first = it; it != room.tail.end(); ++it) {
    if (it != first) out += ',';
    out += it->json;
  }
  out += "],\"head\":" + std::to_string(room.head.count) + ",\"from\":" + std::to_string(from);
}

size_t localMembers(const Rooms::Room& room) {
  size_t n = 0;
  for (const auto& [id, m] : room.members)
    if (id.service == 0) ++n;
  return n;
}

// A member as other services keep it.
Json memberJson(uint64_t conn, const Rooms::Member& m) {
  return {{"m", conn},          {"who", m.who},        {"name", m.name},     {"face", m.face},
          {"lat", m.lat},       {"lng", m.lng},        {"radius", m.radiusKm},
          {"endpoint", m.endpoint}, {"addr", m.addr},  {"at", m.joinedAt}};
}

Rooms::Member memberFrom(const Json& j) {
  Rooms::Member m;
  m.who = j.at("who").get<std::string>();
  m.name = j.at("name").get<std::string>();
  m.face = j.at("face").get<std::string>();
  m.lat = j.at("lat").get<double>();
  m.lng = j.at("lng").get<double>();
  m.radiusKm = j.at("radius").get<double>();
  m.endpoint = j.at("endpoint").get<std::string>();
  m.addr = j.at("addr").get<std::string>();
  m.joinedAt = j.at("at").get<int64_t>();
  refreshShown(m);
  return m;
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

// Rooms shared with other services through Redis. "vora:room:<id>" carries what the members of
// a room do on each service ("line", "member", "left", "swarm"); "vora:rooms" carries every
// service's heartbeat ("alive"), its going ("bye") and the question for a room's members
// ("roster?"), which each service answers on the asker's own "vora:rooms:<id>" ("roster").
class Rooms::Cluster {
 public:
  Cluster(Rooms& rooms, RedisLink& link)
      : rooms_(rooms), link_(link), strand_(asio::make_strand(rooms.ctx_.ioc)), timer_(strand_) {}

  void start() {
    auto onControl = [this](std::string_view m) { control(m); };
    link_.subscribe(std::string(kControl), onControl);
    link_.subscribe(directChannel(link_.id()), onControl);
    asio::post(strand_, [this] { tick(); });
  }

  void stop() {
    asio::post(strand_, [this] {
      stopped_ = true;
      timer_.cancel();
    });
    link_.publish(std::string(kControl), message("bye").dump(), false);
  }

  // Subscribes a room just loaded and waits (a moment at most) until the other services named
  // its members. Blocking.
  void join(const std::shared_ptr<Room>& room) {
    {
      std::lock_guard registry(rooms_.mutex_);
      if (room->dropped) return;
      std::weak_ptr<Room> weak = room;
      room->subscription = link_.subscribe(
          roomChannel(room->id), [this, weak](std::string_view m) { event(weak, m); },
          [this, weak] {
            // Messages may have been missed while the subscription was not in place.
            asio::post(rooms_.ctx_.workers, [this, weak] {
              if (auto r = weak.lock()) resync(r);
            });
          });
    }
    std::unique_lock lock(room->mutex);
    room->settled.wait_for(lock, kSyncWait, [&] { return room->synced; });
    room->synced = true;
  }

  // Takes one of the room's new lines from the quota the services share; from this service's own
  // quota while Redis cannot be reached. Blocking; under the room's say turn.
  bool takeLine(Room& room) {
    const RoomSettings& s = rooms_.ctx_.settings.rooms;
    auto r = link_.call({"EVAL", std::string(kTakeToken), "1", "vora:lines:" + room.id,
                         std::to_string(s.lineRate), std::to_string(s.lineBurst)},
                        kQuotaTimeout);
    if (r && r->type == RedisReply::Integer) return r->integer == 1;
    return room.lines.take();
  }

  // Under the registry's lock, so a later subscription of the room comes after it.
  void leave(const Room& room) { link_.unsubscribe(roomChannel(room.id), room.subscription); }

  // Publishes an event of `room`. Under the room's lock, so other services see a room's events
  // in the order they happened here.
  void publish(const Room& room, Json event) {
    event["from"] = link_.id();
    link_.publish(roomChannel(room.id), event.dump(), true);
    metrics::add(metrics::Counter::RoomFramesOut);
  }

 private:
  static constexpr std::string_view kControl = "vora:rooms";
  static constexpr auto kSyncWait = std::chrono::milliseconds(1500);
  static constexpr auto kHeartbeat = std::chrono::seconds(2);
  static constexpr auto kSilence = std::chrono::seconds(7);  // a service this quiet is gone
  static constexpr auto kQuotaTimeout = std::chrono::milliseconds(500);
  // A token bucket in a hash: KEYS[1]; ARGV: tokens per second, burst. Redis's own clock, so the
  // services' clocks need not agree. 1 when a token was taken.
  static constexpr std::string_view kTakeToken = R"lua(
local rate, burst = tonumber(ARGV[1]), tonumber(ARGV[2])
local t = redis.call('TIME')
local now = tonumber(t[1]) * 1000 + math.floor(tonumber(t[2]) / 1000)
local held = redis.call('HMGET', KEYS[1], 'tokens', 'at')
local tokens, at = tonumber(held[1]) or burst, tonumber(held[2]) or now
if now > at then tokens = math.min(burst, tokens + (now - at) * rate / 1000) end
local taken = 0
if tokens >= 1 then tokens = tokens - 1; taken = 1 end
redis.call('HSET', KEYS[1], 'tokens', tostring(tokens), 'at', now)
redis.call('PEXPIRE', KEYS[1], math.ceil(burst / math.max(rate, 0.001) * 1000) + 1000)
return taken
)lua";

  static std::string roomChannel(const std::string& room) { return "vora:room:" + room; }
  static std::string directChannel(uint64_t service) {
    return std::string(kControl) + ":" + std::to_string(service);
  }
  Json message(const char* type) const { return {{"t", type}, {"from", link_.id()}}; }

  // Catches the chain up from the store and asks the other services for the room's members.
  // Blocking.
  void resync(const std::shared_ptr<Room>& room) {
    try {
      rooms_.catchUp(room);
    } catch (const std::exception& e) {
      log::error("room_catch_up_failed", {{"room", room->id}, {"what", e.what()}});
    }
    {
      std::lock_guard lock(room->mutex);
      room->rosterAnswers = 0;
      room->rostersExpected = -1;
    }
    Json ask = message("roster?");
    ask["room"] = room->id;
    std::weak_ptr<Room> weak = room;
    link_.publish(std::string(kControl), ask.dump(), false, [weak](long long receivers) {
      auto r = weak.lock();
      if (!r) return;
      std::lock_guard lock(r->mutex);
      // Every service hears the question, this one too.
      r->rostersExpected = static_cast<int>(std::max<long long>(0, receivers - 1));
      if (r->rosterAnswers >= r->rostersExpected) {
        r->synced = true;
        r->settled.notify_all();
      }
    });
  }

  void event(const std::weak_ptr<Room>& weak, std::string_view text) {
    try {
      auto j = jr::parse(text);
      if (!j || !j->is_object()) return;
      const uint64_t from = j->at("from").get<uint64_t>();
      if (from == link_.id()) return;
      heard(from);
      auto room = weak.lock();
      if (!room) return;
      const std::string type = j->at("t").get<std::string>();
      if (type == "line") {
        metrics::add(metrics::Counter::RoomLinesIn);
        rooms_.deliver(room, {RoomLine{j->at("seq").get<int64_t>(), j->at("line").get<std::string>(),
                                       j->at("ref").get<std::string>()}});
      } else if (type == "member") {
        Member m = memberFrom(*j);
        std::lock_guard lock(room->mutex);
        room->members[{from, j->at("m").get<uint64_t>()}] = std::move(m);
        rooms_.presenceSoon(room);
      } else if (type == "left") {
        std::lock_guard lock(room->mutex);
        if (room->members.erase({from, j->at("m").get<uint64_t>()})) rooms_.presenceSoon(room);
      } else if (type == "swarm") {
        rooms_.swarmOut(*room, j->at("frame").get<std::string>(), 0);
      }
    } catch (const std::exception& e) {
      log::error("room_event_unreadable", {{"what", e.what()}});
    }
  }

  void control(std::string_view text) {
    try {
      auto j = jr::parse(text);
      if (!j || !j->is_object()) return;
      const uint64_t from = j->at("from").get<uint64_t>();
      if (from == link_.id()) return;
      const std::string type = j->at("t").get<std::string>();
      if (type == "bye") {
        forget(from);
        return;
      }
      heard(from);
      if (type == "roster?") {
        const std::string id = j->at("room").get<std::string>();
        Json answer = message("roster");
        answer["room"] = id;
        answer["members"] = Json::array();
        auto room = rooms_.registered(id);
        if (!room) {
          link_.publish(directChannel(from), answer.dump(), true);
          return;
        }
        std::lock_guard lock(room->mutex);
        for (const auto& [mid, m] : room->members)
          if (mid.service == 0) answer["members"].push_back(memberJson(mid.conn, m));
        link_.publish(directChannel(from), answer.dump(), true);
      } else if (type == "roster") {
        auto room = rooms_.registered(j->at("room").get<std::string>());
        if (!room) return;
        std::vector<std::pair<uint64_t, Member>> members;
        for (const auto& m : j->at("members")) members.emplace_back(m.at("m").get<uint64_t>(), memberFrom(m));
        std::lock_guard lock(room->mutex);
        std::erase_if(room->members, [&](const auto& kv) { return kv.first.service == from; });
        for (auto& [conn, m] : members) room->members[{from, conn}] = std::move(m);
        ++room->rosterAnswers;
        if (room->rostersExpected >= 0 && room->rosterAnswers >= room->rostersExpected) {
          room->synced = true;
          room->settled.notify_all();
        }
        rooms_.presenceSoon(room);
      }
    } catch (const std::exception& e) {
      log::error("room_control_unreadable", {{"what", e.what()}});
    }
  }

  void heard(uint64_t service) {
    std::lock_guard lock(heardMutex_);
    lastHeard_[service] = Clock::now();
  }

  // A service that said goodbye or went quiet: its members leave every room.
  void forget(uint64_t service) {
    {
      std::lock_guard lock(heardMutex_);
      lastHeard_.erase(service);
    }
    std::vector<std::shared_ptr<Room>> rooms;
    {
      std::lock_guard registry(rooms_.mutex_);
      for (const auto& [id, r] : rooms_.rooms_) rooms.push_back(r);
    }
    for (const auto& room : rooms) {
      std::lock_guard lock(room->mutex);
      if (std::erase_if(room->members, [&](const auto& kv) { return kv.first.service == service; }))
        rooms_.presenceSoon(room);
    }
  }

  // On the strand, every heartbeat.
  void tick() {
    if (stopped_) return;
    link_.publish(std::string(kControl), message("alive").dump(), false);
    std::vector<uint64_t> silent;
    {
      std::lock_guard lock(heardMutex_);
      for (const auto& [service, at] : lastHeard_)
        if (Clock::now() - at > kSilence) silent.push_back(service);
    }
    for (uint64_t s : silent) {
      log::event("service_gone", {{"service", s}});
      forget(s);
    }
    timer_.expires_after(kHeartbeat);
    timer_.async_wait([this](const boost::system::error_code& ec) {
      if (!ec) tick();
    });
  }

  Rooms& rooms_;
  RedisLink& link_;
  asio::strand<asio::io_context::executor_type> strand_;
  asio::steady_timer timer_;
  bool stopped_ = false;  // on the strand
  std::mutex heardMutex_;
  std::map<uint64_t, Clock::time_point> lastHeard_;
};

Rooms::Rooms(Context& ctx) : ctx_(ctx) {
  if (ctx.redis) cluster_ = std::make_unique<Cluster>(*this, *ctx.redis);
}

Rooms::~Rooms() = default;

void Rooms::start() {
  if (cluster_) cluster_->start();
}

void Rooms::stop() {
  if (cluster_) cluster_->stop();
}

std::shared_ptr<Rooms::Room> Rooms::registered(const std::string& id) {
  std::lock_guard lock(mutex_);
  auto it = rooms_.find(id);
  return it == rooms_.end() ? nullptr : it->second;
}

std::shared_ptr<Rooms::Room> Rooms::load(const std::string& id) {
  const int64_t keep = ctx_.settings.roomWelcomeLines;
  auto room = std::make_shared<Room>(id, ctx_.settings.rooms, keep);
  auto newest = ctx_.store.roomLinesBefore(id, std::numeric_limits<int64_t>::max(), keep);
  if (newest.empty()) return room;
  // The head is the newest line's; what came before it is in the store.
  room->head.count = newest.back().seq - 1;
  for (auto it = newest.begin(); it + 1 != newest.end(); ++it)
    if (auto text = storedText(id, *it)) room->tail.push_back({it->seq, std::move(*text)});
  acceptLine(*room, newest.back());
  return room;
}

std::shared_ptr<Rooms::Room> Rooms::find(const std::string& id) {
  if (auto r = registered(id)) return r;
  return load(id);
}

bool Rooms::enter(const std::shared_ptr<Room>& room, uint64_t self, Member& member, int64_t since,
                  bool& full) {
  const RoomSettings& limits = ctx_.settings.rooms;
  bool fresh = false;
  {
    // Membership is taken with the registry held, so a room being dropped as empty is never
    // joined and a room never exists twice.
    std::unique_lock registry(mutex_);
    auto it = rooms_.find(room->id);
    if (it == rooms_.end()) {
      if (room->dropped) return false;
      rooms_.emplace(room->id, room);
      fresh = true;
    } else if (it->second != room) {
      return false;
    }
    std::lock_guard lock(room->mutex);
    if (room->members.size() >= limits.maxMembers) {
      full = true;
      if (localMembers(*room) == 0) unload(*room);
      return true;
    }
    member.joinedAt = epochMillis();
    Member& joined = room->members[local(self)] = std::move(member);
    registry.unlock();
    if (cluster_) {
      if (fresh) room->synced = false;
      cluster_->publish(*room, [&] {
        Json e = memberJson(self, joined);
        e["t"] = "member";
        return e;
      }());
    }
    // The others hear of the newcomer; the newcomer's lists are in its welcome.
    presenceSoon(room);
  }
  if (cluster_ && fresh) {
    cluster_->join(room);
  } else if (cluster_) {
    std::unique_lock lock(room->mutex);
    room->settled.wait_for(lock, std::chrono::seconds(2), [&] { return room->synced; });
  }

  // Under the room's lock, so that the entries of later lines follow the welcome.
  std::lock_guard lock(room->mutex);
  auto me = room->members.find(local(self));
  if (me == room->members.end()) return true;
  std::string welcome = R"({"type":"welcome",)";
  appendWelcomeLog(*room, since, welcome);
  welcome += ',';
  const size_t listsFrom = welcome.size();
  MemberLists(room->members, limits).appendLists(local(self), welcome);
  me->second.listsSent = digest(std::string_view(welcome).substr(listsFrom));
  welcome += '}';
  me->second.welcomed = true;
  me->second.listsAt = room->changes;
  me->second.ws->send(std::move(welcome));
  return true;
}

void Rooms::leave(const std::shared_ptr<Room>& room, uint64_t memberId) {
  std::unique_lock registry(mutex_);
  std::lock_guard lock(room->mutex);
  room->members.erase(local(memberId));
  if (cluster_) cluster_->publish(*room, {{"t", "left"}, {"m", memberId}});
  if (localMembers(*room) == 0) {
    // A room nobody here is in leaves memory after a while; its chain stays in the store.
    if (ctx_.settings.rooms.idleMs <= 0) {
      unload(*room);
      return;
    }
    auto timer = std::make_shared<asio::steady_timer>(
        ctx_.ioc, std::chrono::milliseconds(ctx_.settings.rooms.idleMs));
    timer->async_wait([this, timer, weak = std::weak_ptr<Room>(room),
                       turn = ++room->idleTurn](const boost::system::error_code& ec) {
      auto idle = weak.lock();
      if (ec || !idle) return;
      std::lock_guard registry(mutex_);
      std::lock_guard lock(idle->mutex);
      if (!idle->dropped && idle->idleTurn == turn && localMembers(*idle) == 0) unload(*idle);
    });
    return;
  }
  registry.unlock();
  presenceSoon(room);
}

void Rooms::unload(Room& room) {
  auto it = rooms_.find(room.id);
  if (it != rooms_.end() && it->second.get() == &room) rooms_.erase(it);
  room.dropped = true;
  if (cluster_) cluster_->leave(room);
  releaseMemorySoon();
}

void Rooms::releaseMemorySoon() {
  if (releasing_.exchange(true)) return;
  // Without this the allocator keeps the pages of every room ever loaded.
  auto timer = std::make_shared<asio::steady_timer>(ctx_.ioc, std::chrono::seconds(1));
  timer->async_wait([this, timer](const boost::system::error_code& ec) {
    if (ec) return;
    asio::post(ctx_.workers, [this] {
      releasing_ = false;
      malloc_trim(0);
    });
  });
}

namespace {

// A place in a room's hand-out order, taken under the room's `mutex`. Sending waits for it
// (after `mutex` is let go); the next place's turn comes when this one ends.
template <class Room>
class HandoutTurn {
 public:
  explicit HandoutTurn(Room& room) : room_(room), ticket_(room.ticketsIssued++) {}
  HandoutTurn(const HandoutTurn&) = delete;
  HandoutTurn& operator=(const HandoutTurn&) = delete;
  ~HandoutTurn() {
    wait();
    {
      std::lock_guard lock(room_.handoutMutex);
      ++room_.ticketsServed;
    }
    room_.handoutTurn.notify_all();
  }
  void wait() {
    std::unique_lock lock(room_.handoutMutex);
    room_.handoutTurn.wait(lock, [this] { return room_.ticketsServed == ticket_; });
  }

 private:
  Room& room_;
  uint64_t ticket_;
};

using Outgoing = std::vector<std::pair<std::shared_ptr<WebSocket>, std::shared_ptr<const std::string>>>;

// Sends each frame to its member. A long list is shared with a worker, so that the last members
// hear sooner: whichever thread comes to the second half first sends it, so a busy pool never
// holds this one up. Returns once every frame is sent.
void fanOut(asio::thread_pool& workers, Outgoing& out) {
  constexpr size_t kShared = 64;
  auto send = [&out](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) out[i].first->send(std::move(out[i].second));
  };
  if (out.size() < kShared) return send(0, out.size());
  struct Half {
    std::atomic<bool> taken{false};
    std::atomic<bool> sent{false};
  };
  auto half = std::make_shared<Half>();
  const size_t middle = out.size() / 2;
  asio::post(workers, [half, send, middle, end = out.size()] {
    if (half->taken.exchange(true)) return;
    send(middle, end);
    half->sent = true;
    half->sent.notify_one();
  });
  send(0, middle);
  if (!half->taken.exchange(true)) return send(middle, out.size());
  half->sent.wait(false);
}

}  // namespace

void Rooms::presenceSoon(const std::shared_ptr<Room>& room) {
  ++room->changes;
  if (room->presencePending) return;
  room->presencePending = true;
  // Written on a worker: one frame per member here whose lists changed, each with its own
  // people.
  auto flush = [room, limits = &ctx_.settings.rooms] {
    // Timed by this thread's processor time: waits for a core are no cost of the room's.
    const std::chrono::nanoseconds start = threadTime();
    std::vector<std::pair<std::shared_ptr<WebSocket>, std::string>> out;
    std::unique_lock lock(room->mutex);
    room->presencePending = false;
    room->lastPresence = Clock::now();
    MemberLists lists(room->members, *limits);
    for (auto& [id, m] : room->members) {
      if (!m.ws || !m.welcomed || m.listsAt == room->changes) continue;
      m.listsAt = room->changes;
      std::string frame = "{\"type\":\"presence\",";
      const size_t listsFrom = frame.size();
      lists.appendLists(id, frame);
      const size_t sent = digest(std::string_view(frame).substr(listsFrom));
      if (sent == m.listsSent) continue;  // nothing this member sees has changed
      m.listsSent = sent;
      frame += '}';
      out.emplace_back(m.ws, std::move(frame));
    }
    {
      // Sent outside the room's lock, in turn with entries and other updates.
      HandoutTurn turn(*room);
      lock.unlock();
      turn.wait();
      for (auto& [ws, frame] : out) ws->send(std::move(frame));
    }
    lock.lock();
    room->presenceCost = threadTime() - start;
  };
  // Updates follow changes closely, but a large room's, which cost more, come further apart:
  // presence takes at most about a fifth of a worker's time.
  const auto due = room->lastPresence +
                   std::max<Clock::duration>(std::chrono::milliseconds(ctx_.settings.rooms.presenceMs),
                                             4 * room->presenceCost);
  if (Clock::now() >= due) {
    asio::post(ctx_.workers, std::move(flush));
    return;
  }
  auto timer = std::make_shared<asio::steady_timer>(ctx_.ioc, due);
  timer->async_wait([timer, flush, &workers = ctx_.workers](const boost::system::error_code& ec) {
    if (!ec) asio::post(workers, flush);
  });
}

void Rooms::deliver(const std::shared_ptr<Room>& room, std::vector<RoomLine> lines,
                    std::unique_lock<std::mutex>* sayTurn) {
  Outgoing out;
  size_t entries = 0;
  bool fill = false;
  std::unique_lock lock(room->mutex);
  for (auto& l : lines)
    if (l.seq > room->head.count) room->early.insert_or_assign(l.seq, std::move(l));
  for (auto it = room->early.begin();
       it != room->early.end() && it->first <= room->head.count + 1; it = room->early.erase(it)) {
    if (it->first <= room->head.count) continue;
    auto text = acceptLine(*room, it->second);
    if (!text) continue;
    ++entries;
    // The frame up to its peer list is the same for everyone: made once, and the whole frame
    // is one buffer for every member whose peer list is the common one.
    std::string head = R"({"type":"entry","id":)" + Json(it->second.ref).dump() + ",\"entry\":" +
                       *text + ",\"peers\":";
    Room::PeerLists& lists = peerListsOf(*room, ctx_.settings.rooms);
    auto common = std::make_shared<const std::string>(head + lists.all + "}");
    for (auto& [id, m] : room->members) {
      if (!m.ws || !m.welcomed) continue;
      m.listsSent = 0;  // the entry's peers replace the presence's
      auto own = lists.own.find(id);
      out.emplace_back(m.ws, own == lists.own.end()
                                 ? common
                                 : std::make_shared<const std::string>(head + own->second + "}"));
    }
  }
  if (!room->early.empty() && !room->filling) {
    room->filling = true;
    fill = true;
  }
  // Entries leave in chain order; the next say may be stored meanwhile.
  HandoutTurn turn(*room);
  lock.unlock();
  if (sayTurn) sayTurn->unlock();
  turn.wait();
  if (entries) {
    metrics::add(metrics::Counter::RoomEntries, entries);
    metrics::add(metrics::Counter::RoomFramesSent, out.size());
  }
  fanOut(ctx_.workers, out);
  if (!fill) return;
  // A line came ahead of one not heard of yet. The missing one is stored already (lines are
  // stored in chain order), so unless it arrives in a moment it is read from the store.
  auto timer = std::make_shared<asio::steady_timer>(ctx_.ioc, std::chrono::milliseconds(100));
  timer->async_wait([this, timer, room](const boost::system::error_code&) {
    asio::post(ctx_.workers, [this, room] {
      bool gap;
      {
        std::lock_guard lock(room->mutex);
        room->filling = false;
        gap = !room->early.empty();
      }
      if (!gap) return;
      metrics::add(metrics::Counter::RoomGapsFilled);
      try {
        catchUp(room);
      } catch (const std::exception& e) {
        log::error("room_catch_up_failed", {{"room", room->id}, {"what", e.what()}});
      }
    });
  });
}

void Rooms::catchUp(const std::shared_ptr<Room>& room) {
  constexpr int64_t kPage = 1000;
  for (;;) {
    int64_t after;
    {
      std::lock_guard lock(room->mutex);
      after = room->head.count;
    }
    auto lines = ctx_.store.roomLinesAfter(room->id, after, kPage);
    const bool more = static_cast<int64_t>(lines.size()) == kPage;
    deliver(room, std::move(lines));
    if (!more) return;
  }
}

void Rooms::history(const std::shared_ptr<Room>& room, WebSocket& ws, const RoomHistory& ask) {
  const int64_t n = ctx_.settings.roomWelcomeLines;
  const int64_t at = std::min(ask.at, std::numeric_limits<int64_t>::max() - n);
  std::string frame = std::string(R"({"type":"history",")") + (ask.before ? "before" : "after") +
                      "\":" + std::to_string(ask.at) + ",\"log\":[";
  auto append = [&, first = true](const std::string& json) mutable {
    if (!first) frame += ',';
    first = false;
    frame += json;
  };
  if (ask.before) {
    // Lines older than any the room keeps have no order to keep with entries.
    for (const RoomLine& l : ctx_.store.roomLinesBefore(room->id, at, n))
      if (l.seq >= at - n)
        if (auto text = storedText(room->id, l)) append(*text);
    ws.send(frame + "]}");
    return;
  }
  // A page after `at` ends at the room's head as known here, and goes out ahead of the entries
  // of later lines: the store's lines older than the kept ones, then the kept ones. Should the
  // room have moved on by more than it keeps since the store was read, it is read again.
  for (int attempt = 0;; ++attempt) {
    std::vector<Room::Kept> stored;
    int64_t read = at;
    for (const RoomLine& l : ctx_.store.roomLinesAfter(room->id, at, n)) {
      read = l.seq;
      if (auto text = storedText(room->id, l)) stored.push_back({l.seq, std::move(*text)});
    }
    std::unique_lock lock(room->mutex);
    const int64_t last = std::min(at + n, room->head.count);
    const int64_t kept = room->tail.empty() ? room->head.count + 1 : room->tail.front().seq;
    if (read + 1 < std::min(kept, last + 1) && attempt < 3) continue;
    for (const Room::Kept& k : stored)
      if (k.seq < kept && k.seq <= last) append(k.json);
    for (const Room::Kept& k : room->tail)
      if (k.seq > at && k.seq <= last) append(k.json);
    HandoutTurn turn(*room);
    lock.unlock();
    turn.wait();
    ws.send(frame + "]}");
    return;
  }
}

void Rooms::swarmOut(Room& room, const std::string& frame, uint64_t except) {
  auto out = std::make_shared<const std::string>(Json{{"type", "swarm"}, {"frame", frame}}.dump());
  std::vector<std::shared_ptr<WebSocket>> others;
  {
    std::lock_guard lock(room.mutex);
    others.reserve(room.members.size());
    for (const auto& [id, m] : room.members)
      if (m.ws && m.welcomed && id != local(except)) others.push_back(m.ws);
  }
  metrics::add(metrics::Counter::RoomFramesSent, others.size());
  for (auto& ws : others) ws->send(out);
}

std::string Rooms::say(const std::shared_ptr<Room>& room, uint64_t self, const std::string& kind,
                       const std::string& text, const std::string& id, bool asBusiness) {
  // One say at a time per room here; across services the store's append takes turns too.
  std::unique_lock turn(room->sayMutex);
  if (cluster_ && !cluster_->takeLine(*room)) return "room_busy";
  std::string name, who;
  TalkHead head;
  {
    std::lock_guard lock(room->mutex);
    if (!cluster_ && !room->lines.take()) return "room_busy";
    const Member& me = room->members.at(local(self));
    // A business's reply carries the shop's name and no member's tag, as the app writes it.
    name = asBusiness ? std::string("Shop") : lineName(room->id, me);
    who = asBusiness ? std::string() : me.who;
    head = room->head;
  }
  bool made = false;
  std::vector<RoomLine> lines;
  try {
    // Stored before anyone hears of it, after the lines other services stored meanwhile.
    lines = ctx_.store.appendRoomLine(room->id, head.count, id, [&](const std::vector<RoomLine>& newer) {
      TalkHead h = head;
      for (const RoomLine& l : newer) advance(h, room->id, l);
      TalkLine line = talkAppend(nowInstant(), kind, name, h, room->id, text, who);
      made = !line.text.empty();
      return made ? line.toJson().dump() : std::string();
    });
  } catch (const StoreUnavailable& e) {
    log::error("database_unavailable", {{"path", "/v1/room"}, {"what", e.what()}});
    return "database_unavailable";
  } catch (const std::exception& e) {
    log::error("room_line_conflict", {{"room", room->id}, {"what", e.what()}});
    return "room_conflict";
  }
  if (made && cluster_) {
    const RoomLine& mine = lines.back();
    std::lock_guard lock(room->mutex);
    cluster_->publish(*room, {{"t", "line"}, {"seq", mine.seq}, {"line", mine.line}, {"ref", mine.ref}});
  }
  deliver(room, std::move(lines), &turn);
  return {};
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
    refreshShown(m);
    bool full = false;
    room = co_await offload(ctx_.workers, [&] {
      for (;;) {
        auto r = find(j.room);
        if (enter(r, self, m, j.since, full)) return r;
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
    if (frame.type == "history") {
      // One page per request, each read before the next frame of this member.
      const bool answered = co_await offload(ctx_.workers, [&] {
        try {
          history(room, *ws, frame.history);
          return true;
        } catch (const std::exception& e) {
          log::error("database_unavailable", {{"path", "/v1/room"}, {"what", e.what()}});
          return false;
        }
      });
      if (!answered) sendError(*ws, "database_unavailable");
      continue;
    }
    FloodGate* budget = frame.type == "say"     ? &says
                        : frame.type == "swarm" ? &swarms
                        : frame.type == "addr"  ? &addrs
                        : frame.type == "place" ? &places
                                                : nullptr;
    if (!budget) continue;
    if (!budget->take()) {
      sendError(*ws, "rate_limited", frame.type == "say" ? frame.id : std::string());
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
        return say(room, self, frame.kind, frame.text, frame.id, frame.asBusiness);
      });
      if (!refused.empty()) sendError(*ws, refused, frame.id);
    } else if (frame.type == "swarm") {
      swarmOut(*room, frame.frame, self);
      if (cluster_) {
        std::lock_guard lock(room->mutex);
        cluster_->publish(*room, {{"t", "swarm"}, {"frame", frame.frame}});
      }
    } else if (frame.type == "addr" || frame.type == "place") {
      std::lock_guard lock(room->mutex);
      Member& me = room->members.at(local(self));
      if (frame.type == "addr") {
        me.endpoint = frame.endpoint;
        me.addr = frame.addr;
      } else {
        me.lat = onGrid(frame.place.lat, limits.placeGridDeg);
        me.lng = onGrid(frame.place.lng, limits.placeGridDeg);
        me.radiusKm = frame.place.radiusKm;
        me.face = frame.place.face;
      }
      refreshShown(me);
      if (cluster_) {
        Json e = memberJson(self, me);
        e["t"] = "member";
        cluster_->publish(*room, std::move(e));
      }
      presenceSoon(room);
    }
  }
}

std::pair<size_t, size_t> Rooms::counts() {
  std::lock_guard registry(mutex_);
  size_t members = 0;
  for (const auto& [id, room] : rooms_) {
    std::lock_guard lock(room->mutex);
    members += localMembers(*room);
  }
  return {rooms_.size(), members};
}

void addRoomRoutes(Router& router, Context&, Rooms& rooms) {
  router.addWebSocket("/v1/room", [&rooms](std::shared_ptr<WebSocket> ws) { return rooms.serve(ws); });
}

}  // namespace vora::service
