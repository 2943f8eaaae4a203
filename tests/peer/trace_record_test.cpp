// Debug trace records: the line shape, the time stamp and every record's location, message,
// data keys and tag.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/core/json_read.h"
#include "app/peer/trace_record.h"

namespace vora {
namespace {

// Lists the object's keys in the order the Json object iterates them, which is what the key-order
// test compares.
std::vector<std::string> keysOf(const Json& j) {
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  return keys;
}

TEST(TraceRecord, LineHasTheSevenKeysInOrderAndEndsWithALineFeed) {
  // `line` takes a record, a session id, a run id and a millisecond timestamp, and returns an
  // optional string.
  auto text = trace::line(trace::irohBound("abc", 12), "sess", "run-1", 1700000000123);
  ASSERT_TRUE(text);
  ASSERT_EQ(text->back(), '\n');
  // The only line feed is the final character, so each record takes exactly one line of the file.
  EXPECT_EQ(text->find('\n'), text->size() - 1);
  auto j = jr::parse(*text);
  ASSERT_TRUE(j);
  // The seven keys come in a fixed order, with the record's data nested as an object.
  EXPECT_EQ(keysOf(*j), (std::vector<std::string>{"sessionId", "timestamp", "location", "message", "data",
                                                   "hypothesisId", "runId"}));
  EXPECT_EQ(*text,
            R"({"sessionId":"sess","timestamp":1700000000123,"location":"iroh_hub_io:_bind","message":"iroh bound","data":{"endpoint":"abc","addrLen":12},"hypothesisId":"E","runId":"run-1"})"
            "\n");
}

TEST(TraceRecord, ValueThatCannotBeEncodedDropsTheRecord) {
  // The byte 0xFF is never valid UTF-8, so encoding fails and `line` returns no text rather than a
  // broken record.
  EXPECT_FALSE(trace::line(trace::dialFailed("peer", "bad \xFF text"), "s", "r", 0));
}

TEST(TraceRecord, TimestampIsWholeMillisecondsRoundedDown) {
  using std::chrono::microseconds;
  // Microseconds divide down to milliseconds, rounding down: 1 700 000 000 123 999 µs gives 1 700
  // 000 000 123 ms.
  EXPECT_EQ(trace::timestampMs(Instant(microseconds(1'700'000'000'123'999))), 1'700'000'000'123);
  EXPECT_EQ(trace::timestampMs(Instant(microseconds(0))), 0);
  // Before 1970: towards the past.
  EXPECT_EQ(trace::timestampMs(Instant(microseconds(-1))), -1);
  EXPECT_EQ(trace::timestampMs(Instant(microseconds(-1000))), -1);
  EXPECT_EQ(trace::timestampMs(Instant(microseconds(-1001))), -2);
}

TEST(TraceRecord, EveryRecordHasItsLocationMessageDataAndTag) {
  struct Case {
    trace::Record record;
    const char* location;
    const char* message;
    const char* data;
    const char* tag;
  };
  // The entry's fields, in order, become the data keys swarmId, alreadySeen, serverWho,
  // serverProof, shownWho, shownProof, proofKept, threadLen and talkOk.
  trace::ProofEntry entry{"sid", true, "sw", "sp", "hw", "hp", false, 7, true};
  // Each builder fixes its location, message, data keys in order and tag; for the two swarm-frame
  // builders the tag depends on the kind, "A" for text and voice, "B" for price.
  const std::vector<Case> cases = {
      {trace::bindingIroh(32, "vora-talk/1", "vora-phone/1"), "iroh_hub_io:_bind", "binding iroh",
       R"({"secretBytes":32,"talkAlpn":"vora-talk/1","phoneAlpn":"vora-phone/1"})", "C"},
      {trace::irohInitFailed("no"), "iroh_hub_io:_bind", "iroh init failed", R"({"error":"no"})", "E"},
      {trace::irohBound("id", 0), "iroh_hub_io:_bind", "iroh bound", R"({"endpoint":"id","addrLen":0})", "E"},
      {trace::incomingTalk("p", true), "iroh_hub_io:_serveTalk", "incoming talk", R"({"from":"p","hadWrite":true})",
       "D"},
      {trace::outgoingTalk("p", false), "iroh_hub_io:_dialTalk", "outgoing talk",
       R"({"peer":"p","hadWrite":false})", "D"},
      {trace::dialFailed("p", "e"), "iroh_hub_io:_dialTalk", "dial failed", R"({"peer":"p","error":"e"})", "D"},
      {trace::datagramSendFailed("e", 163), "iroh_hub_io:sendPhoneAudio", "datagram send failed",
       R"({"error":"e","bytes":163})", "E"},
      {trace::seatStartFailed("e"), "iroh_seat_io:start", "seat start failed", R"({"error":"e","linked":false})",
       "E"},
      {trace::phoneLinkFailed("e"), "phone_link_io:start", "phone link failed", R"({"error":"e","dataPath":false})",
       "E"},
      {trace::roomRelaySkippedNoApi(), "talk_screen:_open", "room relay skipped", R"({"reason":"no-api"})", "C"},
      {trace::roomRelaySkippedDown("e"), "talk_screen:_open", "room relay skipped",
       R"({"reason":"relay-down","error":"e"})", "C"},
      {trace::startingIrohSeat(0, "z", "front", true), "talk_screen:_open", "starting iroh seat",
       R"({"secretBytes":0,"deviceZ32":"z","room":"front","relay":true})", "C"},
      {trace::irohSeatStartReturned("front", false), "talk_screen:_open", "iroh seat start returned",
       R"({"room":"front","linked":false})", "E"},
      {trace::irohAddress("z", 60, true), "talk_screen:publish", "iroh address",
       R"({"endpoint":"z","addrLen":60,"matchesDeviceKey":true})", "E"},
      {trace::swarmFrameLeftForProof("i", "text", "mesh"), "talk_screen:_onSwarm", "swarm frame left for the proof",
       R"({"id":"i","kind":"text","link":"mesh"})", "A"},
      {trace::swarmFrameLeftForProof("i", "price", "relay"), "talk_screen:_onSwarm",
       "swarm frame left for the proof", R"({"id":"i","kind":"price","link":"relay"})", "B"},
      {trace::swarmIdConsumedNotShown("i", "price", "w"), "talk_screen:_show", "swarm id consumed but not shown",
       R"({"id":"i","kind":"price","who":"w"})", "A"},
      {trace::swarmFrameAppliedLocally("i", "voice", "w", false, true), "talk_screen:_show",
       "swarm frame applied locally", R"({"id":"i","kind":"voice","who":"w","live":false,"signedIn":true})", "A"},
      {trace::swarmFrameAppliedLocally("i", "price", "w", true, false), "talk_screen:_show",
       "swarm frame applied locally", R"({"id":"i","kind":"price","who":"w","live":true,"signedIn":false})", "B"},
      {trace::proofEntryArrived(entry), "talk_screen:entry", "proof entry arrived",
       R"({"swarmId":"sid","alreadySeen":true,"serverWho":"sw","serverProof":"sp","shownWho":"hw","shownProof":"hp","proofKept":false,"threadLen":7,"talkOk":true})",
       "A"},
  };
  // Data is compared as its compact dump, so both the key order and the value types must match
  // exactly.
  for (const Case& c : cases) {
    EXPECT_EQ(c.record.location, c.location) << c.message;
    EXPECT_EQ(c.record.message, c.message);
    EXPECT_EQ(c.record.data.dump(), c.data) << c.message;
    EXPECT_EQ(c.record.hypothesisId, c.tag) << c.message;
  }
}

}  // namespace
}  // namespace vora
