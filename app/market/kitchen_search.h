// Finding kitchens by what the user types, and the letter on a kitchen's badge.
#pragma once

#include <string>
#include <string_view>

#include "app/market/catalog.h"

namespace vora {

// The UTF-8 text in lower case. Latin, Greek and Cyrillic capitals become small letters; scripts
// without case (Khmer) and bytes that are not UTF-8 stay as they are.
std::string lowerText(std::string_view utf8);

// What the user typed, as the search compares it: trimmed and in lower case.
std::string searchText(std::string_view typed);

// The lower-cased text a search looks in: the kitchen's Khmer and English names, then the Khmer
// and English name of every dish, separated by spaces.
std::string kitchenSearchText(const Kitchen& kitchen);

// Whether a kitchen whose kitchenSearchText is `text` matches `search`; an empty search matches all.
bool searchTextMatches(std::string_view text, std::string_view search);

// Whether the kitchen matches a search text made by searchText(); an empty one matches all.
bool kitchenMatches(const Kitchen& kitchen, std::string_view search);

// The first character (code point) of the name; "?" for an empty name.
std::string initial(std::string_view name);

}  // namespace vora
