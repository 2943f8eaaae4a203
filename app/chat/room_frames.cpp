/*
 * Builds the JSON frames a member sends to the room relay, derives the relay's WebSocket URL from
 * the service's base URL, and reads the "peers", "people" and "names" arrays out of frames the
 * relay sends. Each builder starts a fresh object carrying "type". The readers skip elements they
 * cannot use instead of failing.
 */
#include "app/chat/room_frames.h"

#include "app/market/market_config.h"

namespace vora {

std::string roomRelayUrl(std::string_view baseUrl) {
  const size_t sep = baseUrl.find("://");
  // A "://" at position 0 means there is no scheme, so no URL is derived.
  if (baseUrl.empty() || sep == std::string_view::npos || sep == 0) return {};
  const std::string_view scheme = baseUrl.substr(0, sep);
  std::string_view rest = baseUrl.substr(sep + 3);
  // Keep the authority; the path, query and fragment are replaced.
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (rest.empty()) return {};
  // Only "https" in all lower or all upper case gives "wss"; every other scheme, "http" included,
  // gives "ws".
  const bool tls = scheme == "https" || scheme == "HTTPS";
  return std::string(tls ? "wss://" : "ws://") + std::string(rest) + "/v1/room";
}

namespace {
void putPlace(Json& frame, const RoomPlace& place) {
  frame["lat"] = place.lat;
  frame["lng"] = place.lng;
  frame["radius"] = place.radiusKm;
  frame["face"] = place.face;
}
}  // namespace

Json roomJoinFrame(std::string_view room, std::string_view name,
                   const std::optional<std::string>& token, std::string_view guestId,
                   const RoomPlace& place, int64_t since) {
  Json f = Json::object();
  f["type"] = "join";
  f["room"] = room;
  f["name"] = name;
  // An empty token counts as absent, so the frame then carries the guest id.
  if (token && !token->empty()) {
    f["token"] = *token;
  } else {
    f["guest"] = guestId;
  }
  putPlace(f, place);
  // A zero or negative `since` is left out of the frame.
  if (since > 0) f["since"] = since;
  return f;
}

Json roomHistoryFrame(bool after, int64_t seq) {
  Json f = Json::object();
  f["type"] = "history";
  f[after ? "after" : "before"] = seq;
  return f;
}

Json roomSwarmFrame(std::string_view frame) {
  Json f = Json::object();
  f["type"] = "swarm";
  f["frame"] = frame;
  return f;
}

Json roomSayFrame(std::string_view kind, std::string_view text, std::string_view id, bool asBusiness) {
  Json f = Json::object();
  f["type"] = "say";
  f["kind"] = kind;
  f["text"] = text;
  f["id"] = id;
  if (asBusiness) f["as"] = "business";
  return f;
}

Json roomAddrFrame(std::string_view endpoint, std::string_view addr) {
  Json f = Json::object();
  f["type"] = "addr";
  f["endpoint"] = endpoint;
  f["addr"] = addr;
  return f;
}

Json roomPlaceFrame(const RoomPlace& place) {
  Json f = Json::object();
  f["type"] = "place";
  putPlace(f, place);
  return f;
}

std::vector<RelayPeer> readRelayPeers(const Json* peers) {
  std::vector<RelayPeer> out;
  // A missing or non-array value gives an empty list.
  if (!peers || !peers->is_array()) return out;
  for (const Json& e : *peers) {
    if (!e.is_object()) continue;
    out.push_back({jr::textOr(e, "endpoint", ""), jr::textOr(e, "addr", ""), jr::textOr(e, "name", "")});
  }
  return out;
}

std::optional<std::vector<ChatNear>> readPeople(const Json* people) {
  if (!people || !people->is_array()) return std::nullopt;
  std::vector<ChatNear> out;
  for (const Json& e : *people) {
    if (!e.is_object()) continue;
    const std::optional<double> km = jr::realOpt(e, "km");
    // Entries without a numeric "km" are dropped.
    if (!km) continue;
    out.push_back({jr::textOr(e, "who", ""), roundHalfAway(*km), jr::textOr(e, "name", "")});
  }
  return out;
}

std::vector<std::string> readNames(const Json* names) {
  std::vector<std::string> out;
  if (!names || !names->is_array()) return out;
  // Unlike the other readers, every element is kept, objects included, converted by textForm.
  for (const Json& e : *names) out.push_back(jr::textForm(&e));
  return out;
}

}  // namespace vora
