/*
 * Appends JSON tokens to the caller's string as they come: separate() puts a comma before every
 * value but the first in each open object or list, using a stack of "nothing written yet" flags,
 * while afterKey_ lets the value after a key follow its colon directly. Callers must pair each
 * begin with its end and give a key before each value inside an object.
 */
#include "app/core/json_write.h"

#include <charconv>

#include "app/core/text.h"

namespace vora {

void JsonWriter::separate() {
  // The value right after a key takes no comma, only the colon key() already wrote.
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!first_.empty()) {
    if (!first_.back()) out_ += ',';
    first_.back() = false;
  }
}

void JsonWriter::open(char bracket) {
  separate();
  out_ += bracket;
  first_.push_back(true);
}

void JsonWriter::close(char bracket) {
  first_.pop_back();
  out_ += bracket;
}

void JsonWriter::key(std::string_view k) {
  value(k);
  out_ += ':';
  afterKey_ = true;
}

void JsonWriter::value(std::string_view s) {
  separate();
  // Invalid UTF-8 goes through the library so its replacement characters match what dump() would
  // write.
  if (!text::validUtf8(s)) {
    // The rare broken text takes the library's own replacement path.
    out_ += Json(std::string(s)).dump(-1, ' ', false, Json::error_handler_t::replace);
    return;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  out_ += '"';
  size_t plain = 0;  // start of the run of bytes copied as they are
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    // Printable bytes stay in the current run and are copied in one append when an escape or the
    // end is reached.
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out_.append(s, plain, i - plain);
    plain = i + 1;
    switch (c) {
      case '"': out_ += "\\\""; break;
      case '\\': out_ += "\\\\"; break;
      case '\b': out_ += "\\b"; break;
      case '\f': out_ += "\\f"; break;
      case '\n': out_ += "\\n"; break;
      case '\r': out_ += "\\r"; break;
      case '\t': out_ += "\\t"; break;
      default:
        out_ += "\\u00";
        out_ += kHex[c >> 4];
        out_ += kHex[c & 0xf];
    }
  }
  out_.append(s, plain, std::string_view::npos);
  out_ += '"';
}

void JsonWriter::value(bool b) {
  separate();
  out_ += b ? "true" : "false";
}

void JsonWriter::value(int64_t n) {
  separate();
  char buf[24];
  auto end = std::to_chars(buf, buf + sizeof buf, n).ptr;
  out_.append(buf, end);
}

void JsonWriter::value(double x) {
  separate();
  out_ += Json(x).dump();  // the library's shortest round-trip form, "3.0" for whole values
}

void JsonWriter::value(std::nullptr_t) {
  separate();
  out_ += "null";
}

void JsonWriter::value(const Json& j) {
  separate();
  out_ += j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace vora
