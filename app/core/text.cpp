/*
 * UTF-8 text helpers that walk strings one code point at a time through decode, which never fails:
 * a malformed byte counts as one U+FFFD character one byte long. Lengths and prefixes are measured
 * in UTF-16 units, so a character above U+FFFF counts twice. trim and collapseSpaces share a fixed
 * list of Unicode spaces. validUtf8 is the strict check, and hex and decimal handle byte and
 * number text.
 */
#include "app/core/text.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace vora::text {
namespace {

// Length in bytes of the UTF-8 sequence starting with `lead`, or 1 for an invalid lead byte.
size_t sequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

// Decodes one code point at `i`; returns its byte length and sets `cp` (U+FFFD when invalid).
size_t decode(std::string_view s, size_t i, uint32_t& cp) {
  auto lead = static_cast<unsigned char>(s[i]);
  size_t n = sequenceLength(lead);
  // A sequence cut off by the end of the string takes one byte and gives U+FFFD.
  if (n == 1 || i + n > s.size()) {
    cp = lead < 0x80 ? lead : 0xFFFD;
    return 1;
  }
  // The mask keeps the payload bits of the lead byte: 0x1F for 2 bytes, 0x0F for 3 and 0x07 for 4.
  cp = lead & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) {
      cp = 0xFFFD;
      // Only the lead byte is consumed, so the bytes that follow are decoded afresh on the next
      // step.
      return 1;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  return n;
}

bool isSpace(uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000 || cp == 0xFEFF;
}

}  // namespace

size_t utf16Length(std::string_view s) {
  size_t units = 0;
  for (size_t i = 0; i < s.size();) {
    uint32_t cp = 0;
    i += decode(s, i, cp);
    // "é😀" gives 1 + 2 = 3 units.
    units += cp >= 0x10000 ? 2 : 1;
  }
  return units;
}

std::string utf16Prefix(std::string_view s, size_t units) {
  size_t used = 0, i = 0;
  while (i < s.size()) {
    uint32_t cp = 0;
    size_t n = decode(s, i, cp);
    size_t w = cp >= 0x10000 ? 2 : 1;
    // A surrogate pair is never split: with 2 units and "a😀", 'a' fits but the emoji would make 3,
    // so the result is "a".
    if (used + w > units) break;
    used += w;
    i += n;
  }
  return std::string(s.substr(0, i));
}

std::string trim(std::string_view s) {
  size_t begin = 0;
  while (begin < s.size()) {
    uint32_t cp = 0;
    size_t n = decode(s, begin, cp);
    if (!isSpace(cp)) break;
    begin += n;
  }
  size_t end = begin;
  for (size_t i = begin; i < s.size();) {
    uint32_t cp = 0;
    size_t n = decode(s, i, cp);
    i += n;
    // end moves only past non-space characters, so trailing spaces are dropped; an all-space text
    // gives "".
    if (!isSpace(cp)) end = i;
  }
  return std::string(s.substr(begin, end - begin));
}

std::string collapseSpaces(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  bool gap = false;
  for (size_t i = 0; i < s.size();) {
    uint32_t cp = 0;
    size_t n = decode(s, i, cp);
    if (isSpace(cp)) {
      // gap is set only after some text, so leading spaces are dropped and trailing ones never
      // written; "  a \t b " gives "a b".
      gap = !out.empty();
    } else {
      if (gap) out.push_back(' ');
      gap = false;
      out.append(s.substr(i, n));
    }
    i += n;
  }
  return out;
}

std::string lineBreaksToSpaces(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    // Working byte by byte is sound, because the bytes of '\r' and '\n' never occur inside
    // multibyte UTF-8 sequences.
    if (c == '\r' || c == '\n') c = ' ';
  }
  return out;
}

bool validUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    auto lead = static_cast<unsigned char>(s[i]);
    size_t n = sequenceLength(lead);
    if (n == 1) {
      if (lead >= 0x80) return false;
      ++i;
      continue;
    }
    if (i + n > s.size()) return false;
    uint32_t cp = lead & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
      auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    // The minimum for each length rejects overlong forms: C0 80 decodes to 0, which is below 0x80.
    static constexpr uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n;
  }
  return true;
}

std::string hex(const unsigned char* data, size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    // The high nibble comes first: 0xAB gives "ab".
    out.push_back(kDigits[data[i] >> 4]);
    out.push_back(kDigits[data[i] & 0x0F]);
  }
  return out;
}

std::optional<double> decimal(std::string_view text) {
  // std::from_chars does not accept a leading '+', so one is stripped; "+-1", "++1" and a lone "+"
  // are left to fail.
  if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+') {
    text.remove_prefix(1);
  }
  double value = 0;
  const auto res = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be consumed and the value must be finite: "1.5x" and "inf" fail, and so
  // does "1e999", which is out of range.
  if (res.ec != std::errc() || res.ptr != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

}  // namespace vora::text
