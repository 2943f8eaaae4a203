// Where each room's messages and chain lines sit in the stored message list, so that writing a
// line does not rescan every stored message. Stored messages change by appending at the end; a
// list that was replaced or shortened is noticed at the next sync (by its length and by the id,
// room and proof of the last message read) and read again from the start.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/chat/talk_chain.h"
#include "app/core/records.h"

namespace vora {

// The talk line a stored message holds, in `room`.
TalkLine talkLineOf(const ChatMessage& message, std::string_view room);

class TalkIndex {
 public:
  // Brings the index up to date with `messages`.
  void sync(std::span<const ChatMessage> messages);

  // Positions (in the synced list, oldest first) of the room's messages.
  std::span<const size_t> thread(std::string_view room) const;
  // Positions of the room's messages that carry a proof: its chain.
  std::span<const size_t> chain(std::string_view room) const;
  // Length and last proof of the room's chain.
  const TalkHead& head(std::string_view room) const;
  // Whether a line of the room's chain has this seq.
  bool chainHasSeq(std::string_view room, int64_t seq,
                   std::span<const ChatMessage> messages) const;

 private:
  struct Room {
    std::vector<size_t> all;
    std::vector<size_t> chain;
    TalkHead head;
    int64_t maxSeq = 0;  // the highest seq in the chain
  };
  struct Mark {
    std::string id, placeId, proof;
    bool operator==(const Mark&) const = default;
  };
  static Mark markOf(const ChatMessage& m) { return {m.id, m.placeId, m.proof}; }

  const Room* find(std::string_view room) const;

  std::unordered_map<std::string, Room> rooms_;
  size_t read_ = 0;  // messages read so far
  Mark last_;        // the last message read
};

}  // namespace vora
