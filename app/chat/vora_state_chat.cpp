// Chat operations of the state: the rooms' talk chains and fare bargaining.
#include <cmath>

#include "app/chat/talk_chain.h"
#include "app/core/text.h"
#include "app/core/vora_state.h"
#include "app/market/cart.h"

namespace vora {

const TalkIndex& VoraState::_talkIndex() const {
  talkIndex_.sync(messages);
  return talkIndex_;
}

std::vector<ChatMessage> VoraState::thread(std::string_view room) const {
  std::vector<ChatMessage> out;
  for (size_t i : _talkIndex().thread(room)) out.push_back(messages[i]);
  return out;
}

std::vector<TalkLine> VoraState::_chain(std::string_view room) const {
  std::vector<TalkLine> out;
  for (size_t i : _talkIndex().chain(room)) out.push_back(talkLineOf(messages[i], room));
  return out;
}

std::span<const size_t> VoraState::threadAt(std::string_view room) const {
  return _talkIndex().thread(room);
}

void VoraState::setChatFace(ChatFace face) {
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

bool VoraState::talkOk(std::string_view room) const {
  TalkChecker checker;
  for (size_t i : _talkIndex().chain(room)) {
    if (!checker.add(talkLineOf(messages[i], room))) return false;
  }
  return true;
}

std::string VoraState::who() const {
  if (session && !session->id.empty()) return talkWho(session->id);
  return talkWho("guest:" + guestId);
}

void VoraState::sendMessage(bool asBusiness, MessageKind kind, std::string_view name,
                            std::string_view room, std::string_view text,
                            std::string_view who) {
  const std::string trimmed = text::trim(text);
  if (trimmed.empty()) return;
  const Instant now = nowInstant();
  recordReplySample(room, asBusiness, kind, trimmed, now);
  TalkLine line = talkAppend(now, nameOf(kind), name, _talkIndex().head(room), room, trimmed, who);
  if (line.text.empty()) return;
  ChatMessage m;
  m.id = "m_" + std::to_string(messages.size() + 1);
  m.placeId = std::string(room);
  m.text = std::move(line.text);
  m.asBusiness = asBusiness;
  m.at = now;
  m.kind = kind;
  m.name = std::move(line.name);
  m.who = std::move(line.who);
  m.seq = line.seq;
  m.prev = std::move(line.prev);
  m.proof = std::move(line.proof);
  m.stamp = std::move(line.at);
  messages.push_back(std::move(m));
  notifyListeners(Change::messages);
}

bool VoraState::appendTalk(const TalkLine& line, bool asBusiness) {
  if (!line.checksOut()) return false;
  const TalkIndex& index = _talkIndex();
  const TalkHead& head = index.head(line.room);
  // Only the exact next line is taken: no copy or rival of a stored line, no gap.
  if (line.seq != head.count + 1 || line.prev != head.proof) return false;
  if (index.chainHasSeq(line.room, line.seq, messages)) return false;
  ChatMessage m;
  m.id = "m_" + std::to_string(messages.size() + 1);
  m.placeId = line.room;
  m.text = line.text;
  m.asBusiness = asBusiness;
  m.at = jr::parseDateTime(line.at).value_or(nowInstant());
  m.kind = messageKindOf(line.kind).value_or(MessageKind::text);
  m.name = line.name;
  m.who = line.who;
  m.seq = line.seq;
  m.prev = line.prev;
  m.proof = line.proof;
  m.stamp = line.at;
  messages.push_back(std::move(m));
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
  const FareAsk ask = it != fareAsks.end()
                          ? it->second
                          : FareAsk{std::string(key), appUsd, {}, std::nullopt, std::nullopt, false};
  fareAsks[std::string(key)] = ask.bid(side, *cents);
  notifyListeners(Change::fares);
}

void VoraState::allowFare(std::string_view key) {
  auto it = fareAsks.find(std::string(key));
  if (it == fareAsks.end() || !it->second.pending || it->second.ended) return;
  it->second = it->second.allow();
  notifyListeners(Change::fares);
}

void VoraState::endFare(std::string_view key) {
  auto it = fareAsks.find(std::string(key));
  if (it == fareAsks.end()) return;
  it->second = it->second.end();
  notifyListeners(Change::fares);
}

}  // namespace vora
