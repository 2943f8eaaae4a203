/*
 * Builds each trace record and turns records into lines. Every builder fills a Record with a
 * location (a source prefix plus a step), a fixed message, a JSON data object and a one-letter
 * tag. line wraps the record with the session id, the run id and the timestamp, and serialises it
 * as one JSON line.
 */
#include "app/peer/trace_record.h"

#include <chrono>

namespace vora::trace {
namespace {

// This is the prefix of every hub record; at appends the step to it.
constexpr std::string_view kHub = "iroh_hub_io:";
constexpr std::string_view kScreenOpen = "talk_screen:_open";

Record make(std::string_view location, std::string_view message, Json data, std::string_view tag) {
  return Record{std::string(location), std::string(message), std::move(data), std::string(tag)};
}

// No separator is added, so the step carries its own spelling: at(kHub, "_dialTalk") gives
// "iroh_hub_io:_dialTalk".
std::string at(std::string_view source, std::string_view step) {
  return std::string(source).append(step);
}

// Text is stored as given; if it cannot be encoded, line catches that at serialisation and returns
// nothing.
Json text(std::string_view v) { return Json(std::string(v)); }

// Only the exact kind "price" gives "B"; every other kind, including an empty one, gives "A".
std::string_view priceTag(std::string_view kind) { return kind == "price" ? "B" : "A"; }

}  // namespace

int64_t timestampMs(Instant time) {
  // floor rounds towards the past even before the epoch. An instant 1.5 ms before 1970 gives -2,
  // where duration_cast would truncate to -1.
  return std::chrono::floor<std::chrono::milliseconds>(time).time_since_epoch().count();
}

std::optional<std::string> line(const Record& record, std::string_view sessionId,
                                std::string_view runId, int64_t timestampMs) {
  Json j = Json::object();
  j["sessionId"] = std::string(sessionId);
  j["timestamp"] = timestampMs;
  j["location"] = record.location;
  j["message"] = record.message;
  // Data that is not an object (null, an array, a number) becomes an empty object, so "data"
  // always holds an object.
  j["data"] = record.data.is_object() ? record.data : Json::object();
  j["hypothesisId"] = record.hypothesisId;
  j["runId"] = std::string(runId);
  try {
    // dump escapes line feeds inside strings, so the appended line feed is the only one and each
    // record is exactly one line.
    return j.dump() + "\n";
  } catch (const Json::exception&) {
    // Only JSON exceptions are handled here; append's own catch covers anything else.
    return std::nullopt;
  }
}

Record bindingIroh(int64_t secretBytes, std::string_view talkAlpn, std::string_view phoneAlpn) {
  return make(at(kHub, "_bind"), "binding iroh",
              Json{{"secretBytes", secretBytes}, {"talkAlpn", text(talkAlpn)}, {"phoneAlpn", text(phoneAlpn)}},
              "C");
}

Record irohInitFailed(std::string_view error) {
  return make(at(kHub, "_bind"), "iroh init failed", Json{{"error", text(error)}}, "E");
}

Record irohBound(std::string_view endpoint, int64_t addrLen) {
  return make(at(kHub, "_bind"), "iroh bound", Json{{"endpoint", text(endpoint)}, {"addrLen", addrLen}}, "E");
}

Record incomingTalk(std::string_view from, bool hadWrite) {
  return make(at(kHub, "_serveTalk"), "incoming talk", Json{{"from", text(from)}, {"hadWrite", hadWrite}}, "D");
}

Record outgoingTalk(std::string_view peer, bool hadWrite) {
  return make(at(kHub, "_dialTalk"), "outgoing talk", Json{{"peer", text(peer)}, {"hadWrite", hadWrite}}, "D");
}

Record dialFailed(std::string_view peer, std::string_view error) {
  return make(at(kHub, "_dialTalk"), "dial failed", Json{{"peer", text(peer)}, {"error", text(error)}}, "D");
}

Record datagramSendFailed(std::string_view error, int64_t bytes) {
  return make(at(kHub, "sendPhoneAudio"), "datagram send failed",
              Json{{"error", text(error)}, {"bytes", bytes}}, "E");
}

Record seatStartFailed(std::string_view error) {
  // This record and phoneLinkFailed use their own location strings rather than the hub prefix, and
  // they fix the failed flag to false in the data.
  return make("iroh_seat_io:start", "seat start failed", Json{{"error", text(error)}, {"linked", false}}, "E");
}

Record phoneLinkFailed(std::string_view error) {
  return make("phone_link_io:start", "phone link failed", Json{{"error", text(error)}, {"dataPath", false}},
              "E");
}

Record roomRelaySkippedNoApi() {
  // The reason is a literal, so it needs no text wrapping; the relay-down form adds the error text
  // as well.
  return make(kScreenOpen, "room relay skipped", Json{{"reason", "no-api"}}, "C");
}

Record roomRelaySkippedDown(std::string_view error) {
  return make(kScreenOpen, "room relay skipped", Json{{"reason", "relay-down"}, {"error", text(error)}}, "C");
}

Record startingIrohSeat(int64_t secretBytes, std::string_view deviceZ32, std::string_view room, bool relay) {
  return make(kScreenOpen, "starting iroh seat",
              Json{{"secretBytes", secretBytes},
                   {"deviceZ32", text(deviceZ32)},
                   {"room", text(room)},
                   {"relay", relay}},
              "C");
}

Record irohSeatStartReturned(std::string_view room, bool linked) {
  return make(kScreenOpen, "iroh seat start returned", Json{{"room", text(room)}, {"linked", linked}}, "E");
}

Record irohAddress(std::string_view endpoint, int64_t addrLen, bool matchesDeviceKey) {
  return make("talk_screen:publish", "iroh address",
              Json{{"endpoint", text(endpoint)}, {"addrLen", addrLen}, {"matchesDeviceKey", matchesDeviceKey}},
              "E");
}

Record swarmFrameLeftForProof(std::string_view id, std::string_view kind, std::string_view link) {
  return make("talk_screen:_onSwarm", "swarm frame left for the proof",
              Json{{"id", text(id)}, {"kind", text(kind)}, {"link", text(link)}}, priceTag(kind));
}

Record swarmIdConsumedNotShown(std::string_view id, std::string_view kind, std::string_view who) {
  return make("talk_screen:_show", "swarm id consumed but not shown",
              Json{{"id", text(id)}, {"kind", text(kind)}, {"who", text(who)}}, "A");
}

Record swarmFrameAppliedLocally(std::string_view id, std::string_view kind, std::string_view who, bool live,
                                bool signedIn) {
  // live and signedIn are recorded as given, next to the same id, kind and who keys as the record
  // above.
  return make("talk_screen:_show", "swarm frame applied locally",
              Json{{"id", text(id)}, {"kind", text(kind)}, {"who", text(who)}, {"live", live}, {"signedIn", signedIn}},
              priceTag(kind));
}

Record proofEntryArrived(const ProofEntry& e) {
  // Each field of the entry becomes a data key of the same name, and the tag is always "A".
  return make("talk_screen:entry", "proof entry arrived",
              Json{{"swarmId", e.swarmId},
                   {"alreadySeen", e.alreadySeen},
                   {"serverWho", e.serverWho},
                   {"serverProof", e.serverProof},
                   {"shownWho", e.shownWho},
                   {"shownProof", e.shownProof},
                   {"proofKept", e.proofKept},
                   {"threadLen", e.threadLen},
                   {"talkOk", e.talkOk}},
              "A");
}

}  // namespace vora::trace
