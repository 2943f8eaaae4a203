// Tip rules shared by the tip chooser and checkout.
#pragma once

#include <array>
#include <string_view>

namespace vora {

// The chooser's amounts in US dollars, in the order shown ("No tip" first).
inline constexpr std::array<double, 5> kTipChoicesUsd{0, 0.5, 1, 2, 5};

// A chip shows as chosen when the tip is within a tenth of a cent of its amount.
bool isChosenTip(double tipUsd, double choiceUsd);

// The "Other amount" text in dollars: digits with at most one point and at least one digit
// ("2.5", ".5", "3."); any other text reads as 0.
double tipFromText(std::string_view text);

}  // namespace vora
