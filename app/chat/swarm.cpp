/*
 * Spreads chat messages and peer cards for one room over named links. SwarmMessage turns frames to
 * and from compact JSON. TalkSwarm keeps the links, a capped list of known peers and a capped list
 * of seen message ids. receive decodes a frame and drops it unless its topic is this room. It
 * merges peer cards from hello and peers frames, answers only a hello with the peers the sender
 * lacks, and forwards each new chat message to every other link. broadcast gives each message an
 * id cut from a SHA-256 over tagged, line-separated text, records the id as seen and sends the
 * message on every link.
 */
#include "app/chat/swarm.h"

#include <algorithm>

#include <sodium.h>

#include "app/core/json_read.h"
#include "app/core/text.h"

namespace vora {
namespace {

constexpr std::string_view kHelloKind = "hello";
constexpr std::string_view kPeersKind = "peers";
constexpr std::string_view kIdTag = "vora-swarm/1\n";
// 32 hex digits keep the first 16 of the 32 digest bytes as the message id.
constexpr size_t kIdHexDigits = 32;

// Compact output with no indent. Invalid UTF-8 in any string is replaced rather than thrown on, so
// encode does not fail on odd text.
std::string dumpJson(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

// A missing id or addr reads as empty, which _peerOk rejects in merge.
SwarmPeer readPeer(const Json& obj) {
  return SwarmPeer{jr::textOr(obj, "id", ""), jr::textOr(obj, "addr", "")};
}

}  // namespace

bool SwarmMessage::chat() const {
  return kind == "text" || kind == "voice" || kind == "video" || kind == "price";
}

std::string SwarmMessage::encode() const {
  Json j = Json::object();
  j["topic"] = topic;
  j["kind"] = kind;
  j["text"] = text;
  j["from"] = from;
  // Optional fields are written only when non-empty, so hello and peers frames carry no id, and
  // decode reads the absent fields back as the same empty values.
  if (!id.empty()) j["id"] = id;
  if (!name.empty()) j["name"] = name;
  if (!who.empty()) j["who"] = who;
  if (!peers.empty()) {
    Json list = Json::array();
    for (const SwarmPeer& p : peers) list.push_back(Json{{"id", p.id}, {"addr", p.addr}});
    j["peers"] = std::move(list);
  }
  return dumpJson(j);
}

std::optional<SwarmMessage> SwarmMessage::decode(std::string_view frame) {
  auto j = jr::parse(frame);
  if (!j || !j->is_object()) return std::nullopt;
  SwarmMessage m;
  m.topic = jr::textOr(*j, "topic", "");
  m.id = jr::textOr(*j, "id", "");
  m.kind = jr::textOr(*j, "kind", "");
  m.text = jr::textOr(*j, "text", "");
  m.from = jr::textOr(*j, "from", "");
  m.name = jr::textOr(*j, "name", "");
  m.who = jr::textOr(*j, "who", "");
  // Non-object entries are skipped; a peers value that is not an array leaves the list empty.
  if (const Json* peers = jr::at(*j, "peers"); peers && peers->is_array()) {
    for (const Json& e : *peers) {
      if (e.is_object()) m.peers.push_back(readPeer(e));
    }
  }
  return m;
}

std::string _words(std::string_view value, size_t max) {
  return text::utf16Prefix(text::collapseSpaces(value), max);
}

bool _peerOk(const SwarmPeer& peer, std::string_view ownId) {
  return !peer.id.empty() && !peer.addr.empty() && peer.id != ownId &&
         text::utf16Length(peer.id) <= kSwarmPeerIdMax &&
         text::utf16Length(peer.addr) <= kSwarmPeerAddrMax;
}

TalkSwarm::TalkSwarm(std::string ownId, std::string room)
    : ownId_(std::move(ownId)), room_(std::move(room)) {}

void TalkSwarm::link(const std::string& name, Send send) {
  if (name.empty()) return;
  for (auto& [n, s] : links_) {
    if (n == name) {
      s = std::move(send);
      return;
    }
  }
  links_.emplace_back(name, std::move(send));
}

const TalkSwarm::Send* TalkSwarm::findLink(std::string_view name) const {
  for (const auto& [n, s] : links_) {
    if (n == name) return &s;
  }
  return nullptr;
}

std::vector<SwarmPeer> TalkSwarm::card() const {
  const size_t n = std::min(peers_.size(), kSwarmCardMax);
  return {peers_.begin(), peers_.begin() + static_cast<std::ptrdiff_t>(n)};
}

std::string TalkSwarm::hello() const {
  // In declaration order: topic, an empty id, kind, text "joined", from, name, who, and up to
  // kSwarmCardMax peers.
  SwarmMessage m{room_, "", std::string(kHelloKind), "joined", ownId_, name, who, card()};
  return m.encode();
}

bool TalkSwarm::knows(const std::string& peerId) const {
  return std::any_of(peers_.begin(), peers_.end(), [&](const SwarmPeer& p) { return p.id == peerId; });
}

std::vector<SwarmPeer> TalkSwarm::merge(const std::vector<SwarmPeer>& peers) {
  std::vector<SwarmPeer> added;
  for (const SwarmPeer& p : peers) {
    // Invalid, own and already known peers are skipped. A repeat inside the same card is also
    // skipped, because the first copy was already pushed. Once kSwarmPeersMax peers are held the
    // loop stops, so later peers are dropped rather than replacing older ones.
    if (!_peerOk(p, ownId_) || knows(p.id)) continue;
    if (peers_.size() >= kSwarmPeersMax) break;
    peers_.push_back(p);
    added.push_back(p);
  }
  return added;
}

bool TalkSwarm::remember(const std::string& id) {
  // insert().second is false for a repeat, so a duplicate id changes nothing. Past kSwarmSeenMax
  // the oldest id leaves both containers; for example, the 501st id evicts the first.
  if (id.empty() || !seenIndex_.insert(id).second) return false;
  seen_.push_back(id);
  if (seen_.size() > kSwarmSeenMax) {
    seenIndex_.erase(seen_.front());
    seen_.pop_front();
  }
  return true;
}

void TalkSwarm::reply(std::string_view linkName, const std::vector<SwarmPeer>& received) {
  const Send* send = findLink(linkName);
  if (!send) return;
  // Example: with 10 known peers and a received card listing 3 of them, the first 7 others are
  // sent back, capped at kSwarmCardMax. Nothing is sent when the card already lists every known
  // peer.
  std::unordered_set<std::string> listed;
  for (const SwarmPeer& p : received) listed.insert(p.id);
  std::vector<SwarmPeer> missing;
  for (const SwarmPeer& p : peers_) {
    if (missing.size() >= kSwarmCardMax) break;
    if (!listed.count(p.id)) missing.push_back(p);
  }
  if (missing.empty()) return;
  SwarmMessage m{room_, "", std::string(kPeersKind), "peers", ownId_, name, who, std::move(missing)};
  // Copied: the send operation may change the links.
  Send target = *send;
  target(m.encode());
}

void TalkSwarm::sendExcept(std::string_view linkName, const std::string& frame) {
  const auto links = links_;  // a send operation may change the links
  for (const auto& [n, send] : links) {
    // Links whose Send is empty are skipped.
    if (n != linkName && send) send(frame);
  }
}

SwarmEffect TalkSwarm::receive(std::string_view linkName, std::string_view frame) {
  auto m = SwarmMessage::decode(frame);
  // An undecodable frame or one for another room gives an empty effect.
  if (!m || m->topic != room_) return {};
  if (m->kind == kHelloKind || m->kind == kPeersKind) {
    SwarmEffect effect;
    effect.peers = merge(m->peers);
    // Only a hello is answered: answering a peers frame with another would let two members
    // trade peers frames for ever (each lists the other, who is missing from what it got).
    if (m->kind == kHelloKind) reply(linkName, m->peers);
    return effect;
  }
  // remember both records the id and filters repeats, so a message arriving again on another link
  // is neither shown nor forwarded a second time.
  if (!m->chat() || m->text.empty() || m->id.empty() || m->from == ownId_ || !remember(m->id)) return {};
  // The received frame is forwarded unchanged rather than re-encoded, so every field stays as the
  // sender wrote it.
  sendExcept(linkName, std::string(frame));
  SwarmEffect effect;
  effect.message = std::move(*m);
  return effect;
}

std::optional<SwarmMessage> TalkSwarm::broadcast(std::string_view kind, std::string_view name,
                                                 std::string_view text, std::string_view who) {
  // Text is collapsed and cut before the empty check, so text that is only white space gives
  // nothing.
  std::string words = _words(text, kSwarmTextMax);
  if (words.empty()) return std::nullopt;
  SwarmMessage m;
  m.kind = std::string(kind);
  if (!m.chat()) return std::nullopt;
  // name and who change only after both checks pass, so a refused broadcast leaves them as they
  // were.
  this->name = _words(name, kSwarmNameMax);
  this->who = _words(who, kSwarmWhoMax);
  // The counter makes the ids of two equal messages with the same stamp differ.
  ++counter_;
  const std::string stamp = jr::formatDateTime(nowInstant());
  std::string idText;
  idText.reserve(128 + words.size());
  // Hashed input: tag, room, own id, kind, who, stamp, counter and text, each ended by a line
  // feed.
  idText.append(kIdTag).append(room_).append("\n").append(ownId_).append("\n").append(m.kind);
  idText.append("\n").append(this->who).append("\n").append(stamp).append("\n");
  idText.append(std::to_string(counter_)).append("\n").append(words).append("\n");
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(idText.data()), idText.size());

  m.topic = room_;
  m.id = text::hex(digest, sizeof digest).substr(0, kIdHexDigits);
  m.text = std::move(words);
  m.from = ownId_;
  m.name = this->name;
  m.who = this->who;
  remember(m.id);
  sendExcept({}, m.encode());  // no link has an empty name: every link
  return m;
}

}  // namespace vora
