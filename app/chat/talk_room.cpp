/*
 * Runs one chat room by joining two transports: open() builds the swarm, joins the room relay
 * through joinRelay(), then starts the iroh seat, and both the seat's lines and the relay's
 * "swarm" frames go into onSwarm(). Relay text frames go through onRelayFrame() to the welcome,
 * entry, history, error and presence handlers, which store lines through VoraState. While live_ is
 * set, the user's own says go to the relay and are stored only when the service's entry comes
 * back. Without the relay they are shown through the swarm, or stored directly. Callbacks capture
 * a QPointer and check left_, so nothing is handled after destruction or after leave().
 */
#include "app/chat/talk_room.h"

#include <QPointer>
#include <QUrl>

#include <algorithm>

#include "app/chat/fare_rules.h"
#include "app/chat/room_relay.h"
#include "app/core/settings.h"
#include "app/core/text.h"
#include "app/core/vora_state.h"
#include "app/peer/iroh_hub.h"
#include "app/peer/iroh_seat.h"
#include "app/peer/trace.h"
#include "p2p/endpoint_addr.h"

namespace vora {

TalkRoom::TalkRoom(VoraState& state, Options options, QObject* parent)
    : QObject(parent), state_(state), options_(std::move(options)) {
  // The seat sits on the hub given in the options when there is one, otherwise on the hub
  // openIroh() picks with no argument.
  seat_ = options_.hub ? openIroh(options_.hub) : openIroh();
}

// Leaving here closes the relay and the seat, so no callback reaches the room while it is being
// torn down.
TalkRoom::~TalkRoom() { leave(); }

std::string TalkRoom::shownName() const {
  if (state_.session && !state_.session->displayName.empty()) return state_.session->displayName;
  return "Guest";
}

TalkSwarm& TalkRoom::swarm() {
  // Built on first use: open(), joinRelay(), emitMessage() and onSwarm() all go through here, so
  // the mesh link exists before any frame is sent. An empty user tag gives the swarm the id
  // "local".
  if (!swarm_) {
    const std::string who = state_.who();
    swarm_ = std::make_unique<TalkSwarm>(who.empty() ? std::string("local") : who, options_.room);
    swarm_->name = shownName();
    swarm_->who = who;
    IrohSeat* seat = seat_.get();
    swarm_->link("mesh", [seat](const std::string& frame) { seat->sendFrame(frame); });
  }
  return *swarm_;
}

QCoro::Task<> TalkRoom::open() {
  // opened_ is set before the first await, so a second call, or a call after leave(), returns at
  // once.
  if (opened_ || left_) co_return;
  opened_ = true;
  QPointer<TalkRoom> self(this);
  swarm();
  co_await joinRelay();
  // Each resumption checks self and left_: the room may have been destroyed or left while
  // joinRelay() was suspended.
  if (!self || left_) co_return;

  IrohHub::Secret secret;
  std::string deviceZ32;
  try {
    const DeviceKey& key = state_._deviceKey();
    secret = std::vector<uint8_t>(key.seed().begin(), key.seed().end());
    deviceZ32 = p2p::keyText(key.publicKey());
  } catch (const std::exception&) {
    // Started without a secret: the hub binds a random identity.
  }
  // Logs a secret size of 0 when no device key was available.
  debugLog(trace::startingIrohSeat(secret ? static_cast<int64_t>(secret->size()) : 0, deviceZ32,
                                   options_.room, live_));
  // Empty when the relay never came up: lock() then fails.
  std::weak_ptr<RoomRelay> channel = relay_;
  // The seat's endpoint argument is ignored; every line from the seat is handled as a frame of the
  // "mesh" link.
  auto onLine = [self](const std::string&, const std::string& line) {
    if (self && !self->left_) self->onSwarm(line, "mesh");
  };
  // Publishes each address the seat reports to the relay as an address frame, but only while the
  // relay still exists. The log notes whether the endpoint is this device's own key.
  auto onAddress = [self, deviceZ32, channel](const std::string& endpoint, const std::string& addr) {
    debugLog(trace::irohAddress(endpoint, static_cast<int64_t>(addr.size()), endpoint == deviceZ32));
    if (!self || self->left_) return;
    if (auto relay = channel.lock()) relay->send(roomAddrFrame(endpoint, addr));
  };
  co_await seat_->start(std::move(onLine), std::move(onAddress), std::move(secret));
  if (!self || left_) co_return;
  // openEnded is emitted only on this path; it is not emitted when the room was left or destroyed
  // during the opening.
  linked_ = seat_->linked();
  emit changed();
  debugLog(trace::irohSeatStartReturned(options_.room, linked_));
  emit openEnded();
}

QCoro::Task<> TalkRoom::joinRelay() {
  QPointer<TalkRoom> self(this);
  const std::string url = roomRelayUrl(apiBaseUrl().toStdString());
  // Without an API base URL no relay is made: relay_ stays null, live_ stays false and the room
  // runs on the swarm alone.
  if (url.empty()) {
    debugLog(trace::roomRelaySkippedNoApi());
    co_return;
  }
  relay_ = RoomRelay::make();
  // The handlers are subscribed before the connection opens, so no frame or closure is missed;
  // both go through the QPointer.
  relay_->subscribe(
      [self](const std::string& text) {
        if (self) self->onRelayFrame(text);
      },
      [self] {
        if (self) self->relayGone();
      });
  // This local copy keeps the relay alive across the await even if leave() resets relay_
  // meanwhile.
  std::shared_ptr<RoomRelay> relay = relay_;
  const std::optional<std::string> error =
      co_await RoomRelay::open(relay, QUrl(QString::fromStdString(url)));
  if (!self || left_) co_return;
  if (error) {
    debugLog(trace::roomRelaySkippedDown(*error));
    co_return;
  }
  std::weak_ptr<RoomRelay> weak = relay;
  // The relay link holds only a weak pointer, so the swarm never keeps a closed relay alive; its
  // frames are wrapped as relay swarm frames.
  swarm().link("relay", [weak](const std::string& frame) {
    if (auto r = weak.lock()) r->send(roomSwarmFrame(frame));
  });
  // From here on emitMessage() sends says through the relay, and onSwarm() stops showing swarm
  // messages itself.
  live_ = true;
  emit changed();
  const std::optional<std::string> token = state_.session ? state_.session->token : std::nullopt;
  // Guests join with an empty token. The join frame carries the number of lines already held for
  // this room, then the swarm's hello follows.
  relay->joinWith(token.value_or(""));
  relay->send(roomJoinFrame(options_.room, shownName(), token, state_.guestId, place(),
                            state_.talkHead(options_.room).count));
  relay->send(roomSwarmFrame(swarm().hello()));
}

// The service closed the connection or it failed: from now on the room runs exactly as if the
// relay had never come up, so what the user says is stored through the swarm instead of being
// handed to a dead connection.
void TalkRoom::relayGone() {
  // Acts once per live period. Pending history asks and in-flight texts are dropped because no
  // answer can come, and textRefused is not emitted for them. The relay link is replaced by one
  // that discards frames.
  if (!live_) return;
  live_ = false;
  olderAsked_ = fillingGap_ = false;
  textsInFlight_.clear();
  if (swarm_) swarm_->link("relay", [](const std::string&) {});
  emit changed();
}

void TalkRoom::leave() {
  // Idempotent. Resetting relay_ makes the later `live_ && relay_` checks in announcePlace() and
  // emitMessage() fail.
  if (left_) return;
  left_ = true;
  live_ = false;
  if (relay_) {
    relay_->close();
    relay_.reset();
  }
  if (seat_) {
    // Closing completes in the background; the hub's line slot is cleared at once.
    seat_->close();
  }
}

RoomPlace TalkRoom::place() const {
  RoomPlace p;
  // Without a location fix the default coordinates are announced.
  p.lat = state_.fix ? state_.fix->latitude : kDefaultLatitude;
  p.lng = state_.fix ? state_.fix->longitude : kDefaultLongitude;
  p.radiusKm = state_.chatRadiusKm;
  p.face = std::string(nameOf(state_.chatFace));
  return p;
}

void TalkRoom::announcePlace() {
  if (live_ && relay_) relay_->send(roomPlaceFrame(place()));
}

void TalkRoom::setFace(ChatFace face) {
  state_.setChatFace(face);
  announcePlace();
}

void TalkRoom::setRadius(double km) {
  state_.setChatRadius(km);
  announcePlace();
}

bool TalkRoom::admitted(std::string_view who) const { return admits(who, state_.who()); }

bool TalkRoom::admits(std::string_view who, std::string_view ownWho) const {
  // Admits everyone outside the front room, a sender without a tag, or anyone when no people are
  // listed. For example, in the front room with people {a, b}, "c" is refused unless it is the
  // user's own tag.
  if (!front() || who.empty() || people_.empty()) return true;
  if (who == ownWho) return true;
  return std::any_of(people_.begin(), people_.end(), [&](const ChatNear& p) { return p.who == who; });
}

bool TalkRoom::canSend() const { return !(front() && state_.chatFace == ChatFace::hide); }

std::optional<TalkRoom::CallPeer> TalkRoom::firstCallPeer() const {
  if (peerAddrs_.empty()) return std::nullopt;
  // The name is taken from peerNames_ for the same endpoint. setEntry() keeps each endpoint only
  // once, so at most one name matches.
  CallPeer peer{peerAddrs_.front().first, peerAddrs_.front().second, {}};
  for (const auto& [endpoint, name] : peerNames_) {
    if (endpoint == peer.endpoint) peer.name = name;
  }
  return peer;
}

// --- sending ---

void TalkRoom::send(MessageKind kind, std::string_view text, bool asBusiness) {
  std::string said;
  if (kind == MessageKind::voice) {
    // The toggles flip here, before emitMessage() checks canSend().
    voiceOpen_ = !voiceOpen_;
    said = voiceOpen_ ? "open" : "close";
  } else if (kind == MessageKind::video) {
    videoOpen_ = !videoOpen_;
    said = videoOpen_ ? "open" : "close";
  } else {
    said = text::trim(text);
    if (said.empty()) return;
  }
  emitMessage(kind, said, asBusiness);
}

void TalkRoom::sendPrice(std::string_view op, FareSide side, double usd) {
  emitMessage(MessageKind::price, PriceLine{std::string(op), usd, side}.encode(), false);
}

void TalkRoom::emitMessage(MessageKind kind, std::string_view text, bool asBusiness) {
  if (!canSend()) return;
  std::string name;
  // Business says are named "Shop" and carry no tag. In the front room a name is given only when
  // the face is "name"; elsewhere it is always the shown name.
  if (asBusiness) {
    name = "Shop";
  } else if (!(front() && state_.chatFace != ChatFace::name)) {
    name = shownName();
  }
  const std::string who = asBusiness ? std::string() : state_.who();
  const std::optional<SwarmMessage> sent = swarm().broadcast(nameOf(kind), name, text, who);
  if (!sent) return;
  // Live: the business id and, for text, the text are remembered so the returning entry or error
  // can be matched. With swarm links the message is shown through show(), which also records its
  // id. With neither, it is stored directly.
  if (live_ && relay_) {
    // Stored when the service's entry comes back.
    if (asBusiness) businessSays_.insert(sent->id);
    if (kind == MessageKind::text) textsInFlight_[sent->id] = sent->text;
    relay_->send(roomSayFrame(sent->kind, sent->text, sent->id, asBusiness));
  } else if (swarm().hasLinks()) {
    show(*sent);
  } else {
    state_.sendMessage(asBusiness, kind, sent->name, options_.room, sent->text, sent->who);
  }
}

// --- receiving ---

void TalkRoom::onSwarm(std::string_view frame, std::string_view link) {
  SwarmEffect effect = swarm().receive(link, frame);
  if (effect.message) {
    const SwarmMessage& m = *effect.message;
    // While live, the relay's entry is what stores the line, so the swarm copy is only logged
    // here.
    if (live_) {
      debugLog(trace::swarmFrameLeftForProof(m.id, m.kind, link));
    } else {
      show(m);
    }
  }
  if (!effect.peers.empty()) {
    Json list = Json::array();
    for (const SwarmPeer& p : effect.peers) {
      Json entry = Json::object();
      entry["endpoint"] = p.id;
      entry["addr"] = p.addr;
      list.push_back(std::move(entry));
    }
    // Peers learned from the swarm are handed to the seat as a JSON list of endpoint and address.
    seat_->notePeers(list);
  }
}

void TalkRoom::show(const SwarmMessage& m) {
  // A message with an id is shown at most once. A message without an id skips this check and is
  // instead dropped when it repeats the kind and text of the thread's last line.
  if (!m.id.empty() && !shownIds_.insert(m.id).second) return;
  const std::string& sender = m.who.empty() ? m.from : m.who;
  // A refused sender's id stays recorded in shownIds_, so later copies are dropped too.
  if (!admitted(sender)) {
    debugLog(trace::swarmIdConsumedNotShown(m.id, m.kind, m.who));
    return;
  }
  debugLog(trace::swarmFrameAppliedLocally(m.id, m.kind, m.who, live_, state_.session.has_value()));
  if (m.id.empty()) {
    const std::vector<ChatMessage>& thread = state_.thread(options_.room);
    if (!thread.empty()) {
      const ChatMessage& last = thread.back();
      if (nameOf(last.kind) == m.kind && last.text == m.text) return;
    }
  }
  // Matches how emitMessage() sends business says: no tag and the name "Shop".
  const bool asBusiness = m.who.empty() && m.name == "Shop";
  // The swarm admits the chain's kinds only.
  state_.sendMessage(asBusiness, messageKindOf(m.kind).value_or(MessageKind::text), m.name, options_.room, m.text,
                     m.who);
}

void TalkRoom::onRelayFrame(const std::string& text) {
  if (left_) return;
  const std::optional<Json> frame = jr::parse(text);
  // Frames that are not JSON objects, and unknown types, are ignored.
  if (!frame || !frame->is_object()) return;
  const std::string type = jr::textOr(*frame, "type", "");
  if (type == "welcome") {
    onWelcome(*frame);
  } else if (type == "entry") {
    onEntry(*frame);
  } else if (type == "history") {
    onHistory(*frame);
  } else if (type == "swarm") {
    const std::string inner = jr::textOr(*frame, "frame", "");
    if (!inner.empty()) onSwarm(inner, "relay");
  } else if (type == "error") {
    // Only errors whose id matches a text in flight are reported; the business mark for that id is
    // dropped as well.
    auto said = textsInFlight_.find(jr::textOr(*frame, "id", ""));
    if (said == textsInFlight_.end()) return;
    const QString text = QString::fromStdString(said->second);
    textsInFlight_.erase(said);
    businessSays_.erase(jr::textOr(*frame, "id", ""));
    emit textRefused(text);
  } else if (type == "presence") {
    takePeers(jr::at(*frame, "peers"));
    takePeople(jr::at(*frame, "people"));
    names_ = readNames(jr::at(*frame, "names"));
    emit changed();
  }
}

void TalkRoom::onWelcome(const Json& frame) {
  // A new welcome ends any older-page ask, since its answer belongs to the previous session.
  olderAsked_ = false;
  const int64_t held = state_.talkHead(options_.room).count;
  const int64_t from = jr::wholeOpt(frame, "from").value_or(1);
  if (held > 0 && from > held + 1) {
    // The welcome starts past the last line held here: the lines between come page by page
    // (lines said meanwhile come in later pages), so the run stays unbroken.
    fillingGap_ = true;
    relay_->send(roomHistoryFrame(true, held));
  } else if (const Json* log = jr::at(frame, "log"); log && log->is_array()) {
    // The lines the room holds, by seq and proof, to tell repeats from news in one pass.
    std::unordered_set<std::string> held;
    auto key = [](int64_t seq, const std::string& proof) { return std::to_string(seq) + ":" + proof; };
    for (const ChatMessage& m : state_.thread(options_.room)) {
      held.insert(key(m.seq, m.proof));
    }
    for (const Json& element : *log) {
      std::optional<TalkLine> line = TalkLine::fromJson(element);
      if (!line) continue;
      const bool already = held.count(key(line->seq, line->proof)) != 0;
      if (state_.appendTalk(*line)) held.insert(key(line->seq, line->proof));
      // The price is applied to each line not held before, whether or not appendTalk() stored it.
      if (!already) applyPrice(*line);
    }
  }
  takePeers(jr::at(frame, "peers"));
  takePeople(jr::at(frame, "people"));
  names_ = readNames(jr::at(frame, "names"));
  emit changed();
}

void TalkRoom::onHistory(const Json& frame) {
  std::vector<TalkLine> lines;
  if (const Json* log = jr::at(frame, "log"); log && log->is_array()) {
    for (const Json& element : *log) {
      if (std::optional<TalkLine> line = TalkLine::fromJson(element)) lines.push_back(std::move(*line));
    }
  }
  if (jr::at(frame, "after")) {
    // "after" pages are taken only while filling a gap. Each page that stores a line asks for the
    // next one from the new head count.
    if (!fillingGap_) return;
    bool stored = false;
    for (const TalkLine& line : lines) {
      if (!state_.appendTalk(line)) continue;
      stored = true;
      applyPrice(line);
    }
    // An empty page (caught up), or one that does not continue the run, ends the fill.
    if (stored && relay_ && live_) relay_->send(roomHistoryFrame(true, state_.talkHead(options_.room).count));
    else fillingGap_ = false;
  } else if (jr::at(frame, "before")) {
    // A "before" page is taken only as the answer to requestOlder()'s ask, once.
    if (!olderAsked_) return;
    olderAsked_ = false;
    // Prices of old lines are history: the bargain already stands where the newer lines left it.
    if (!lines.empty()) state_.prependTalk(options_.room, lines);
  }
  emit changed();
}

void TalkRoom::requestOlder() {
  if (left_ || olderAsked_ || fillingGap_) return;
  // A page from this device's log comes first; the relay is asked only when that yields nothing.
  if (state_.loadOlderTalk(options_.room) > 0) return;
  const int64_t first = state_.firstTalkSeq(options_.room);
  // A first held seq of 1 or less means nothing older exists; without a live relay there is no one
  // to ask.
  if (first <= 1 || !live_ || !relay_) return;
  olderAsked_ = true;
  relay_->send(roomHistoryFrame(false, first));
}

void TalkRoom::onEntry(const Json& frame) {
  const std::string id = jr::textOr(frame, "id", "");
  // Any entry for an id answers that say, so it can no longer be refused.
  if (!id.empty()) textsInFlight_.erase(id);
  const bool alreadySeen = !id.empty() && shownIds_.count(id) != 0;
  std::optional<TalkLine> line;
  if (const Json* entry = jr::at(frame, "entry")) line = TalkLine::fromJson(*entry);
  if (line && admitted(line->who)) {
    // The thread size before and after shows whether appendTalk() stored a new line; only then is
    // its price applied.
    const size_t before = state_.thread(options_.room).size();
    // The answer to our own say as the business is stored and timed as the business's reply.
    const bool asBusiness = !id.empty() && businessSays_.erase(id) != 0;
    const std::optional<MessageKind> kind = messageKindOf(line->kind);
    if (asBusiness && kind) state_.recordReplySample(options_.room, true, *kind, line->text, nowInstant());
    state_.appendTalk(*line, asBusiness);
    if (state_.thread(options_.room).size() > before) applyPrice(*line);
  }
  // The id is recorded even when the line was refused, so a later swarm copy of the same say is
  // not shown.
  if (!id.empty()) shownIds_.insert(id);

  // The record re-checks the whole room chain: build it only when tracing is on.
  if (!traceFilePath().isEmpty()) {
    trace::ProofEntry record;
    record.swarmId = id;
    record.alreadySeen = alreadySeen;
    if (line) {
      record.serverWho = line->who;
      record.serverProof = line->proof;
    }
    const std::vector<ChatMessage>& thread = state_.thread(options_.room);
    if (!thread.empty()) {
      const ChatMessage& last = thread.back();
      record.shownWho = last.who;
      record.shownProof = last.proof;
    }
    // Compares the server's proof with the proof of the last shown line.
    record.proofKept = record.serverProof == record.shownProof;
    record.threadLen = static_cast<int64_t>(thread.size());
    record.talkOk = state_.talkOk(options_.room);
    debugLog(trace::proofEntryArrived(record));
  }
  takePeers(jr::at(frame, "peers"));
}

void TalkRoom::applyPrice(const TalkLine& line) {
  // Rooms without a fare key have no bargain; priceStep() decides what each line does to it.
  if (!options_.fareKey) return;
  const std::string& key = *options_.fareKey;
  const std::string ownName =
      state_.session ? state_.session->displayName : std::string();
  const FareStep step = priceStep(line, state_.who(), ownName, state_.askFor(key));
  switch (step.kind) {
    case FareStep::Kind::propose:
      state_.proposeFare(key, step.side, options_.appUsd, step.usd);
      break;
    case FareStep::Kind::allow:
      state_.allowFare(key);
      break;
    case FareStep::Kind::end:
      state_.endFare(key);
      break;
    case FareStep::Kind::none:
      break;
  }
}

void TalkRoom::setEntry(std::vector<std::pair<std::string, std::string>>& map,
                        const std::string& key, const std::string& value) {
  // A linear search keeps each key once and keeps insertion order, so firstCallPeer() sees the
  // earliest endpoint added.
  for (auto& [k, v] : map) {
    if (k == key) {
      v = value;
      return;
    }
  }
  map.emplace_back(key, value);
}

void TalkRoom::takePeers(const Json* peers) {
  // The seat always gets the list, or an empty Json when none was sent. The swarm merges only an
  // array, and when that merge returns any peers while live, the hello is re-sent over the relay.
  seat_->notePeers(peers ? *peers : Json());
  const std::vector<RelayPeer> listed = readRelayPeers(peers);
  if (swarm_ && peers && peers->is_array()) {
    std::vector<SwarmPeer> asSwarm;
    for (const RelayPeer& p : listed) asSwarm.push_back({p.endpoint, p.addr});
    if (!swarm_->merge(asSwarm).empty() && live_ && relay_) {
      relay_->send(roomSwarmFrame(swarm_->hello()));
    }
  }
  for (const RelayPeer& p : listed) {
    if (p.endpoint.empty()) continue;
    const std::string name = text::trim(p.name);
    // A blank name or an empty address never overwrites what is held for that endpoint.
    if (!name.empty()) setEntry(peerNames_, p.endpoint, name);
    if (!p.addr.empty()) setEntry(peerAddrs_, p.endpoint, p.addr);
  }
}

void TalkRoom::takePeople(const Json* people) {
  // When readPeople() yields no list, the previous people are kept and nothing is announced.
  if (std::optional<std::vector<ChatNear>> list = readPeople(people)) {
    people_ = std::move(*list);
    emit changed();
  }
}

}  // namespace vora
