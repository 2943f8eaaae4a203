// Tolerant readers for stored and received JSON. None of these throw.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vora {

using Json = nlohmann::ordered_json;

// A point in time with microsecond precision, always UTC inside.
using Instant = std::chrono::sys_time<std::chrono::microseconds>;

Instant nowInstant();

namespace jr {

// The value under `key`, or nullptr when `obj` is not an object or has no such key.
const Json* at(const Json& obj, std::string_view key);

// The value under `key`, or a JSON null when `obj` is not an object or has no such key.
const Json& get(const Json& obj, std::string_view key);

// Text form: a text stays itself, a number its decimal text (whole numbers plain, reals in
// shortest round-trip form with ".0" when whole-valued), booleans "true"/"false", absent or
// null the text "null"; lists and objects their compact JSON text.
std::string textForm(const Json* v);
std::string textForm(const Json& obj, std::string_view key);

// Text or default: absent or null gives `fallback`, anything else its text form.
std::string textOr(const Json& obj, std::string_view key, std::string_view fallback);

// Flag: true only for the JSON boolean true.
bool flag(const Json& obj, std::string_view key);

// Number: any JSON number as a real; otherwise `fallback`.
double real(const Json& obj, std::string_view key, double fallback);
std::optional<double> realOpt(const Json& obj, std::string_view key);

// Whole number: any JSON number truncated toward zero (clamped to the int64 range); otherwise
// `fallback`.
int64_t whole(const Json& obj, std::string_view key, int64_t fallback);
std::optional<int64_t> wholeOpt(const Json& obj, std::string_view key);

// Only a JSON integer (not a real such as 3.0) is taken.
std::optional<int64_t> strictWhole(const Json& obj, std::string_view key);

bool isNumber(const Json* v);
bool isAbsentOrNull(const Json* v);

// Truncates a finite real toward zero into the int64 range; NaN gives 0.
int64_t truncateToWhole(double x);

// ISO-8601 date-time: "YYYY-MM-DD", optionally "T" or " " and "HH:MM[:SS[.fraction]]", optionally
// "Z" or "+HH[:MM]"/"-HH[:MM]". Without an offset the time is local time.
[[nodiscard]] std::optional<Instant> parseDateTime(std::string_view text);

// UTC in ISO-8601 extended form with milliseconds, microseconds when not zero, and "Z".
std::string formatDateTime(Instant t);

// Standard Base64 with padding.
[[nodiscard]] std::optional<std::vector<uint8_t>> base64Decode(std::string_view text);
std::string base64Encode(const std::vector<uint8_t>& bytes);

// Parses JSON text without throwing; nullopt on any error (including too deep nesting).
[[nodiscard]] std::optional<Json> parse(std::string_view text);

}  // namespace jr
}  // namespace vora
