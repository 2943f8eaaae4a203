// Two members' swarms trading hellos and peer cards over one relay link until they fall quiet.
#include <gtest/gtest.h>

#include <deque>

#include "app/chat/swarm.h"

namespace vora {
namespace {

TEST(SwarmExchange, PeerCardsSettleInsteadOfBouncingForEver) {
  TalkSwarm a("who-a", "front"), b("who-b", "front");
  std::deque<std::pair<TalkSwarm*, std::string>> wire;  // (receiver, frame)
  a.link("relay", [&](const std::string& f) { wire.emplace_back(&b, f); });
  b.link("relay", [&](const std::string& f) { wire.emplace_back(&a, f); });
  // Each learned the other's endpoint from the room. A card that lists a member's own endpoint
  // is taken too: the swarm's id is a who tag, not an endpoint id.
  const SwarmPeer ea{"endpoint-a", "addr-a"}, eb{"endpoint-b", "addr-b"};
  a.merge({eb});
  b.merge({ea});

  wire.emplace_back(&b, a.hello());
  wire.emplace_back(&a, b.hello());
  int carried = 0;
  while (!wire.empty() && carried < 100) {
    auto [to, frame] = wire.front();
    wire.pop_front();
    to->receive("relay", frame);
    ++carried;
  }
  EXPECT_TRUE(wire.empty());
  EXPECT_LE(carried, 4);
}

}  // namespace
}  // namespace vora
