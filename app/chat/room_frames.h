// The room relay's wire: its URL, the frames a member sends, and the readers of the shared values
// ("peers", "people", "names") in the frames the service sends. Qt-free.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/json_read.h"

namespace vora {

// A member near the user, as the relay reports it.
struct ChatNear {
  std::string who;
  int64_t km = 0;  // rounded to the nearest kilometre
  std::string name;
  bool operator==(const ChatNear&) const = default;
};

// A member that can be dialled directly, as the relay names it.
struct RelayPeer {
  std::string endpoint;
  std::string addr;
  std::string name;
  bool operator==(const RelayPeer&) const = default;
};

// Where the user is and how it appears, sent with "join" and "place".
struct RoomPlace {
  double lat = 0;
  double lng = 0;
  double radiusKm = 10;
  std::string face;
};

// The base URL with "wss" for "https" (else "ws") and the path "/v1/room"; empty when the base
// URL is empty or has no scheme.
std::string roomRelayUrl(std::string_view baseUrl);

// {"type":"join","room","name","token"|"guest","lat","lng","radius","face"}: "token" when it is
// present and not empty, "guest" otherwise.
// "since" (the seq of the last line the device holds of the room) when it holds any.
Json roomJoinFrame(std::string_view room, std::string_view name,
                   const std::optional<std::string>& token, std::string_view guestId,
                   const RoomPlace& place, int64_t since = 0);
// {"type":"history","before":seq} (the page of lines before `seq`) or, with `after`,
// {"type":"history","after":seq} (the page of lines after it).
Json roomHistoryFrame(bool after, int64_t seq);
Json roomSwarmFrame(std::string_view frame);
// `asBusiness` adds "as":"business": the service names the line as the shop, with no tag.
Json roomSayFrame(std::string_view kind, std::string_view text, std::string_view id,
                  bool asBusiness = false);
Json roomAddrFrame(std::string_view endpoint, std::string_view addr);
Json roomPlaceFrame(const RoomPlace& place);

// The object elements of a "peers" array ("endpoint", "addr", "name" as text, missing as
// empty); nothing for a value that is not an array.
std::vector<RelayPeer> readRelayPeers(const Json* peers);
// The object elements of a "people" array whose "km" is a number, "km" rounded half away from
// zero; nothing when the value is not an array (the list then stays as it was).
std::optional<std::vector<ChatNear>> readPeople(const Json* people);
// Each element of a "names" array as text; an empty list for anything else.
std::vector<std::string> readNames(const Json* names);

}  // namespace vora
