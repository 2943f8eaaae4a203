// How fast a kitchen or shop answers its customers in chat: samples, averages and the reply
// mark's content.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/core/json_read.h"
#include "app/core/records.h"

namespace vora {

struct WorkingHours {
  int64_t open = 8;
  int64_t close = 21;
  bool operator==(const WorkingHours&) const = default;
};

inline constexpr int64_t kFastReplySeconds = 300;

// The hour of the day of `t` in local time.
int localHour(Instant t);
// open <= the local hour of `t` < close.
bool isWorkingHour(Instant t, int64_t open, int64_t close);
// Whole seconds from the customer's message to `now` when the message came in working hours;
// nothing outside them or when `now` is earlier.
std::optional<int64_t> inHoursDelay(Instant customerTime, int64_t open, int64_t close,
                                    Instant now);
// The mean, truncated; nothing for no samples.
std::optional<int64_t> averageSeconds(std::span<const int64_t> samples);

// The last customer message of the place after its last business message, or nullptr.
const ChatMessage* pendingCustomerMessage(std::span<const ChatMessage> messages,
                                          std::string_view placeId);

// What the reply mark shows for a place: a coloured dot and one line of text.
struct ReplyMark {
  enum class Speed { unknown, slow, fast };
  Speed speed = Speed::unknown;
  std::string_view dotColour;  // "#RRGGBB"
  std::string text;
};

ReplyMark replyMark(std::optional<int64_t> replySeconds, WorkingHours hours,
                    std::string_view locale);

}  // namespace vora
