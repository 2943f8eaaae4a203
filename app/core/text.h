// UTF-8 text helpers that count and cut in UTF-16 code units, as the stored formats do.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vora::text {

// Number of UTF-16 code units the UTF-8 text takes (invalid bytes count one unit each).
size_t utf16Length(std::string_view utf8);

// The longest prefix of at most `units` UTF-16 code units. A cut that would fall between the
// two halves of a surrogate pair ends before the pair, so the result is always valid UTF-8.
std::string utf16Prefix(std::string_view utf8, size_t units);

// Removes white space at both ends (ASCII white space and the Unicode space characters).
std::string trim(std::string_view utf8);

// Every run of white space (line breaks included) becomes one space; both ends are trimmed.
std::string collapseSpaces(std::string_view utf8);

// Every "\r" and every "\n" becomes one space.
std::string lineBreaksToSpaces(std::string_view utf8);

// A decimal number with "." as its point ("4.50", "+2", "1e3"), the whole text and nothing
// else; finite only.
std::optional<double> decimal(std::string_view text);

// True when the text is well-formed UTF-8.
bool validUtf8(std::string_view bytes);

// Lower-case hexadecimal of the bytes.
std::string hex(const unsigned char* data, size_t size);

}  // namespace vora::text
