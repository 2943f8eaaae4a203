#include "app/chat/talk_lines.h"

namespace vora {

// Converts between stored chat messages and talk lines by copying fields one to one.
TalkLine talkLineOf(const ChatMessage& m, std::string_view room) {
  return TalkLine{m.seq, std::string(room), std::string(nameOf(m.kind)), m.name, m.who, m.stamp, m.text, m.prev,
                  m.proof};
}

ChatMessage chatMessageOf(const TalkLine& line, std::string id, bool asBusiness, Instant fallbackAt) {
  ChatMessage m;
  m.id = std::move(id);
  m.placeId = line.room;
  m.text = line.text;
  m.asBusiness = asBusiness;
  // An unparsable stamp gives fallbackAt and an unknown kind gives text, while stamp keeps the
  // original text so the proof can be rebuilt.
  m.at = jr::parseDateTime(line.at).value_or(fallbackAt);
  m.kind = messageKindOf(line.kind).value_or(MessageKind::text);
  m.name = line.name;
  m.who = line.who;
  m.seq = line.seq;
  m.prev = line.prev;
  m.proof = line.proof;
  m.stamp = line.at;
  return m;
}

}  // namespace vora
