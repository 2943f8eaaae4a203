// Chat operations of the state: the rooms' talk chains and fare bargaining.
#include <cmath>

#include "app/chat/talk_chain.h"
#include "app/chat/talk_log.h"
#include "app/core/logging.h"
#include "app/core/text.h"
#include "app/core/vora_state.h"
#include "app/market/cart.h"

namespace vora {

namespace {

// Messages of the room's newest page read when it is first shown: more than a window shows, few
// enough that a room of any length opens at once.
constexpr size_t kFirstPage = 120;

}  // namespace

// Looks the room up and creates an empty entry the first time, even from a const reader; on that
// first touch it reads the newest page of at most kFirstPage messages from the log, and logRead
// keeps later calls from reading it again.
VoraState::RoomTalk& VoraState::roomTalk(std::string_view id) const {
  auto it = rooms_.find(id);
  if (it == rooms_.end()) it = rooms_.emplace(std::string(id), RoomTalk{}).first;
  RoomTalk& room = it->second;
  if (!room.logRead) {
    room.logRead = true;
    if (logs_) {
      room.messages = logs_->readOlder(id, kFirstPage);
      // An empty first page means the log holds nothing older, so loadOlderTalk returns 0 for this
      // room at once.
      room.logEnded = room.messages.empty();
      for (const ChatMessage& m : room.messages) {
        // Only messages with a proof are chain lines; in page order the first sets `first` and the
        // last sets `head`, so chain seqs 5, 6, 7 give first 5 and head 7.
        if (m.proof.empty()) continue;
        if (room.first == 0) room.first = m.seq;
        room.head = TalkHead{m.seq, m.proof};
      }
    } else {
      // Without a log there is never anything older to load.
      room.logEnded = true;
    }
  }
  return room;
}

const std::vector<ChatMessage>& VoraState::thread(std::string_view room) const {
  return roomTalk(room).messages;
}

// Collects only the chain lines, in held order, oldest first.
std::vector<TalkLine> VoraState::_chain(std::string_view room) const {
  std::vector<TalkLine> out;
  for (const ChatMessage& m : thread(room)) {
    if (!m.proof.empty()) out.push_back(talkLineOf(m, room));
  }
  return out;
}

int64_t VoraState::firstTalkSeq(std::string_view room) const { return roomTalk(room).first; }

const TalkHead& VoraState::talkHead(std::string_view room) const { return roomTalk(room).head; }

// Feeds each chain line in held order to one TalkChecker and stops at the first line it refuses; a
// room with no chain lines passes.
bool VoraState::talkOk(std::string_view room) const {
  TalkChecker checker;
  for (const ChatMessage& m : thread(room)) {
    if (!m.proof.empty() && !checker.add(talkLineOf(m, room))) return false;
  }
  return true;
}

// Returns how many messages were put before the held ones, or 0 once the log has nothing older or
// there is no log.
size_t VoraState::loadOlderTalk(std::string_view id, size_t max) {
  RoomTalk& room = roomTalk(id);
  if (room.logEnded || !logs_) return 0;
  std::vector<ChatMessage> page;
  // Reads again when every line of a page was dropped as already held, so a non-zero return always
  // adds something.
  while (page.empty()) {
    page = logs_->readOlder(id, max);
    if (page.empty()) {
      room.logEnded = true;
      return 0;
    }
    // The log may repeat chain lines the room took meanwhile from the relay.
    std::erase_if(page, [&](const ChatMessage& m) {
      // With first at 40, a logged chain line with seq 41 is dropped; messages without a proof are
      // always kept.
      return !m.proof.empty() && room.first != 0 && m.seq >= room.first;
    });
  }
  // A room that held no chain line takes the newest chain line of this page as its head; otherwise
  // the head stays the newest held line.
  const bool hadChain = room.first != 0;
  for (const ChatMessage& m : page) {
    if (m.proof.empty()) continue;
    if (room.first == 0 || m.seq < room.first) room.first = m.seq;
    if (!hadChain) room.head = TalkHead{m.seq, m.proof};
  }
  // The older page goes before every held message, keeping the thread oldest first.
  room.messages.insert(room.messages.begin(), std::make_move_iterator(page.begin()),
                       std::make_move_iterator(page.end()));
  notifyListeners(Change::messages);
  return page.size();
}

// Ids run "m_1", "m_2" and so on, counted by this state alone.
std::string VoraState::nextMessageId() { return "m_" + std::to_string(++messageCount_); }

// A failed log write only logs a warning: the message is still held and announced, and talkStored
// is skipped once the state is disposed.
void VoraState::storeTalk(RoomTalk& room, ChatMessage message) {
  if (!message.proof.empty()) {
    if (room.first == 0) room.first = message.seq;
    room.head = TalkHead{message.seq, message.proof};
  }
  if (logs_ && !logs_->append(message.placeId, std::span<const ChatMessage>(&message, 1))) {
    qCWarning(lcState) << "a chat line could not be written to its room's log";
  }
  room.messages.push_back(std::move(message));
  if (!disposed_) emit talkStored(room.messages.back());
  notifyListeners(Change::messages);
}

// Groups messages by room in their given order, replaces the log first and then the rooms in
// memory; each room is marked read and ended, so no log read or older page follows.
void VoraState::replaceTalk(std::vector<ChatMessage> messages) {
  std::map<std::string, std::vector<ChatMessage>> byRoom;
  for (ChatMessage& m : messages) byRoom[m.placeId].push_back(std::move(m));
  if (logs_ && !logs_->replaceAll(byRoom)) {
    qCWarning(lcState) << "the rooms' logs could not be replaced";
  }
  rooms_.clear();
  for (auto& [id, list] : byRoom) {
    RoomTalk room;
    room.logRead = true;
    room.logEnded = true;
    for (const ChatMessage& m : list) {
      if (m.proof.empty()) continue;
      if (room.first == 0) room.first = m.seq;
      room.head = TalkHead{m.seq, m.proof};
    }
    room.messages = std::move(list);
    rooms_.emplace(id, std::move(room));
  }
}

// Replacing with nothing empties every room and the log.
void VoraState::clearTalk() { replaceTalk({}); }

void VoraState::setChatFace(ChatFace face) {
  // Listeners hear only of a real change.
  if (chatFace == face) return;
  chatFace = face;
  notifyListeners(Change::chat);
}

void VoraState::setChatRadius(double km) {
  const double next = clampRadiusKm(km);
  // A NaN stays NaN through the clamp and fails this test too.
  if (!(std::abs(next - chatRadiusKm) >= 0.01)) return;
  chatRadiusKm = next;
  notifyListeners(Change::chat);
}

std::string VoraState::who() const {
  // A signed-in session's id names the writer; otherwise the guest id with a "guest:" prefix.
  if (session && !session->id.empty()) return talkWho(session->id);
  return talkWho("guest:" + guestId);
}

void VoraState::sendMessage(bool asBusiness, MessageKind kind, std::string_view name,
                            std::string_view room, std::string_view text,
                            std::string_view who) {
  // Text that is blank after trimming sends nothing.
  const std::string trimmed = text::trim(text);
  if (trimmed.empty()) return;
  const Instant now = nowInstant();
  // The reply sample is recorded before the line is built, so it is kept even when talkAppend
  // gives back no text.
  recordReplySample(room, asBusiness, kind, trimmed, now);
  RoomTalk& held = roomTalk(room);
  // The new line chains onto the room's current head; an empty text back means it was not made and
  // nothing is stored.
  TalkLine line = talkAppend(now, nameOf(kind), name, held.head, room, trimmed, who);
  if (line.text.empty()) return;
  ChatMessage m = chatMessageOf(line, nextMessageId(), asBusiness, now);
  m.at = now;
  storeTalk(held, std::move(m));
}

bool VoraState::appendTalk(const TalkLine& line, bool asBusiness) {
  if (!line.checksOut()) return false;
  RoomTalk& room = roomTalk(line.room);
  // Only the exact next line is taken: no copy or rival of a held line, no gap. A room that
  // holds no chain line yet starts its run at any line (line 1 has no previous proof).
  const bool follows = room.head.count == 0
                           ? line.seq > 1 || line.prev.empty()
                           : line.seq == room.head.count + 1 && line.prev == room.head.proof;
  // With a head of count 7 and proof P, only a line with seq 8 and prev P is taken.
  if (!follows) return false;
  storeTalk(room, chatMessageOf(line, nextMessageId(), asBusiness, nowInstant()));
  return true;
}

bool VoraState::prependTalk(std::string_view id, std::span<const TalkLine> older) {
  RoomTalk& room = roomTalk(id);
  // A first of 0 means no chain line is held and 1 means nothing older exists; either way nothing
  // is prepended.
  if (older.empty() || room.first <= 1) return false;
  // The first held chain line, whose prev the older lines must end at.
  const ChatMessage* first = nullptr;
  for (const ChatMessage& m : room.messages) {
    if (!m.proof.empty()) {
      first = &m;
      break;
    }
  }
  TalkChecker checker;
  for (const TalkLine& line : older) {
    // Every line must belong to this room and pass one checker in the given order, oldest first.
    if (line.room != id || !checker.add(line)) return false;
  }
  if (older.back().seq != room.first - 1 || older.back().proof != first->prev) return false;
  std::vector<ChatMessage> page;
  page.reserve(older.size());
  const Instant now = nowInstant();
  // Prepended lines get fresh ids, the current time and the non-business side.
  for (const TalkLine& line : older) page.push_back(chatMessageOf(line, nextMessageId(), false, now));
  if (logs_ && !logs_->prepend(id, page)) {
    qCWarning(lcState) << "older chat lines could not be written to their room's log";
  }
  // Only `first` moves back; the head stays the newest held line.
  room.first = older.front().seq;
  room.messages.insert(room.messages.begin(), std::make_move_iterator(page.begin()),
                       std::make_move_iterator(page.end()));
  notifyListeners(Change::messages);
  return true;
}

std::optional<FareAsk> VoraState::askFor(std::string_view key) const {
  auto it = fareAsks.find(std::string(key));
  if (it == fareAsks.end()) return std::nullopt;
  return it->second;
}

void VoraState::proposeFare(std::string_view key, FareSide side, double appUsd,
                            double usd) {
  // Whole cents; an offer that rounds to nothing is no offer.
  const std::optional<double> cents = priced(usd);
  if (!cents) return;
  auto it = fareAsks.find(std::string(key));
  // A bargain not yet held starts from its key and appUsd before the bid is applied.
  const FareAsk ask = it != fareAsks.end()
                          ? it->second
                          : FareAsk{std::string(key), appUsd, {}, std::nullopt, std::nullopt, false};
  fareAsks[std::string(key)] = ask.bid(side, *cents);
  notifyListeners(Change::fares);
}

void VoraState::allowFare(std::string_view key) {
  auto it = fareAsks.find(std::string(key));
  // Only a pending bargain that has not ended can be allowed; otherwise nothing changes and no one
  // is notified.
  if (it == fareAsks.end() || !it->second.pending || it->second.ended) return;
  it->second = it->second.allow();
  notifyListeners(Change::fares);
}

void VoraState::endFare(std::string_view key) {
  auto it = fareAsks.find(std::string(key));
  // Any held bargain can be ended, whatever its state.
  if (it == fareAsks.end()) return;
  it->second = it->second.end();
  notifyListeners(Change::fares);
}

}  // namespace vora
