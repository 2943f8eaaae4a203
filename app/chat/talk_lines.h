// Stored chat messages and the talk lines they hold.
#pragma once

#include <string>
#include <string_view>

#include "app/chat/talk_chain.h"
#include "app/core/records.h"

namespace vora {

// The talk line a stored message holds, in `room`.
TalkLine talkLineOf(const ChatMessage& message, std::string_view room);

// The stored form of a line: its fields, the stamp parsed as the time (`fallbackAt` when it does
// not parse), the given id, and whether it was written as the business.
ChatMessage chatMessageOf(const TalkLine& line, std::string id, bool asBusiness, Instant fallbackAt);

}  // namespace vora
