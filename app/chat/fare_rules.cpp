/*
 * Reads and writes the chat's price lines and applies bargaining steps to fare asks.
 * PriceLine::parse checks three space-separated words, reading the amount through decimalShape and
 * readAmount. encode writes it back with two decimals. FareAsk's bid, allow and end each return a
 * changed copy and never modify the original. priceStep compares a received line with the stored
 * ask's pending bid, treating prices within kFareTolerance as equal.
 */
#include "app/chat/fare_rules.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "app/core/text.h"

namespace vora {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Optional sign, digits, optional "." and digits, optional exponent; nothing else.
bool decimalShape(std::string_view s) {
  size_t i = 0;
  auto digits = [&] {
    size_t start = i;
    while (i < s.size() && isDigit(s[i])) ++i;
    return i > start;
  };
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  if (!digits()) return false;
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == s.size();
}

std::optional<double> readAmount(std::string_view s) {
  if (!decimalShape(s)) return std::nullopt;
  std::string_view body = s;
  bool negative = false;
  if (body.front() == '+' || body.front() == '-') {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  double value = 0;
  auto r = std::from_chars(body.data(), body.data() + body.size(), value);
  // Rejects out-of-range magnitudes such as "1e999", which from_chars reports as an error.
  if (r.ec != std::errc() || r.ptr != body.data() + body.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  // Negative amounts are refused; only a negative zero gets through.
  if (negative && value != 0) return std::nullopt;
  return value;  // "-0" reads as 0
}

// Consecutive spaces give empty parts, so "ask  7 driver" has four parts and parse refuses it.
std::vector<std::string_view> splitAtSpaces(std::string_view s) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t sp = s.find(' ', start);
    parts.push_back(s.substr(start, sp == std::string_view::npos ? sp : sp - start));
    if (sp == std::string_view::npos) return parts;
    start = sp + 1;
  }
}

bool near(double a, double b) { return std::fabs(a - b) < kFareTolerance; }

}  // namespace

std::optional<PriceLine> PriceLine::parse(std::string_view text) {
  const std::string trimmed = text::trim(text);
  const std::vector<std::string_view> parts = splitAtSpaces(trimmed);
  if (parts.size() != 3) return std::nullopt;
  if (parts[0] != "ask" && parts[0] != "allow" && parts[0] != "end") return std::nullopt;
  std::optional<double> usd = readAmount(parts[1]);
  if (!usd) return std::nullopt;
  if (parts[2] != "driver" && parts[2] != "customer") return std::nullopt;
  // A zero amount is allowed only with "end".
  if (parts[0] != "end" && !(*usd > 0)) return std::nullopt;
  return PriceLine{std::string(parts[0]), *usd, fareSideOf(parts[2])};
}

std::string PriceLine::encode() const {
  // Large enough for the fixed form of any finite double with two decimals, about 312 characters
  // at most.
  char amount[400];
  auto r = std::to_chars(amount, amount + sizeof amount, usd, std::chars_format::fixed, 2);
  return op + " " + std::string(amount, r.ptr) + " " + std::string(nameOf(side));
}

FareAsk FareAsk::bid(FareSide side, double usd) const {
  // A new bid becomes the pending one and reopens an ended bargain; earlier bids stay in the list.
  FareAsk next = *this;
  next.bids.push_back(FareBid{usd, side});
  next.pending = next.bids.back();
  next.ended = false;
  return next;
}

FareAsk FareAsk::allow() const {
  // With nothing pending, allow changes nothing.
  if (!pending) return *this;
  FareAsk next = *this;
  next.agreedUsd = pending->usd;
  next.pending.reset();
  return next;
}

FareAsk FareAsk::end() const {
  FareAsk next = *this;
  next.pending.reset();
  next.ended = true;
  return next;
}

FareStep priceStep(const TalkLine& line, std::string_view ownWho, std::string_view ownName,
                   const std::optional<FareAsk>& stored) {
  if (line.kind != "price") return {};
  // A line without `who` is matched to the user by shown name instead.
  if (line.who.empty() ? line.name == ownName : line.who == ownWho) return {};
  std::optional<PriceLine> price = PriceLine::parse(line.text);
  if (!price) return {};
  // A pending offer counts only while the bargain is open.
  const std::optional<FareBid> pending =
      stored && !stored->ended ? stored->pending : std::nullopt;
  if (price->op == "ask") {
    // A repeat of the pending side and price within the tolerance is ignored.
    if (pending && pending->side == price->side && near(pending->usd, price->usd)) return {};
    return FareStep{FareStep::Kind::propose, price->side, price->usd};
  }
  if (price->op == "allow") {
    // An allow is matched on price only, not on side.
    if (pending && near(pending->usd, price->usd)) return FareStep{FareStep::Kind::allow, {}, 0};
    return {};
  }
  // Here the op is "end", the only op parse leaves. It counts only while a stored bargain is still
  // open.
  if (stored && !stored->ended) return FareStep{FareStep::Kind::end, {}, 0};
  return {};
}

std::string fareLabel(std::string_view languageCode, const std::optional<FareAsk>& ask) {
  const bool agreed = ask && ask->agreedUsd.has_value();
  if (languageCode == "km") return agreed ? "តម្លៃព្រមព្រៀង" : "តម្លៃកម្មវិធី";
  return agreed ? "Agreed price" : "App price";
}

}  // namespace vora
