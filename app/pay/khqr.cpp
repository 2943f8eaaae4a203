#include "app/pay/khqr.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "app/core/json_read.h"

namespace vora {
namespace {

constexpr size_t kMaxValueChars = 99;

// Length in bytes of the character starting at text[i]. A byte that does not start a well-formed
// UTF-8 sequence counts as one character of its own, so hostile text is measured consistently.
size_t charBytes(std::string_view text, size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  size_t n = 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
  }
  if (i + n > text.size()) return 1;
  for (size_t k = 1; k < n; ++k) {
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 1;
  }
  return n;
}

// The first `n` characters of `text` (never a partial UTF-8 sequence), and how many there are.
std::string_view capChars(std::string_view text, size_t n, size_t* count = nullptr) {
  size_t bytes = 0;
  size_t chars = 0;
  while (bytes < text.size() && chars < n) {
    bytes += charBytes(text, bytes);
    ++chars;
  }
  if (count) *count = chars;
  return text.substr(0, bytes);
}

// Printable ASCII only (space to tilde), then spaces trimmed at both ends.
std::string asciiOnly(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    if (ch >= 0x20 && ch <= 0x7E) out.push_back(ch);
  }
  const size_t first = out.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const size_t last = out.find_last_not_of(' ');
  return out.substr(first, last - first + 1);
}

// The amount rounded to whole cents (halves away from zero) with exactly two decimals.
// Works on the rounded real itself, so any finite amount is written without integer overflow.
std::string amountText(double usd) {
  const double cents = std::isfinite(usd * 100) ? std::round(usd * 100) : 0.0;
  char buf[400];
  const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(cents), std::chars_format::fixed, 0);
  std::string digits(buf, res.ptr);
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  std::string out = cents < 0 ? "-" : "";
  out += digits.substr(0, digits.size() - 2);
  out += '.';
  out += digits.substr(digits.size() - 2);
  return out;
}

// Two decimals of the real as it stands (the plain payloads do no separate rounding step): the
// exact binary value rounded to cents, an exact half cent going away from zero.
std::string twoDecimals(double usd) {
  const double eighths = usd * 8;  // exact: a half cent is an odd number of eighths
  if (std::fabs(eighths) < 0x1p49 && std::fabs(std::fmod(eighths, 2)) == 1) return amountText(usd);
  char buf[400];
  const auto res = std::to_chars(buf, buf + sizeof buf, usd, std::chars_format::fixed, 2);
  return std::string(buf, res.ptr);
}

// CRC-16/CCITT-FALSE (polynomial 0x1021, no reflection) of every byte value, MSB first.
constexpr std::array<uint16_t, 256> kCrcTable = [] {
  std::array<uint16_t, 256> table{};
  for (int byte = 0; byte < 256; ++byte) {
    uint16_t crc = static_cast<uint16_t>(byte << 8);
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    table[byte] = crc;
  }
  return table;
}();

int64_t nowMs() {
  return std::chrono::floor<std::chrono::milliseconds>(nowInstant()).time_since_epoch().count();
}

}  // namespace

std::string Khqr::tlv(std::string_view id, std::string_view value) {
  size_t chars = 0;
  const std::string_view capped = capChars(value, kMaxValueChars, &chars);
  std::string out;
  out.reserve(id.size() + 2 + capped.size());
  out += id;
  out += static_cast<char>('0' + chars / 10);
  out += static_cast<char>('0' + chars % 10);
  out += capped;
  return out;
}

std::string Khqr::crc16(std::string_view text) {
  uint16_t crc = 0xFFFF;
  for (char ch : text) {
    const auto index = static_cast<uint8_t>((crc >> 8) ^ static_cast<unsigned char>(ch));
    crc = static_cast<uint16_t>((crc << 8) ^ kCrcTable[index]);
  }
  char buf[5];
  std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(crc));
  return buf;
}

std::string Khqr::generate(const KhqrMerchant& merchant, std::string_view billNumber,
                           std::string_view city, std::string_view purpose,
                           std::string_view storeLabel, double amountUsd) {
  return generate(merchant, billNumber, city, purpose, storeLabel, amountUsd, nowMs());
}

std::string Khqr::generate(const KhqrMerchant& merchant, std::string_view billNumber,
                           std::string_view city, std::string_view purpose,
                           std::string_view storeLabel, double amountUsd, int64_t createdMs) {
  std::string account = tlv("00", merchant.accountId);
  if (!merchant.bankName.empty()) account += tlv("02", merchant.bankName);

  std::string extra;
  if (!billNumber.empty()) extra += tlv("01", capChars(billNumber, 25));
  const std::string label = asciiOnly(storeLabel);
  if (!label.empty()) extra += tlv("03", capChars(label, 25));
  const std::string note = asciiOnly(purpose);
  if (!note.empty()) extra += tlv("08", capChars(note, 25));

  const std::string times =
      tlv("00", std::to_string(createdMs)) + tlv("01", std::to_string(createdMs + kValidMs));

  std::string out;
  out.reserve(256);
  out += tlv("00", "01");
  out += tlv("01", "12");
  out += tlv("29", account);
  out += tlv("52", "5812");
  out += tlv("53", "840");
  out += tlv("54", amountText(amountUsd));
  out += tlv("58", "KH");
  out += tlv("59", "VORA");
  out += tlv("60", capChars(city, 15));
  if (!extra.empty()) out += tlv("62", extra);
  out += tlv("99", times);
  out += "6304";
  out += crc16(out);
  return out;
}

PayPayload QrFactory::build(std::string_view city, std::string_view note, std::string_view orderId,
                            const QrRail& rail, std::string_view storeLabel, double amountUsd,
                            std::optional<int64_t> createdMs) {
  // Not greater than 0 also catches NaN; an amount whose cents are not finite is no amount either.
  if (!(amountUsd > 0) || !std::isfinite(amountUsd * 100)) throw QrException("invalid_amount");
  switch (rail.kind) {
    case RailKind::stripe:
      throw QrException("stripe_unconfigured");
    case RailKind::khqr:
      if (rail.merchant.accountId.empty()) throw QrException("failed");
      return {createdMs ? Khqr::generate(rail.merchant, orderId, city, note, storeLabel, amountUsd,
                                         *createdMs)
                        : Khqr::generate(rail.merchant, orderId, city, note, storeLabel, amountUsd)};
    case RailKind::generic:
      return {"VORA|KH|" + std::string(orderId) + "|USD" + twoDecimals(amountUsd) + "|" +
              std::string(note)};
    case RailKind::cash:
      return {"CASH|KH|" + std::string(orderId) + "|USD" + twoDecimals(amountUsd)};
  }
  throw QrException("failed");
}

}  // namespace vora
