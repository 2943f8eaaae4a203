// Fare bargaining carried in chat: price lines ("ask 7.50 driver"), the steps of a fare ask,
// and what a received price line does to the stored ask.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/chat/talk_chain.h"
#include "app/core/records.h"

namespace vora {

// Two offers closer than this are the same price (less than one cent).
inline constexpr double kFareTolerance = 0.009;

struct PriceLine {
  std::string op;    // "ask", "allow" or "end"
  double usd = 0;    // not negative; above 0 unless the op is "end"
  FareSide side = FareSide::customer;

  // Exactly three words separated by single spaces (after trimming); nothing on any fault.
  static std::optional<PriceLine> parse(std::string_view text);
  // op + " " + usd with two decimals + " " + side.
  std::string encode() const;

  bool operator==(const PriceLine&) const = default;
};

// What a received price line asks of the stored fare ask.
struct FareStep {
  enum class Kind { none, propose, allow, end };
  Kind kind = Kind::none;
  FareSide side = FareSide::customer;  // propose: the offering side
  double usd = 0;    // propose: the offer

  bool operator==(const FareStep&) const = default;
};

// The step for a talk line that was just stored in a chat with a fare key. Only "price" lines
// move the bargain; the user's own lines are skipped (by `who` when the line has one, else by
// the shown name against `ownName`, the session's display name or ""). A repeated ask of the
// pending side and price, or an allow of another price than the pending one, does nothing.
FareStep priceStep(const TalkLine& line, std::string_view ownWho, std::string_view ownName,
                   const std::optional<FareAsk>& stored);

// "Agreed price" when the ask has an agreed price, else "App price" (Khmer for "km").
std::string fareLabel(std::string_view languageCode, const std::optional<FareAsk>& ask);

// The user's own side in a bargain.
inline FareSide ownFareSide(bool driving) { return driving ? FareSide::driver : FareSide::customer; }

}  // namespace vora
