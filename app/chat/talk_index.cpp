/*
 * For each room, keeps the positions of its stored messages and of those carrying a proof, plus
 * the chain head and highest seq. sync updates this from where it last stopped, or rebuilds it
 * from zero when the list shrank or its last-read message changed. Lookups return views into the
 * index that a later sync may invalidate.
 */
#include "app/chat/talk_index.h"

#include <algorithm>

namespace vora {

TalkLine talkLineOf(const ChatMessage& m, std::string_view room) {
  return TalkLine{m.seq, std::string(room), std::string(nameOf(m.kind)), m.name, m.who, m.stamp, m.text, m.prev,
                  m.proof};
}

void TalkIndex::sync(std::span<const ChatMessage> messages) {
  // Example: after reading 10 messages, a list of 8, or a list whose tenth message has another id,
  // room or proof, is read again from 0.
  if (messages.size() < read_ || (read_ > 0 && !(markOf(messages[read_ - 1]) == last_))) {
    rooms_.clear();
    read_ = 0;
    last_ = {};
  }
  const size_t before = read_;
  for (; read_ < messages.size(); ++read_) {
    const ChatMessage& m = messages[read_];
    auto it = rooms_.find(m.placeId);
    if (it == rooms_.end()) it = rooms_.emplace(m.placeId, Room{}).first;
    Room& room = it->second;
    room.all.push_back(read_);
    if (!m.proof.empty()) {
      room.chain.push_back(read_);
      // The head counts the messages that carry a proof; it does not use their seq.
      ++room.head.count;
      room.head.proof = m.proof;
      room.maxSeq = std::max(room.maxSeq, m.seq);
    }
  }
  if (read_ != before && read_ > 0) last_ = markOf(messages[read_ - 1]);
}

const TalkIndex::Room* TalkIndex::find(std::string_view room) const {
  auto it = rooms_.find(std::string(room));
  return it == rooms_.end() ? nullptr : &it->second;
}

std::span<const size_t> TalkIndex::thread(std::string_view room) const {
  const Room* r = find(room);
  return r ? std::span<const size_t>(r->all) : std::span<const size_t>();
}

std::span<const size_t> TalkIndex::chain(std::string_view room) const {
  const Room* r = find(room);
  return r ? std::span<const size_t>(r->chain) : std::span<const size_t>();
}

const TalkHead& TalkIndex::head(std::string_view room) const {
  static const TalkHead kEmpty;
  const Room* r = find(room);
  return r ? r->head : kEmpty;
}

bool TalkIndex::chainHasSeq(std::string_view room, int64_t seq,
                            std::span<const ChatMessage> messages) const {
  const Room* r = find(room);
  // maxSeq lets a seq beyond the chain's end return without a scan.
  if (!r || seq > r->maxSeq) return false;  // the common case: a line past the chain's end
  for (size_t i : r->chain) {
    if (messages[i].seq == seq) return true;
  }
  return false;
}

}  // namespace vora
