// The packet relay under abuse, against the real vora-service: a recipient that stops reading
// and a sender that floods.
#include <filesystem>
#include <fstream>

#include "tests/service/relay_peer.h"
#include "tests/service/service_fixture.h"

namespace vora::test {
namespace {

namespace relay = vora::p2p::relay;

class PacketRelayLimits : public ServiceFixture {
 protected:
  void SetUp() override {}
  void startWith(const Json& config) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("vora-relay-limits-" + std::to_string(getpid()) + ".json");
    std::ofstream(path) << config.dump();
    ServiceProcess::Options o;
    o.configFile = path.string();
    startService(o);
    std::filesystem::remove(path);
  }
};

TEST_F(PacketRelayLimits, ASlowRecipientLosesPacketsButKeepsItsConnection) {
  startWith(Json::object());
  RelayPeer bob(service().port(), 4096), alice(service().port()), carol(service().port()),
      mallory(service().port());
  ASSERT_TRUE(bob.ready && alice.ready && carol.ready && mallory.ready);

  // Bob reads nothing while packets far beyond his backlog are aimed at him.
  for (int i = 0; i < 65; ++i) mallory.sendTo(bob, std::string(64 * 1024, 'm'));
  for (int i = 0; i < 2000; ++i) alice.sendTo(bob, std::string(relay::kMaxPacket, 'a'));
  std::vector<std::string> flood = bob.drain();
  EXPECT_FALSE(bob.ws.closed()) << "closed with " << bob.ws.closeCode();
  ASSERT_FALSE(flood.empty());
  for (const auto& f : flood) EXPECT_EQ(f.substr(0, 32), alice.key());  // nothing of mallory's

  // A packet far beyond the datagram size ends the sender's socket, as the protocol says.
  mallory.drain();
  EXPECT_TRUE(mallory.ws.closed());

  carol.sendTo(bob, "after the flood");
  auto after = bob.ws.read();
  ASSERT_TRUE(after);
  EXPECT_EQ(*after, carol.key() + "after the flood");
  expectHealthy();
}

TEST_F(PacketRelayLimits, ASenderBeyondItsByteRateLosesPacketsAndOthersDoNot) {
  startWith({{"relay", {{"byteRate", 1}, {"byteBurst", 20000}}}});
  RelayPeer bob(service().port()), alice(service().port()), carol(service().port());
  ASSERT_TRUE(bob.ready && alice.ready && carol.ready);
  for (int i = 0; i < 100; ++i) alice.sendTo(bob, std::string(1000, 'a'));
  for (int i = 0; i < 5; ++i) carol.sendTo(bob, "c" + std::to_string(i));
  size_t fromAlice = 0, fromCarol = 0;
  for (const auto& f : bob.drain()) (f.substr(0, 32) == alice.key() ? fromAlice : fromCarol)++;
  EXPECT_GE(fromAlice, 1u);
  EXPECT_LE(fromAlice, 20000u / 1032);
  EXPECT_EQ(fromCarol, 5u);
  EXPECT_FALSE(alice.ws.closed());
}

}  // namespace
}  // namespace vora::test
