/*
 * Reads values out of parsed JSON without throwing: every keyed reader goes through at(), so a
 * non-object and a missing key both count as absence, and numbers are widened or truncated into
 * int64 with clamping. ISO-8601 date-times are parsed with an optional offset or the local zone
 * and written back in UTC, Base64 goes through libsodium's original variant, and text is parsed
 * only after a prescan bounds its nesting. nowInstant, parseDateTime and formatDateTime all keep
 * microsecond precision.
 */
#include "app/core/json_read.h"

#include <cmath>
#include <ctime>
#include <limits>

#include <sodium.h>

namespace vora {

Instant nowInstant() {
  return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

namespace jr {

const Json* at(const Json& obj, std::string_view key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

const Json& get(const Json& obj, std::string_view key) {
  // The static null lets get() hand back a reference even for a missing key.
  static const Json null;
  const Json* v = at(obj, key);
  return v ? *v : null;
}

bool isNumber(const Json* v) { return v && v->is_number(); }
bool isAbsentOrNull(const Json* v) { return !v || v->is_null(); }

std::string textForm(const Json* v) {
  if (isAbsentOrNull(v)) return "null";
  if (v->is_string()) return v->get_ref<const std::string&>();
  if (v->is_boolean()) return v->get<bool>() ? "true" : "false";
  // nlohmann writes integers plainly and reals in shortest round-trip form ("3.0" for 3.0).
  return v->dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string textForm(const Json& obj, std::string_view key) { return textForm(at(obj, key)); }

std::string textOr(const Json& obj, std::string_view key, std::string_view fallback) {
  const Json* v = at(obj, key);
  // Only absence or a JSON null gives the fallback; the text "null" stays itself.
  return isAbsentOrNull(v) ? std::string(fallback) : textForm(v);
}

bool flag(const Json& obj, std::string_view key) {
  const Json* v = at(obj, key);
  // The number 1 and the text "true" both read as false.
  return v && v->is_boolean() && v->get<bool>();
}

std::optional<double> realOpt(const Json& obj, std::string_view key) {
  const Json* v = at(obj, key);
  if (!isNumber(v)) return std::nullopt;
  return v->get<double>();
}

double real(const Json& obj, std::string_view key, double fallback) {
  return realOpt(obj, key).value_or(fallback);
}

int64_t truncateToWhole(double x) {
  if (std::isnan(x)) return 0;
  // This double is 2^63, one past int64 max, so it and anything larger, infinity included, clamp
  // to the limit.
  if (x >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
  if (x <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(std::trunc(x));
}

std::optional<int64_t> wholeOpt(const Json& obj, std::string_view key) {
  const Json* v = at(obj, key);
  if (!isNumber(v)) return std::nullopt;
  if (v->is_number_integer()) {
    // Unsigned values above int64 max clamp to it instead of wrapping.
    if (v->is_number_unsigned()) {
      auto u = v->get<uint64_t>();
      return u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
                 ? std::numeric_limits<int64_t>::max()
                 : static_cast<int64_t>(u);
    }
    return v->get<int64_t>();
  }
  // Reals truncate toward zero: 3.9 gives 3 and -3.9 gives -3.
  return truncateToWhole(v->get<double>());
}

int64_t whole(const Json& obj, std::string_view key, int64_t fallback) {
  return wholeOpt(obj, key).value_or(fallback);
}

std::optional<int64_t> strictWhole(const Json& obj, std::string_view key) {
  const Json* v = at(obj, key);
  // A real such as 3.0 is refused here, though wholeOpt would take it.
  if (!v || !v->is_number_integer()) return std::nullopt;
  return wholeOpt(obj, key);
}

namespace {

// Takes exactly n ASCII digits at pos; on failure `out` is left untouched.
bool digits(std::string_view s, size_t pos, size_t n, int& out) {
  if (pos + n > s.size()) return false;
  int v = 0;
  for (size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  out = v;
  return true;
}

}  // namespace

std::optional<Instant> parseDateTime(std::string_view s) {
  using namespace std::chrono;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  int64_t micros = 0;
  size_t p = 0;
  if (!digits(s, 0, 4, year)) return std::nullopt;
  p = 4;
  // The character after the year picks the extended form with dashes or the basic form "YYYYMMDD".
  bool dashed = p < s.size() && s[p] == '-';
  if (dashed) ++p;
  if (!digits(s, p, 2, month)) return std::nullopt;
  p += 2;
  // Once a dash follows the year, the day must follow a dash too, so mixed forms are refused.
  if (dashed) {
    if (p >= s.size() || s[p] != '-') return std::nullopt;
    ++p;
  }
  if (!digits(s, p, 2, day)) return std::nullopt;
  p += 2;
  bool hasOffset = false;
  int offsetMinutes = 0;
  if (p < s.size() && (s[p] == 'T' || s[p] == 't' || s[p] == ' ')) {
    ++p;
    if (!digits(s, p, 2, hour)) return std::nullopt;
    p += 2;
    bool colon = p < s.size() && s[p] == ':';
    if (colon) ++p;
    if (!digits(s, p, 2, minute)) return std::nullopt;
    p += 2;
    // Seconds are optional: the colon form needs ':' before them, the basic form just a further
    // digit.
    if (p < s.size() && (colon ? s[p] == ':' : (s[p] >= '0' && s[p] <= '9'))) {
      if (colon) ++p;
      if (!digits(s, p, 2, second)) return std::nullopt;
      p += 2;
      if (p < s.size() && (s[p] == '.' || s[p] == ',')) {
        ++p;
        size_t start = p;
        // The first fraction digit weighs 100000 microseconds, so ".25" gives 250000; digits past
        // the sixth are read but add nothing.
        int64_t scale = 100000;
        while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
          if (scale > 0) micros += (s[p] - '0') * scale;
          scale /= 10;
          ++p;
        }
        // A point or comma with no digits after it is refused.
        if (p == start) return std::nullopt;
      }
    }
  }
  if (p < s.size()) {
    if (s[p] == 'Z' || s[p] == 'z') {
      hasOffset = true;
      ++p;
    } else if (s[p] == '+' || s[p] == '-') {
      int sign = s[p] == '-' ? -1 : 1;
      ++p;
      int oh = 0, om = 0;
      if (!digits(s, p, 2, oh)) return std::nullopt;
      p += 2;
      if (p < s.size() && s[p] == ':') ++p;
      // Offset minutes are optional, but anything after the hours must be two digits: "+05" gives
      // 300 minutes.
      if (p < s.size()) {
        if (!digits(s, p, 2, om)) return std::nullopt;
        p += 2;
      }
      hasOffset = true;
      offsetMinutes = sign * (oh * 60 + om);
    }
  }
  // Any character left over refuses the whole text.
  if (p != s.size()) return std::nullopt;
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 24 || minute > 59 || second > 59)
    return std::nullopt;
  // Hour 24 is taken only as exactly 24:00:00, which adds a full day to midnight.
  if (hour == 24 && (minute != 0 || second != 0 || micros != 0)) return std::nullopt;
  year_month_day ymd{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                     std::chrono::day(static_cast<unsigned>(day))};
  // Rejects days past the month's end, such as the 31st of a 30-day month or the 29th of February
  // in a common year.
  if (!ymd.ok()) return std::nullopt;
  auto base = sys_days(ymd) + hours(hour) + minutes(minute) + seconds(second) + microseconds(micros);
  // The offset is taken off: 12:00 at "+02:00" is 10:00 UTC.
  if (hasOffset) return Instant(base.time_since_epoch() - minutes(offsetMinutes));
  // Local wall-clock time: let the C library apply the zone's offset.
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  std::time_t t = std::mktime(&tm);
  // mktime's -1 is also the true result for the second before the epoch, so that day is exempt;
  // any other failure reads the time as UTC.
  if (t == static_cast<std::time_t>(-1) && !(year == 1969 && month == 12 && day == 31)) {
    return Instant(base.time_since_epoch());
  }
  // The tm carries whole seconds only, so the fraction is added back here.
  return Instant(seconds(t) + microseconds(micros));
}

std::string formatDateTime(Instant t) {
  using namespace std::chrono;
  // Flooring to whole days keeps the time of day non-negative even before 1970.
  auto days = floor<std::chrono::days>(t);
  year_month_day ymd{days};
  auto rest = t - days;
  auto h = duration_cast<hours>(rest);
  rest -= h;
  auto m = duration_cast<minutes>(rest);
  rest -= m;
  auto sec = duration_cast<seconds>(rest);
  rest -= sec;
  int64_t us = rest.count();
  char buf[64];
  int y = static_cast<int>(ymd.year());
  // A time of 12.500000 s writes ".500", one of 12.500001 s writes ".500001".
  if (us % 1000 == 0) {
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", y,
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(h.count()), static_cast<int>(m.count()),
                  static_cast<int>(sec.count()), static_cast<int>(us / 1000));
  } else {
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%06dZ", y,
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(h.count()), static_cast<int>(m.count()),
                  static_cast<int>(sec.count()), static_cast<int>(us));
  }
  return buf;
}

std::optional<std::vector<uint8_t>> base64Decode(std::string_view text) {
  // Padding is required, so the length must be a multiple of 4.
  if (text.size() % 4 != 0) return std::nullopt;
  std::vector<uint8_t> out(text.size() / 4 * 3 + 3);
  size_t len = 0;
  const char* end = nullptr;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(len);
  return out;
}

std::string base64Encode(const std::vector<uint8_t>& bytes) {
  // The encoded length counts libsodium's terminating NUL.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // drop the terminating NUL
  return out;
}

std::optional<Json> parse(std::string_view text) {
  // Bound nesting so hostile input cannot exhaust the stack in the recursive parser.
  int depth = 0, maxDepth = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      maxDepth = std::max(maxDepth, ++depth);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  if (maxDepth > 256) return std::nullopt;
  // With exceptions off, a parse error gives a discarded value instead of throwing.
  Json j = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) return std::nullopt;
  return j;
}

}  // namespace jr
}  // namespace vora
