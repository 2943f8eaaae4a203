// The debug trace file: what the hub writes there, folder creation, failures and order.
#include <gtest/gtest.h>

#include <chrono>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/peer/trace.h"
#include "tests/peer/peer_fixture.h"

namespace vora::peertest {
namespace {

using TraceTest = HubTest;

// Collects the object's keys in iteration order, so the comparison below checks both which fields
// a record has and the order in which they come.
std::vector<std::string> keysOf(const Json& j) {
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  return keys;
}

// Wall-clock milliseconds since the system_clock epoch. The test uses it to bracket the timestamps
// the trace writes, so the trace must read the same clock in the same unit.
int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

TEST_F(TraceTest, BindWritesItsRecordsInTheTraceFile) {
  // Every bind record's timestamp must fall between these two readings, taken just before and just
  // after the hub binds.
  const int64_t before = nowMs();
  auto hub = boundHub(4);
  const int64_t after = nowMs();

  auto records = trace_.records();
  // Binding writes exactly two records: the first when it starts and the second once the endpoint
  // is bound.
  ASSERT_EQ(records.size(), 2u);
  for (const Json& r : records) {
    // The expected order here is not alphabetical, so the written field order is part of what is
    // checked.
    EXPECT_EQ(keysOf(r), (std::vector<std::string>{"sessionId", "timestamp", "location", "message", "data",
                                                   "hypothesisId", "runId"}));
    EXPECT_EQ(r["sessionId"], "3c7c95");
    EXPECT_EQ(r["runId"], "post-fix");
    EXPECT_EQ(r["location"], "iroh_hub_io:_bind");
    ASSERT_TRUE(r["timestamp"].is_number_integer());
    EXPECT_GE(r["timestamp"].get<int64_t>(), before);
    EXPECT_LE(r["timestamp"].get<int64_t>(), after);
  }
  EXPECT_EQ(records[0]["message"], "binding iroh");
  EXPECT_EQ(records[0]["data"], (Json{{"secretBytes", 32}, {"talkAlpn", "vora-talk/1"}, {"phoneAlpn", "vora-phone/1"}}));
  EXPECT_EQ(records[0]["hypothesisId"], "C");
  EXPECT_EQ(records[1]["message"], "iroh bound");
  // The second record reports the endpoint id from seed 4 and the length of the address text the
  // bound hub reports.
  EXPECT_EQ(records[1]["data"], (Json{{"endpoint", idOfSeed(4)}, {"addrLen", addrOf(*hub).size()}}));
  EXPECT_EQ(records[1]["hypothesisId"], "E");
}

TEST_F(TraceTest, SessionAndRunIdsComeFromTheSettings) {
  // The variables are unset right after the single call, so later tests see the default ids that
  // the first test expects.
  qputenv("VORA_TRACE_SESSION", "abc123");
  qputenv("VORA_TRACE_RUN", "run-7");
  debugLog(trace::irohSeatStartReturned("front", true));
  qunsetenv("VORA_TRACE_SESSION");
  qunsetenv("VORA_TRACE_RUN");
  auto records = trace_.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["sessionId"], "abc123");
  EXPECT_EQ(records[0]["runId"], "run-7");
  EXPECT_EQ(records[0]["data"], (Json{{"room", "front"}, {"linked", true}}));
}

TEST_F(TraceTest, OnlyDebugLogCreatesTheFolder) {
  // Removing the folder makes the two kinds of call distinguishable: _agent writes nothing while
  // the folder is missing.
  QDir(QFileInfo(trace_.path()).absolutePath()).removeRecursively();
  _agent("iroh_hub_io:_bind", "iroh bound", Json{{"endpoint", ""}, {"addrLen", 0}}, "E");
  EXPECT_FALSE(QFileInfo::exists(trace_.path()));

  // debugLog recreates the folder, so the later _agent call appends too, and both records land in
  // call order.
  debugLog("talk_screen:_open", "room relay skipped", Json{{"reason", "no-api"}}, "C");
  _agent("iroh_hub_io:_bind", "iroh bound", Json{{"endpoint", ""}, {"addrLen", 0}}, "E");
  auto records = trace_.records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0]["message"], "room relay skipped");
  EXPECT_EQ(records[1]["message"], "iroh bound");
}

TEST_F(TraceTest, RecordsKeepTheirOrder) {
  // Two hundred records must come back complete, with ids 0 to 199 in their original order.
  for (int i = 0; i < 200; ++i) debugLog("talk_screen:_show", "swarm id consumed but not shown", Json{{"id", i}}, "A");
  auto records = trace_.records();
  ASSERT_EQ(records.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(records[i]["data"]["id"], i);
}

TEST_F(TraceTest, UnwritableTraceFileLeavesCallersUnaffected) {
  // The path names a folder: nothing can be appended to it.
  QDir(trace_.folder()).mkpath(QStringLiteral("trace/peer.jsonl"));
  // Three kinds of write go to the unwritable path: a debugLog record, an _agent record, and one
  // that cannot be serialised. Each must return to its caller without failing.
  debugLog(trace::roomRelaySkippedDown("refused"));
  _agent(trace::irohInitFailed("x"));
  // A lone 0xFF byte is not valid UTF-8, so serialising this record fails before any write is
  // attempted.
  debugLog("talk_screen:_show", "bad", Json{{"who", "\xFF"}}, "A");  // cannot be encoded

  // A hub still binds and works while every record is lost.
  auto hub = boundHub(4);
  // The hub still binds after all three failures, and the trace is empty because no write reached
  // it.
  EXPECT_TRUE(hub->live());
  EXPECT_TRUE(trace_.records().empty());
}

}  // namespace
}  // namespace vora::peertest
