/*
 * Compares a tip with a chooser amount by their absolute difference, and reads typed tip text by
 * first checking every character and then parsing it as fixed-point.
 */
#include "app/pay/tips.h"

#include <charconv>
#include <cmath>

namespace vora {

bool isChosenTip(double tipUsd, double choiceUsd) { return std::abs(tipUsd - choiceUsd) < 0.001; }

double tipFromText(std::string_view text) {
  int points = 0;
  bool digit = false;
  for (char c : text) {
    if (c == '.') {
      ++points;
    } else if (c >= '0' && c <= '9') {
      digit = true;
    } else {
      return 0;
    }
  }
  if (!digit || points > 1) return 0;
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value,
                                      std::chars_format::fixed);
  // A value too large for a double, or text from_chars stops short of, also reads as 0.
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

}  // namespace vora
