// Line framing of peer streams: chunks in, whole lines out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/peer/line_framer.h"

namespace vora {
namespace {

// Fed holds the lines delivered and the fault that stopped feeding, or none.
struct Fed {
  std::vector<std::string> lines;
  LineFramer::Fault fault = LineFramer::Fault::none;
};

// Chunks go to one framer in order, and feeding stops at the first fault. Later chunks are never
// fed, and the lines are those delivered before the fault.
Fed feedAll(const std::vector<std::string>& chunks, size_t max = kMaxPeerLineBytes) {
  LineFramer framer(max);
  Fed out;
  for (const std::string& c : chunks) {
    out.fault = framer.feed(c, [&](std::string line) { out.lines.push_back(std::move(line)); });
    if (out.fault != LineFramer::Fault::none) break;
  }
  return out;
}

using Lines = std::vector<std::string>;

TEST(LineFramer, SplitsAndJoinsChunks) {
  struct Case {
    const char* what;
    std::vector<std::string> chunks;
    Lines lines;
  };
  // A line is held until its line feed arrives. UTF-8 is judged on the joined line, so a letter
  // split across chunks is accepted.
  const std::vector<Case> cases = {
      {"one line in three chunks", {"hel", "lo wo", "rld\n"}, {"hello world"}},
      {"two lines in one chunk", {"a\nb\n"}, {"a", "b"}},
      {"a line feed alone", {"\n"}, {}},
      {"empty lines skipped", {"\n\na\n\n\nb\n"}, {"a", "b"}},
      {"carriage return kept", {"a\r\n", "\r\n"}, {"a\r", "\r"}},
      {"partial line held back", {"a\nbc"}, {"a"}},
      {"line feed starts the next chunk", {"abc", "\ndef", "\n"}, {"abc", "def"}},
      {"multibyte letter split across chunks", {"\xE1\x9E", "\x80\n"}, {"\u1780"}},
      {"nothing", {}, {}},
  };
  for (const Case& c : cases) {
    Fed f = feedAll(c.chunks);
    EXPECT_EQ(f.fault, LineFramer::Fault::none) << c.what;
    EXPECT_EQ(f.lines, c.lines) << c.what;
  }
}

TEST(LineFramer, MalformedUtf8EndsTheStreamAfterTheLinesBeforeIt) {
  // Each case is an invalid byte sequence. The last is the start of the letter that the previous
  // test completes, cut short by the line feed.
  for (const std::string bad : {"\xFF", "\xC0\xAF", "\xED\xA0\x80", "\xE1\x9E"}) {
    LineFramer framer;
    Lines lines;
    auto collect = [&](std::string l) { lines.push_back(std::move(l)); };
    // "ok" is delivered before the fault is returned, and "later" is never delivered even though
    // it is valid.
    EXPECT_EQ(framer.feed("ok\n" + bad + "\nlater\n", collect), LineFramer::Fault::badUtf8);
    EXPECT_EQ(lines, Lines{"ok"});
    // Nothing more is taken from this stream.
    EXPECT_EQ(framer.feed("more\n", collect), LineFramer::Fault::badUtf8);
    EXPECT_EQ(lines, Lines{"ok"});
  }
}

TEST(LineFramer, LineLengthIsCapped) {
  // At the limit: delivered. One byte over, whether still partial or complete: the stream ends.
  Fed atLimit = feedAll({std::string(8, 'a'), "\n"}, 8);
  EXPECT_EQ(atLimit.fault, LineFramer::Fault::none);
  EXPECT_EQ(atLimit.lines, Lines{std::string(8, 'a')});

  // After "ok", 5 and then 4 pending bytes make 9 with no line feed, which is over the limit while
  // still partial.
  Fed partial = feedAll({"ok\n", std::string(5, 'a'), std::string(4, 'a')}, 8);
  EXPECT_EQ(partial.fault, LineFramer::Fault::tooLong);
  EXPECT_EQ(partial.lines, Lines{"ok"});

  // Six bytes plus "aaa" make a complete 9-byte line, which is refused. Nothing is delivered, not
  // even the "ok" after it.
  Fed complete = feedAll({std::string(6, 'a'), "aaa\nok\n"}, 8);
  EXPECT_EQ(complete.fault, LineFramer::Fault::tooLong);
  EXPECT_TRUE(complete.lines.empty());
}

TEST(LineFramer, LongLineOfManyChunksIsJoinedOnce) {
  // 1 MiB in 4096-byte chunks, as a peer stream delivers it: one line, the buffer then empty.
  LineFramer framer;
  Lines lines;
  const std::string chunk(4096, 'x');
  // Chunks are fed until the limit is reached without a line feed, and none of them is over the
  // limit.
  for (size_t sent = 0; sent < kMaxPeerLineBytes; sent += chunk.size()) {
    ASSERT_EQ(framer.feed(chunk, [&](std::string l) { lines.push_back(std::move(l)); }), LineFramer::Fault::none);
  }
  // The pending count equals the limit exactly, so the limit is a whole number of 4096-byte
  // chunks.
  EXPECT_EQ(framer.pending(), kMaxPeerLineBytes);
  // The line feed releases one line of the full limit, and "next" stays pending as 4 bytes.
  ASSERT_EQ(framer.feed("\nnext", [&](std::string l) { lines.push_back(std::move(l)); }), LineFramer::Fault::none);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].size(), kMaxPeerLineBytes);
  EXPECT_EQ(framer.pending(), 4u);
}

}  // namespace
}  // namespace vora
