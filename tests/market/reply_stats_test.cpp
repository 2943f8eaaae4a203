/*
 * Tests the reply-time helpers: whether an instant falls in working hours, the whole-second delay
 * of a reply, averaging samples, finding the customer message still waiting for an answer, and the
 * coloured reply label in English and Khmer. Instants are built on one fixed calendar day in the
 * local time zone, so the hour checks do not depend on when the test runs.
 */
#include <ctime>

#include <gtest/gtest.h>

#include "app/market/reply_stats.h"

namespace vora {
namespace {

// A local wall-clock time on 2024-03-05.
Instant localTime(int hour, int minute) {
  // Fields not set here are zero from tm{}; tm_isdst = -1 lets mktime decide daylight saving for
  // that local day.
  std::tm tm{};
  tm.tm_year = 124;
  tm.tm_mon = 2;
  tm.tm_mday = 5;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_isdst = -1;
  return std::chrono::time_point_cast<std::chrono::microseconds>(
      std::chrono::system_clock::from_time_t(std::mktime(&tm)));
}

ChatMessage message(std::string place, bool asBusiness, Instant at) {
  ChatMessage m;
  m.placeId = std::move(place);
  m.asBusiness = asBusiness;
  m.at = at;
  return m;
}

TEST(ReplyStats, WorkingHourAndDelay) {
  // The opening hour counts and the closing hour does not: for 8–21, 20:59 is in and 21:30 is out.
  EXPECT_TRUE(isWorkingHour(localTime(8, 0), 8, 21));
  EXPECT_TRUE(isWorkingHour(localTime(20, 59), 8, 21));
  EXPECT_FALSE(isWorkingHour(localTime(21, 30), 8, 21));
  EXPECT_FALSE(isWorkingHour(localTime(7, 59), 8, 21));
  EXPECT_TRUE(isWorkingHour(localTime(22, 0), 7, 23));

  using std::chrono::microseconds;
  using std::chrono::seconds;
  Instant at8 = localTime(8, 0);
  // The delay is truncated to whole seconds, so 95.999999 s gives 95; a reply before the message
  // gives none.
  EXPECT_EQ(inHoursDelay(at8, 8, 21, at8 + seconds(95) + microseconds(999'999)), 95);
  EXPECT_EQ(inHoursDelay(at8, 8, 21, at8), 0);
  EXPECT_EQ(inHoursDelay(at8, 8, 21, at8 - seconds(1)), std::nullopt);
  // Outside working hours nothing is measured, however quick the answer.
  Instant late = localTime(21, 30);
  EXPECT_EQ(inHoursDelay(late, 8, 21, late + seconds(5)), std::nullopt);
}

TEST(ReplyStats, Average) {
  // The mean is truncated, (100 + 201) / 2 = 150, and three INT64_MAX samples still average to
  // INT64_MAX.
  EXPECT_EQ(averageSeconds(std::vector<int64_t>{}), std::nullopt);
  EXPECT_EQ(averageSeconds(std::vector<int64_t>{100, 201}), 150);
  EXPECT_EQ(averageSeconds(std::vector<int64_t>{7}), 7);
  EXPECT_EQ(averageSeconds(std::vector<int64_t>{INT64_MAX, INT64_MAX, INT64_MAX}), INT64_MAX);
}

TEST(ReplyStats, PendingCustomerMessage) {
  Instant t = localTime(9, 0);
  std::vector<ChatMessage> msgs{
      message("shop", false, t),       message("shop", false, t),
      message("elsewhere", true, t),   message("shop", true, t),
      message("shop", false, t),       message("shop", false, t),
  };
  // The result is the last customer message in that place after its latest business reply: msgs[5]
  // follows the shop's reply at index 3, while the other place's business line never counts for
  // shop.
  EXPECT_EQ(pendingCustomerMessage(msgs, "shop"), &msgs[5]);
  EXPECT_EQ(pendingCustomerMessage(std::span(msgs).first(4), "shop"), nullptr);
  EXPECT_EQ(pendingCustomerMessage(std::span(msgs).first(2), "shop"), &msgs[1]);
  EXPECT_EQ(pendingCustomerMessage(msgs, "elsewhere"), nullptr);
  EXPECT_EQ(pendingCustomerMessage(msgs, "nobody"), nullptr);
}

TEST(ReplyStats, ReplyMark) {
  struct Case {
    std::optional<int64_t> seconds;
    WorkingHours hours;
    ReplyMark::Speed speed;
    const char* colour;
    const char* en;
    const char* kh;
  } cases[] = {
      {900, {8, 21}, ReplyMark::Speed::slow, "#B42318",
       "Slow reply · 15 min · Working hours 08–21", "ឆ្លើយយឺត · 15 នាទី · ម៉ោងធ្វើការ 08–21"},
      {180, {8, 21}, ReplyMark::Speed::fast, "#1B7F3A",
       "Fast reply · 3 min · Working hours 08–21", "ឆ្លើយរហ័ស · 3 នាទី · ម៉ោងធ្វើការ 08–21"},
      {std::nullopt, {8, 21}, ReplyMark::Speed::unknown, "#8A6A2F",
       "No reply time yet · Working hours 08–21", "មិនទាន់មានពេលឆ្លើយ · ម៉ោងធ្វើការ 08–21"},
      {301, {7, 23}, ReplyMark::Speed::slow, "#B42318",
       "Slow reply · 6 min · Working hours 07–23", "ឆ្លើយយឺត · 6 នាទី · ម៉ោងធ្វើការ 07–23"},
      {300, {8, 21}, ReplyMark::Speed::fast, "#1B7F3A",
       "Fast reply · 5 min · Working hours 08–21", "ឆ្លើយរហ័ស · 5 នាទី · ម៉ោងធ្វើការ 08–21"},
      {0, {0, 24}, ReplyMark::Speed::fast, "#1B7F3A",
       "Fast reply · 0 min · Working hours 00–24", "ឆ្លើយរហ័ស · 0 នាទី · ម៉ោងធ្វើការ 00–24"},
  };
  // A reply of at most 300 s is fast and 301 s already slow; minutes are rounded up, so 301 s
  // shows 6 and 0 s shows 0, and hours print as two digits. The "km" language code selects the
  // Khmer text.
  for (const auto& c : cases) {
    ReplyMark en = replyMark(c.seconds, c.hours, "en");
    EXPECT_EQ(en.speed, c.speed) << c.en;
    EXPECT_EQ(en.dotColour, c.colour) << c.en;
    EXPECT_EQ(en.text, c.en);
    EXPECT_EQ(replyMark(c.seconds, c.hours, "km").text, c.kh);
  }
}

}  // namespace
}  // namespace vora
