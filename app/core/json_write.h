// Writes compact JSON text straight into a string, byte for byte as `Json::dump()` with invalid
// UTF-8 replaced would write the same values, without building a document first. Large stored
// lists are written this way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/json_read.h"

namespace vora {

class JsonWriter {
 public:
  explicit JsonWriter(std::string& out) : out_(out) {}

  void beginObject() { open('{'); }
  void endObject() { close('}'); }
  void beginArray() { open('['); }
  void endArray() { close(']'); }
  // The next value's key inside an object.
  void key(std::string_view k);

  void value(std::string_view s);
  void value(const char* s) { value(std::string_view(s)); }
  void value(const std::string& s) { value(std::string_view(s)); }
  void value(bool b);
  void value(int64_t n);
  void value(int n) { value(static_cast<int64_t>(n)); }
  void value(double x);
  void value(std::nullptr_t);
  // Any document, as its compact dump.
  void value(const Json& j);

 private:
  void open(char bracket);
  void close(char bracket);
  void separate();

  std::string& out_;
  std::vector<bool> first_;  // one per open object or list: nothing written in it yet
  bool afterKey_ = false;
};

}  // namespace vora
