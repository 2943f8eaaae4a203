// Splits a peer stream into newline-delimited UTF-8 lines. Qt-free.
//
// Lines end at a line feed (0x0A). Empty lines are skipped; a carriage return stays part of its
// line. A line that is not valid UTF-8, or longer than the limit, is a fault: the stream must
// not be read any further.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace vora {

// The longest line a peer may send, in bytes (the line feed not counted).
inline constexpr size_t kMaxPeerLineBytes = 1024 * 1024;

class LineFramer {
 public:
  enum class Fault { none, badUtf8, tooLong };

  explicit LineFramer(size_t maxLineBytes = kMaxPeerLineBytes) : max_(maxLineBytes) {}

  // Appends a chunk and hands every complete non-empty line to `onLine`, in order. Gives the
  // fault that ends the stream (lines before it were handed on); after a fault, nothing more is
  // taken.
  Fault feed(std::string_view chunk, const std::function<void(std::string line)>& onLine);

  Fault fault() const { return fault_; }
  // Bytes of the trailing partial line held for the next chunk.
  size_t pending() const { return buf_.size(); }

 private:
  size_t max_;
  std::string buf_;     // the partial line, from its first byte
  size_t scanned_ = 0;  // bytes of buf_ known to hold no line feed
  Fault fault_ = Fault::none;
};

}  // namespace vora
