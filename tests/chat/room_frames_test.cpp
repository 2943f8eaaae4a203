/*
 * Checks how the relay address is derived from the base URL, the exact JSON of each frame a device
 * sends to a room, and the readers that turn relay lists into people, peers and names.
 */
#include <gtest/gtest.h>

#include "app/chat/room_frames.h"

namespace vora {
namespace {

// https becomes wss and any other scheme ws; host and port stay, path and query go, and /v1/room
// is added. No scheme or no host gives an empty address.
TEST(RoomFrames, RelayUrlFromTheBaseUrl) {
  struct Case {
    const char* base;
    const char* url;
  } cases[] = {
      {"https://api.vora.example", "wss://api.vora.example/v1/room"},
      {"http://127.0.0.1:8787", "ws://127.0.0.1:8787/v1/room"},
      {"https://api.vora.example/some/path?q=1", "wss://api.vora.example/v1/room"},
      {"ftp://host:21", "ws://host:21/v1/room"},
      {"", ""},
      {"no-scheme", ""},
      {"https://", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(roomRelayUrl(c.base), c.url) << c.base;
}

// The token goes in when present and non-empty, otherwise the guest id; radius is written as a
// float even from the whole 101, and since is added only when given.
TEST(RoomFrames, JoinCarriesTheTokenOrTheGuestId) {
  const RoomPlace place{11.5, 104.9, 101, "name"};
  EXPECT_EQ(roomJoinFrame("front", "Dara", std::string("tok"), "g123456789", place).dump(),
            R"({"type":"join","room":"front","name":"Dara","token":"tok","lat":11.5,"lng":104.9,"radius":101.0,"face":"name"})");
  for (const std::optional<std::string>& token : {std::optional<std::string>(), std::optional<std::string>("")}) {
    const Json f = roomJoinFrame("front", "Guest", token, "g123456789", place);
    EXPECT_FALSE(f.contains("token"));
    EXPECT_EQ(f.at("guest"), "g123456789");
  }
  EXPECT_EQ(roomSayFrame("text", "hi", "abc").dump(), R"({"type":"say","kind":"text","text":"hi","id":"abc"})");
  EXPECT_EQ(roomSayFrame("text", "yes", "abd", true).dump(),
            R"({"type":"say","kind":"text","text":"yes","id":"abd","as":"business"})");
  EXPECT_EQ(roomPlaceFrame(place).dump(),
            R"({"type":"place","lat":11.5,"lng":104.9,"radius":101.0,"face":"name"})");
  EXPECT_EQ(roomAddrFrame("e", "a").dump(), R"({"type":"addr","endpoint":"e","addr":"a"})");
  EXPECT_EQ(roomSwarmFrame("{}").dump(), R"({"type":"swarm","frame":"{}"})");
  // A device holding lines says up to where; the pages it asks for.
  EXPECT_EQ(roomJoinFrame("front", "Dara", std::nullopt, "g123456789", place, 42).at("since"), 42);
  // false asks for the page before the given number, true for the page after it.
  EXPECT_EQ(roomHistoryFrame(false, 301).dump(), R"({"type":"history","before":301})");
  EXPECT_EQ(roomHistoryFrame(true, 8).dump(), R"({"type":"history","after":8})");
}

// A people entry needs a numeric km, rounded half away from zero: 2.5 to 3, 2.4 to 2, -0.5 to -1.
// Peers keep any object and fill missing fields with empty text; names turn each element into its
// text.
TEST(RoomFrames, ReadersOfPeersPeopleAndNames) {
  const Json people = Json::parse(
      R"([{"km":2.5,"who":"a","name":"Dara"},{"km":2.4,"who":"b"},{"who":"c"},{"km":"3"},7,{"km":-0.5,"who":"d"}])");
  const auto list = readPeople(&people);
  ASSERT_TRUE(list);
  EXPECT_EQ(*list, (std::vector<ChatNear>{{"a", 3, "Dara"}, {"b", 2, ""}, {"d", -1, ""}}));
  const Json notList = Json::object();
  EXPECT_FALSE(readPeople(&notList));
  EXPECT_FALSE(readPeople(nullptr));

  const Json peers = Json::parse(R"([{"endpoint":"e1","addr":"a1","name":"N"},{"endpoint":"e2"},"x",{"addr":"a3"}])");
  EXPECT_EQ(readRelayPeers(&peers),
            (std::vector<RelayPeer>{{"e1", "a1", "N"}, {"e2", "", ""}, {"", "a3", ""}}));

  const Json names = Json::parse(R"(["Dara", 3, null])");
  EXPECT_EQ(readNames(&names), (std::vector<std::string>{"Dara", "3", "null"}));
  EXPECT_TRUE(readNames(&notList).empty());
}

}  // namespace
}  // namespace vora
