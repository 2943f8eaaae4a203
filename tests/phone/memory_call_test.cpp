// The in-process link of the test harness: handsets on the party line.
#include <gtest/gtest.h>

#include "app/phone/memory_phone_link.h"
#include "app/platform/registry.h"
#include "tests/peer/peer_fixture.h"
#include "tests/phone/phone_fixture.h"

namespace vora {
namespace {

using namespace phonetest;
using peertest::idOfSeed;
using peertest::seedBytes;

class MemoryCall : public ::testing::Test {
 protected:
  void SetUp() override { p2p::test::ensureApp(); }

  std::unique_ptr<Phone> openPhone(uint8_t fill) {
    // These phones join the fixture's own PartyLine, not the process-wide instance.
    auto p = std::make_unique<Phone>(std::make_shared<MemoryPhoneLink>(line_));
    run((*p)->open(idOfSeed(fill), seedBytes(fill)));
    return p;
  }

  PartyLine line_;
};

TEST_F(MemoryCall, HarnessFlagSelectsTheInProcessLinkAndSilentGear) {
  // Only the exact value "true" selects the in-process link and SilentGear; "yes" selects neither.
  // The variable is unset at the end.
  qputenv("VORA_TEST_HARNESS", "true");
  // An empty registry is enough for the harness flag to select SilentGear.
  PlatformRegistry none;
  EXPECT_NE(dynamic_cast<MemoryPhoneLink*>(openPhoneLink().get()), nullptr);
  EXPECT_NE(dynamic_cast<SilentGear*>(openPhoneGear(none).get()), nullptr);
  qputenv("VORA_TEST_HARNESS", "yes");
  EXPECT_EQ(dynamic_cast<MemoryPhoneLink*>(openPhoneLink().get()), nullptr);
  EXPECT_EQ(dynamic_cast<SilentGear*>(openPhoneGear(none).get()), nullptr);
  qunsetenv("VORA_TEST_HARNESS");
}

TEST_F(MemoryCall, LinksJoinTheLineUnderTheirDeviceNumbers) {
  auto a = openPhone(1);
  EXPECT_EQ((*a)->wire(), Wire::up);
  EXPECT_EQ((*a)->number(), idOfSeed(1));
  // The in-process link has no address, so nothing is listed.
  EXPECT_EQ((*a)->addr(), "");  // an in-process link has no address
  EXPECT_TRUE(a->listed.empty());
  EXPECT_EQ(line_.find(idOfSeed(1)), a->link.get());
  EXPECT_EQ(line_.find(idOfSeed(2)), nullptr);
  run((*a)->close());
  // Closing removes the link from the line and turns off its data path.
  EXPECT_EQ(line_.find(idOfSeed(1)), nullptr);
  EXPECT_FALSE(a->link->dataPath());

  // A harness can put a link on the line under any number.
  MemoryPhoneLink extra(line_);
  // join can put a link on the line under any text, and number() then reports that text.
  line_.join("custom", &extra);
  EXPECT_EQ(line_.find("custom"), &extra);
  EXPECT_EQ(extra.number(), "custom");
}

TEST_F(MemoryCall, TheSameCallOverThePartyLine) {
  // The links the app opens under the harness flag, on the process-wide party line.
  qputenv("VORA_TEST_HARNESS", "true");
  // Links opened under the flag join the process-wide PartyLine, as the find below shows.
  auto harnessPhone = [](uint8_t fill) {
    auto p = std::make_unique<Phone>(openPhoneLink());
    run((*p)->open(idOfSeed(fill), seedBytes(fill)));
    return p;
  };
  auto a = harnessPhone(1);
  auto b = harnessPhone(2);
  qunsetenv("VORA_TEST_HARNESS");
  // The links stay on the line after the flag is unset.
  EXPECT_EQ(PartyLine::instance().find(idOfSeed(2)), b->link.get());
  // Any address text will do in-process, but the dial needs one.
  run((*a)->dial(PhoneAddress{idOfSeed(2), "memory", "Bopha"}, "Dara"));
  ASSERT_TRUE(spinUntil([&] { return phaseIs(*b, CallPhase::ringing); }));
  EXPECT_EQ((*b)->peer(), idOfSeed(1));
  EXPECT_EQ((*b)->peerName(), "Dara");
  (*b)->accept();
  ASSERT_TRUE(spinUntil([&] { return phaseIs(*a, CallPhase::live); }));

  for (int i = 0; i < 10; ++i) a->gear->speak(TestGear::frame(static_cast<uint8_t>(i)));
  for (int i = 0; i < 10; ++i) b->gear->speak(TestGear::frame(static_cast<uint8_t>(100 + i)));
  ASSERT_TRUE(spinUntil([&] { return b->gear->heard.size() == 10 && a->gear->heard.size() == 10; }));
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(b->gear->heard[i], TestGear::frame(static_cast<uint8_t>(i)));
    EXPECT_EQ(a->gear->heard[i], TestGear::frame(static_cast<uint8_t>(100 + i)));
  }

  (*b)->hangup();
  ASSERT_TRUE(spinUntil([&] { return phaseIs(*a, CallPhase::idle); }));
  ASSERT_EQ(a->log.size(), 1u);
  EXPECT_EQ(a->log[0].way, CallWay::outgoing);
  ASSERT_EQ(b->log.size(), 1u);
  EXPECT_EQ(b->log[0].way, CallWay::incoming);
  run((*a)->close());
  run((*b)->close());
  // Closing removes the link from the process-wide line.
  EXPECT_EQ(PartyLine::instance().find(idOfSeed(1)), nullptr);
}

TEST_F(MemoryCall, NumbersNobodyHoldsAreUnreachable) {
  auto a = openPhone(1);
  // A number that no link holds fails as unreachable, and the handset returns to idle.
  run((*a)->dial(PhoneAddress{idOfSeed(7), "memory", ""}, ""));
  EXPECT_EQ((*a)->fault(), PhoneFault::unreachable);
  EXPECT_EQ((*a)->phase(), CallPhase::idle);
}

TEST_F(MemoryCall, CallIdsAreNormalisedOnTheWay) {
  // These are bare links. Handlers that are not needed are passed as null, and only to collects
  // signals.
  MemoryPhoneLink from(line_), to(line_);
  std::vector<PhoneSignal> got;
  run(from.start(nullptr, nullptr, nullptr, seedBytes(1)));
  run(to.start(nullptr, nullptr, [&](const PhoneSignal& s) { got.push_back(s); }, seedBytes(2)));
  // The expected ids fit keeping only the digits and left-padding them with zeros to eight: X12
  // gives 12, then 00000012; ABCDEF0123 gives 0123, then 00000123.
  run(from.invite("memory", "X12", idOfSeed(2), "Dara", "addr"));
  from.reply("ABCDEF0123", idOfSeed(2), "busy");
  // A reply to a number nobody holds is dropped, so exactly two signals arrive.
  from.reply("1", idOfSeed(7), "busy");  // nobody holds it: dropped
  ASSERT_TRUE(spinUntil([&] { return got.size() == 2; }));
  // Each signal carries the sender's number. The invite also carries the name and address passed
  // to invite, while the busy reply leaves both empty.
  EXPECT_EQ(got[0], (PhoneSignal{idOfSeed(1), "invite", "00000012", "Dara", "addr"}));
  EXPECT_EQ(got[1], (PhoneSignal{idOfSeed(1), "busy", "00000123", "", ""}));
}

}  // namespace
}  // namespace vora
