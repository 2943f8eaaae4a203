// Swarm gossip: spreads a room's chat messages and its peers' addresses over every link a chat
// screen has (the direct peer link "mesh", the room relay "relay"), drops copies, forwards what is
// new from one link to the others and trades peer cards. Qt-free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vora {

inline constexpr size_t kSwarmSeenMax = 500;     // remembered message ids
inline constexpr size_t kSwarmPeersMax = 32;     // known peers
inline constexpr size_t kSwarmCardMax = 8;       // peers sent in one hello or reply
inline constexpr size_t kSwarmPeerIdMax = 80;    // UTF-16 code units
inline constexpr size_t kSwarmPeerAddrMax = 4000;
inline constexpr size_t kSwarmTextMax = 280;
inline constexpr size_t kSwarmNameMax = 24;
inline constexpr size_t kSwarmWhoMax = 16;

struct SwarmPeer {
  std::string id;    // endpoint id text
  std::string addr;  // address text
  bool operator==(const SwarmPeer&) const = default;
};

struct SwarmMessage {
  std::string topic;  // room id
  std::string id;     // 32 hex digits for chat messages, empty for "hello" and "peers"
  std::string kind;   // "hello", "peers", "text", "voice", "video" or "price"
  std::string text;
  std::string from;   // the sender's swarm id
  std::string name;
  std::string who;
  std::vector<SwarmPeer> peers;

  // A chat kind: "text", "voice", "video" or "price".
  bool chat() const;
  // {"topic","kind","text","from"[,"id"][,"name"][,"who"][,"peers":[{"id","addr"}...]]}
  std::string encode() const;
  // Nothing for text that is not a JSON object; missing or null fields read as empty.
  static std::optional<SwarmMessage> decode(std::string_view frame);

  bool operator==(const SwarmMessage&) const = default;
};

// What receiving one frame gives: a message to show and the peers learned.
struct SwarmEffect {
  std::optional<SwarmMessage> message;
  std::vector<SwarmPeer> peers;
};

// White-space runs become one space, both ends trimmed, cut to `max` UTF-16 code units.
std::string _words(std::string_view value, size_t max);
// Non-empty id and addr within their limits, and not the own id.
bool _peerOk(const SwarmPeer& peer, std::string_view ownId);

class TalkSwarm {
 public:
  // Sends one frame on a link; reports nothing back.
  using Send = std::function<void(const std::string& frame)>;

  TalkSwarm(std::string ownId, std::string room);

  // Adds a link or replaces the send operation of an existing one (keeping its place).
  void link(const std::string& name, Send send);
  bool hasLinks() const { return !links_.empty(); }

  // The encoded hello frame with this swarm's card (not sent).
  std::string hello() const;
  // Handles a frame that arrived on link `linkName`.
  SwarmEffect receive(std::string_view linkName, std::string_view frame);
  // Sends a chat message on every link; nothing for an unknown kind or an empty text.
  std::optional<SwarmMessage> broadcast(std::string_view kind, std::string_view name,
                                        std::string_view text, std::string_view who);

  // Adds the acceptable new peers while there is room; gives those added.
  std::vector<SwarmPeer> merge(const std::vector<SwarmPeer>& peers);
  // Takes an id into the seen list; false for an empty id or one seen already.
  bool remember(const std::string& id);
  // The first kSwarmCardMax known peers.
  std::vector<SwarmPeer> card() const;

  const std::string& ownId() const { return ownId_; }
  const std::string& room() const { return room_; }
  const std::vector<SwarmPeer>& peers() const { return peers_; }
  size_t seenCount() const { return seen_.size(); }

  // Shown name and who tag sent in frames; set by the owner and by every broadcast.
  std::string name;
  std::string who;

 private:
  const Send* findLink(std::string_view name) const;
  void reply(std::string_view linkName, const std::vector<SwarmPeer>& received);
  void sendExcept(std::string_view linkName, const std::string& frame);
  bool knows(const std::string& peerId) const;

  std::string ownId_;
  std::string room_;
  std::vector<std::pair<std::string, Send>> links_;  // in the order they were added
  std::vector<SwarmPeer> peers_;                     // in the order they were learned
  std::deque<std::string> seen_;                     // oldest first
  std::unordered_set<std::string> seenIndex_;
  uint64_t counter_ = 0;
};

}  // namespace vora
