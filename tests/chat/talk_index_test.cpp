/*
 * Checks that TalkIndex, rebuilt by sync from the current message list, gives each room its
 * message positions (thread), the positions in its chain, a head with a count and the last proof,
 * and whether a seq is in the room's chain. sync is called again after appends, a removed last
 * message, a replaced message, a new list with a different start and an empty list, and each time
 * the answers must match that list.
 */
#include "app/chat/talk_index.h"

#include <vector>

#include <gtest/gtest.h>

namespace vora {
namespace {

// The static counter gives every message a distinct id (m_1, m_2, …) across all tests in the
// process, so two messages with the same room and proof still differ; seq defaults to 0.
ChatMessage msg(std::string room, std::string proof, int64_t seq = 0) {
  static int n = 0;
  ChatMessage m;
  m.id = "m_" + std::to_string(++n);
  m.placeId = std::move(room);
  m.proof = std::move(proof);
  m.seq = seq;
  return m;
}

// Copies the span into a vector so EXPECT_EQ can compare and print it.
std::vector<size_t> list(std::span<const size_t> s) { return {s.begin(), s.end()}; }

TEST(TalkIndex, FollowsAppendsPerRoom) {
  std::vector<ChatMessage> messages = {msg("a", "p1", 1), msg("b", ""), msg("a", "p2", 2)};
  TalkIndex index;
  index.sync(messages);
  EXPECT_EQ(list(index.thread("a")), (std::vector<size_t>{0, 2}));
  EXPECT_EQ(list(index.thread("b")), (std::vector<size_t>{1}));
  // Room b's only message has an empty proof, so b's chain is empty even though its thread holds
  // position 1.
  EXPECT_EQ(list(index.chain("b")), (std::vector<size_t>{}));
  EXPECT_EQ(index.head("a").count, 2);
  EXPECT_EQ(index.head("a").proof, "p2");
  // An unknown room gives a count of 0 and an empty proof, not an error.
  EXPECT_EQ(index.head("none").count, 0);
  EXPECT_EQ(index.head("none").proof, "");

  messages.push_back(msg("b", "q1", 1));
  messages.push_back(msg("a", "p3", 7));
  index.sync(messages);
  EXPECT_EQ(list(index.chain("b")), (std::vector<size_t>{3}));
  EXPECT_EQ(index.head("a").count, 3);
  EXPECT_EQ(index.head("a").proof, "p3");
  // The seqs in a's chain are now 1, 2 and 7, so 7 and 2 are found while 3 (a gap) and 8 (past the
  // end) are not: the check is membership, not a range.
  EXPECT_TRUE(index.chainHasSeq("a", 7, messages));
  EXPECT_TRUE(index.chainHasSeq("a", 2, messages));
  EXPECT_FALSE(index.chainHasSeq("a", 3, messages));
  EXPECT_FALSE(index.chainHasSeq("a", 8, messages));
}

TEST(TalkIndex, ReadsAReplacedOrShortenedListAgain) {
  std::vector<ChatMessage> messages = {msg("a", "p1", 1), msg("a", "p2", 2), msg("a", "p3", 3)};
  TalkIndex index;
  index.sync(messages);
  ASSERT_EQ(index.head("a").count, 3);

  messages.pop_back();
  index.sync(messages);
  EXPECT_EQ(index.head("a").count, 2);
  EXPECT_EQ(index.head("a").proof, "p2");

  // Same length, other last message.
  messages[1] = msg("b", "x1", 1);
  index.sync(messages);
  EXPECT_EQ(index.head("a").count, 1);
  EXPECT_EQ(index.head("b").proof, "x1");

  // A longer list whose earlier part differs.
  messages = {msg("c", "c1", 1), msg("c", "c2", 2), msg("c", "c3", 3), msg("c", "c4", 4)};
  index.sync(messages);
  EXPECT_EQ(index.head("a").count, 0);
  EXPECT_EQ(index.head("c").count, 4);

  messages.clear();
  index.sync(messages);
  EXPECT_EQ(index.head("c").count, 0);
  EXPECT_TRUE(index.thread("c").empty());
}

}  // namespace
}  // namespace vora
