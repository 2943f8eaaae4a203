/*
 * Measures how quickly a place answers chat customers and builds the reply mark for it.
 * inHoursDelay gives one sample per customer message sent in working hours, and averageSeconds
 * combines the samples. pendingCustomerMessage finds a message still waiting for an answer, and
 * replyMark turns an average into a dot colour and one line of text.
 */
#include "app/market/reply_stats.h"

#include <ctime>

#include "app/market/market_config.h"

namespace vora {

namespace {

// Pads 0–9 to two digits; other values print as they are.
std::string twoDigits(int64_t hour) {
  std::string s = std::to_string(hour);
  return hour >= 0 && hour < 10 ? "0" + s : s;
}

// Whole minutes, rounded up.
int64_t minutesUp(int64_t seconds) { return seconds / 60 + (seconds % 60 > 0 ? 1 : 0); }

}  // namespace

int localHour(Instant t) {
  auto seconds = std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count();
  std::time_t tt = static_cast<std::time_t>(seconds);
  std::tm local{};
  // A failed conversion returns -1, which isWorkingHour treats as outside hours whenever open is 0
  // or more.
  if (!localtime_r(&tt, &local)) return -1;
  return local.tm_hour;
}

bool isWorkingHour(Instant t, int64_t open, int64_t close) {
  int hour = localHour(t);
  return open <= hour && hour < close;
}

std::optional<int64_t> inHoursDelay(Instant customerTime, int64_t open, int64_t close,
                                    Instant now) {
  // Only the message time must fall within working hours; the counted delay also includes any time
  // after closing.
  if (!isWorkingHour(customerTime, open, close)) return std::nullopt;
  int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(now - customerTime).count();
  if (seconds < 0) return std::nullopt;
  return seconds;
}

std::optional<int64_t> averageSeconds(std::span<const int64_t> samples) {
  if (samples.empty()) return std::nullopt;
  // A 128-bit sum cannot overflow, and the mean of int64 values fits an int64 again.
  __int128 sum = 0;
  for (int64_t s : samples) sum += s;
  return static_cast<int64_t>(sum / static_cast<__int128>(samples.size()));
}

const ChatMessage* pendingCustomerMessage(std::span<const ChatMessage> messages,
                                          std::string_view placeId) {
  const ChatMessage* pending = nullptr;
  for (const ChatMessage& m : messages) {
    if (m.placeId != placeId) continue;
    // A business message clears the result, so it points to the place's last message when a
    // customer sent it, and is null otherwise.
    pending = m.asBusiness ? nullptr : &m;
  }
  return pending;
}

ReplyMark replyMark(std::optional<int64_t> replySeconds, WorkingHours hours,
                    std::string_view locale) {
  bool km = isKhmerLocale(locale);
  ReplyMark mark;
  if (!replySeconds) {
    mark.speed = ReplyMark::Speed::unknown;
    mark.dotColour = "#8A6A2F";
    mark.text = km ? "មិនទាន់មានពេលឆ្លើយ" : "No reply time yet";
  } else if (*replySeconds > kFastReplySeconds) {
    mark.speed = ReplyMark::Speed::slow;
    mark.dotColour = "#B42318";
    mark.text = km ? "ឆ្លើយយឺត" : "Slow reply";
  } else {
    mark.speed = ReplyMark::Speed::fast;
    mark.dotColour = "#1B7F3A";
    mark.text = km ? "ឆ្លើយរហ័ស" : "Fast reply";
  }
  // With the default hours, 301 s reads "Slow reply · 6 min · Working hours 08–21", because
  // minutes round up.
  if (replySeconds)
    mark.text += " · " + std::to_string(minutesUp(*replySeconds)) + (km ? " នាទី" : " min");
  mark.text += std::string(" · ") + (km ? "ម៉ោងធ្វើការ " : "Working hours ") +
               twoDigits(hours.open) + "–" + twoDigits(hours.close);
  return mark;
}

}  // namespace vora
