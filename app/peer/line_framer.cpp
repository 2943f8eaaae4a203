/*
 * Implements feed, which keeps the trailing partial line between chunks and latches the first
 * fault, freeing the buffer.
 */
#include "app/peer/line_framer.h"

#include <algorithm>

#include "app/core/text.h"

namespace vora {

LineFramer::Fault LineFramer::feed(std::string_view chunk,
                                   const std::function<void(std::string line)>& onLine) {
  if (fault_ != Fault::none) return fault_;
  auto fail = [this](Fault f) {
    fault_ = f;
    buf_.clear();
    buf_.shrink_to_fit();
    scanned_ = 0;
    return f;
  };
  buf_.append(chunk);
  size_t start = 0;
  // The search resumes at scanned_. For example, with 10 buffered bytes and no line feed, a 5-byte
  // chunk is searched from offset 10.
  for (size_t lf; (lf = buf_.find('\n', std::max(start, scanned_))) != std::string::npos; start = lf + 1) {
    const std::string_view line(buf_.data() + start, lf - start);
    if (line.size() > max_) return fail(Fault::tooLong);
    if (line.empty()) continue;
    if (!text::validUtf8(line)) return fail(Fault::badUtf8);
    onLine(std::string(line));
  }
  buf_.erase(0, start);
  scanned_ = buf_.size();
  // A partial line already over the limit fails now, instead of growing until a line feed arrives.
  if (buf_.size() > max_) return fail(Fault::tooLong);
  return Fault::none;
}

}  // namespace vora
