/*
 * Lower-cases UTF-8 text by decoding each code point, mapping it through a small case table, and
 * re-encoding only the letters that change. Unchanged code points keep their original bytes, and
 * malformed bytes pass through one at a time. Searches are plain substring finds of lowered typed
 * text in lowered kitchen text.
 */
#include "app/market/kitchen_search.h"

#include "app/core/text.h"

namespace vora {

namespace {

// Length of the UTF-8 sequence starting at `s[i]` and its code point; 0 when malformed.
size_t decode(std::string_view s, size_t i, char32_t& cp) {
  // The lead byte gives the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3, 11110xxx is 4. A
  // continuation byte or a byte of 0xF8 or above gives 0.
  auto b = static_cast<unsigned char>(s[i]);
  size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  // A sequence cut off by the end of the text counts as malformed.
  if (len == 0 || i + len > s.size()) return 0;
  cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (size_t k = 1; k < len; ++k) {
    auto c = static_cast<unsigned char>(s[i + k]);
    // Every following byte must have the form 10xxxxxx. For "É" (C3 89): (0x03 << 6) | 0x09 =
    // 0xC9.
    if ((c >> 6) != 0x2) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  return len;
}

// Picks the shortest form for the code point's range: 1 byte below 0x80, 2 below 0x800, 3 below
// 0x10000, else 4.
void encode(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

char32_t lower(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  // Below 0xC0 there are no capitals apart from ASCII, only symbols and controls.
  if (c < 0xC0) return c;
  // Latin-1: À to Þ, except the multiplication sign.
  if (c <= 0xDE) return c == 0xD7 ? c : c + 32;
  // Latin Extended-A: capitals and small letters alternate, the capital first.
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c | 1;
  // In these ranges the capitals are odd: 0x139 (Ĺ) becomes 0x13A.
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c + 1 : c;
  // Ÿ lies outside Latin-1's capital run, so it maps on its own to ÿ (0xFF).
  if (c == 0x178) return 0xFF;
  // Greek.
  if (c == 0x386) return 0x3AC;
  // For example, 0x388 (Έ) + 37 gives 0x3AD (έ).
  if (c >= 0x388 && c <= 0x38A) return c + 37;
  if (c == 0x38C) return 0x3CC;
  if (c == 0x38E || c == 0x38F) return c + 63;
  // 0x3A2 is skipped because no capital sits at that point.
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
  // Cyrillic.
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  return c;
}

}  // namespace

std::string lowerText(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    char32_t cp = 0;
    size_t len = decode(utf8, i, cp);
    if (len == 0) {
      // A bad byte is copied alone and the scan moves on by one byte, so the valid text after it
      // still decodes.
      out += utf8[i++];
      continue;
    }
    // İ becomes two code points, so the output can be longer than the input; the reserve above is
    // only a hint.
    if (cp == 0x130) {
      out += "i\xCC\x87";  // İ is i with a combining dot above
    } else if (char32_t l = lower(cp); l == cp) {
      out.append(utf8.substr(i, len));
    } else {
      encode(l, out);
    }
    i += len;
  }
  return out;
}

std::string searchText(std::string_view typed) { return lowerText(text::trim(typed)); }

std::string kitchenSearchText(const Kitchen& kitchen) {
  std::string all;
  // Kitchen names come first, then each dish's names, so a search for "amok" finds angkor_khmer.
  all.append(kitchen.nameKm).append(" ").append(kitchen.nameEn).append(" ");
  bool first = true;
  for (const Dish& dish : kitchen.dishes) {
    if (!first) all += ' ';
    first = false;
    all.append(dish.nameKm).append(" ").append(dish.nameEn);
  }
  return lowerText(all);
}

bool searchTextMatches(std::string_view text, std::string_view search) {
  // A plain byte substring test. It ignores case only when both sides were lowered by lowerText or
  // searchText.
  return search.empty() || text.find(search) != std::string_view::npos;
}

bool kitchenMatches(const Kitchen& kitchen, std::string_view search) {
  // Rebuilds and lowers the kitchen's text on every call; KitchenList avoids this by keeping the
  // texts per load.
  return search.empty() || searchTextMatches(kitchenSearchText(kitchen), search);
}

std::string initial(std::string_view name) {
  if (name.empty()) return "?";
  char32_t cp = 0;
  size_t len = decode(name, 0, cp);
  // A Khmer name starts with a 3-byte sequence and yields those 3 bytes. A malformed first byte
  // yields just that byte.
  return std::string(name.substr(0, len == 0 ? 1 : len));
}

}  // namespace vora
