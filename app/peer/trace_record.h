// Debug trace records: one JSON object per line that follows a session's peer and chat decisions
// across devices. Every record the app writes is built here, so its location, message, data keys
// and tag stay in one place. Qt-free.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/json_read.h"

namespace vora::trace {

struct Record {
  std::string location;      // source name and step, "iroh_hub_io:_bind"
  std::string message;       // a short fixed sentence
  Json data = Json::object();
  std::string hypothesisId;  // "A" to "E"
};

// Whole milliseconds since 1970-01-01 UTC, rounded down (towards the past).
int64_t timestampMs(Instant time);

// {"sessionId","timestamp","location","message","data","hypothesisId","runId"} and a line feed;
// nothing when a value cannot be encoded (for example text that is not UTF-8).
std::optional<std::string> line(const Record& record, std::string_view sessionId,
                                std::string_view runId, int64_t timestampMs);

// --- the peer hub ("iroh_hub_io") ---
Record bindingIroh(int64_t secretBytes, std::string_view talkAlpn, std::string_view phoneAlpn);
Record irohInitFailed(std::string_view error);
Record irohBound(std::string_view endpoint, int64_t addrLen);
Record incomingTalk(std::string_view from, bool hadWrite);
Record outgoingTalk(std::string_view peer, bool hadWrite);
Record dialFailed(std::string_view peer, std::string_view error);
Record datagramSendFailed(std::string_view error, int64_t bytes);

// --- the talk seat and the phone link ---
Record seatStartFailed(std::string_view error);  // linked: false
Record phoneLinkFailed(std::string_view error);  // dataPath: false

// --- the chat screen ("talk_screen") ---
Record roomRelaySkippedNoApi();
Record roomRelaySkippedDown(std::string_view error);
Record startingIrohSeat(int64_t secretBytes, std::string_view deviceZ32, std::string_view room,
                        bool relay);
Record irohSeatStartReturned(std::string_view room, bool linked);
Record irohAddress(std::string_view endpoint, int64_t addrLen, bool matchesDeviceKey);
// Tag "B" for price frames, "A" otherwise.
Record swarmFrameLeftForProof(std::string_view id, std::string_view kind, std::string_view link);
Record swarmIdConsumedNotShown(std::string_view id, std::string_view kind, std::string_view who);
Record swarmFrameAppliedLocally(std::string_view id, std::string_view kind, std::string_view who,
                                bool live, bool signedIn);

struct ProofEntry {
  std::string swarmId;
  bool alreadySeen = false;
  std::string serverWho;
  std::string serverProof;
  std::string shownWho;
  std::string shownProof;
  bool proofKept = false;
  int64_t threadLen = 0;
  bool talkOk = false;
};
Record proofEntryArrived(const ProofEntry& entry);

}  // namespace vora::trace
