// Signal lines, call ids and audio packets.
#include <gtest/gtest.h>

#include <numeric>

#include "app/phone/phone_signal.h"

namespace vora {
namespace {

TEST(PhoneSignalLine, WritesOnlyNonEmptyFieldsInOrder) {
  // phoneLine writes op, then call, then name and addr, each only when non-empty. Feeding a line
  // back through phoneSignal gives the same fields, with the peer as sender.
  EXPECT_EQ(phoneLine("0a1b2c3d", "accept"), R"({"op":"accept","call":"0a1b2c3d"})");
  EXPECT_EQ(phoneLine("0a1b2c3d", "invite", "Dara", "QQ=="),
            R"({"op":"invite","call":"0a1b2c3d","name":"Dara","addr":"QQ=="})");
  EXPECT_EQ(phoneLine("0a1b2c3d", "invite", "", "QQ=="), R"({"op":"invite","call":"0a1b2c3d","addr":"QQ=="})");
  auto back = phoneSignal("peer", phoneLine("0a1b2c3d", "invite", "Dara", "QQ=="));
  EXPECT_EQ(back, (PhoneSignal{"peer", "invite", "0a1b2c3d", "Dara", "QQ=="}));
}

TEST(PhoneSignalLine, ReadsOnlyWellFormedSignals) {
  // The same line is accepted with each of these five ops.
  for (std::string op : {"invite", "accept", "decline", "hangup", "busy"}) {
    EXPECT_TRUE(phoneSignal("p", R"({"op":")" + op + R"(","call":"00000000"})")) << op;
  }
  // The rejected lines cover text that is not a JSON object, an unknown or missing op, a missing
  // call, a call that is not exactly eight lower-case hex digits, and an addr longer than 4000
  // characters.
  const std::vector<std::string> rejected = {
      "", "not json", "[]", R"("text")",
      R"({"op":"ring","call":"00000000"})",
      R"({"call":"00000000"})",
      R"({"op":"accept","call":"0000000"})",
      R"({"op":"accept","call":"000000000"})",
      R"({"op":"accept","call":"0000000G"})",
      R"({"op":"accept","call":"ABCDEF01"})",
      R"({"op":"accept"})",
      R"({"op":"invite","call":"00000000","addr":")" + std::string(4001, 'A') + R"("})",
  };
  for (const std::string& line : rejected) EXPECT_FALSE(phoneSignal("p", line)) << line.substr(0, 60);

  // Reading an invite trims the name, turns the newline into a space and cuts it to 24 characters.
  // It trims the addr, ignores the unknown key x and takes the sender from the first argument.
  auto s = phoneSignal("p", R"({"op":"invite","call":"deadbeef","name":" A\nname longer than twenty four ","addr":"  QQ== ","x":1})");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->name, "A name longer than twent");
  EXPECT_EQ(s->addr, "QQ==");
  EXPECT_EQ(s->from, "p");
}

TEST(PhoneCallIds, CallIdOfKeepsHexDigitsPaddedOrCut) {
  // callIdOf keeps only lower-case hex digits, cuts them to the first eight and pads short results
  // with leading zeros. So "DEAD-be:ef" keeps b, e, e and f and becomes 0000beef.
  EXPECT_EQ(callIdOf("deadbeef"), "deadbeef");
  EXPECT_EQ(callIdOf("12"), "00000012");
  EXPECT_EQ(callIdOf("x-y-z"), "00000000");
  EXPECT_EQ(callIdOf("0123456789abcdef"), "01234567");
  EXPECT_EQ(callIdOf("DEAD-be:ef"), "0000beef");
}

TEST(PhoneCallIds, FreshIdsAreEightHexDigitsEvenWhenSmall) {
  // generation 0 contributes nothing: the id is the time's low 32 bits.
  EXPECT_EQ(freshCallId(0, 0x1F), "0000001f");
  // With time 0 the id is the generation's product alone. Generation 1 gives the multiplier
  // itself, and generation 2 gives twice it, 0x13c6ef362, cut to its low 32 bits, 3c6ef362.
  EXPECT_EQ(freshCallId(1, 0), "9e3779b1");
  // Both parts cancel out to zero.
  EXPECT_EQ(freshCallId(1, 0x9E3779B1), "00000000");
  // Only the low 32 bits of the product and of the time count.
  EXPECT_EQ(freshCallId(3, (int64_t{5} << 32) | 1), freshCallId(3, 1));
  EXPECT_EQ(freshCallId(2, 0), "3c6ef362");
}

TEST(PhoneAudioPackets, PackAndUnpack) {
  std::array<uint8_t, 160> frame;
  std::iota(frame.begin(), frame.end(), uint8_t{0});
  // A packet is 163 bytes: the marker 0xA1, the sequence high byte then low byte, and the 160
  // frame bytes. Packets of 162 or 164 bytes, or with another marker, do not unpack.
  AudioPacket p = packAudio(0xABCD, frame);
  EXPECT_EQ(p[0], 0xA1);
  EXPECT_EQ(p[1], 0xAB);
  EXPECT_EQ(p[2], 0xCD);
  auto u = unpackAudio(p);
  ASSERT_TRUE(u);
  EXPECT_EQ(u->sequence, 0xABCD);
  EXPECT_TRUE(std::equal(u->frame.begin(), u->frame.end(), frame.begin(), frame.end()));

  std::vector<uint8_t> bytes(p.begin(), p.end());
  EXPECT_FALSE(unpackAudio(std::span(bytes).first(162)));
  bytes.push_back(0);
  EXPECT_FALSE(unpackAudio(bytes));
  bytes.pop_back();
  bytes[0] = 0xA2;
  EXPECT_FALSE(unpackAudio(bytes));
}

TEST(PhoneAudioPackets, PlaysOnlyNewerPacketsAcrossTheWrap) {
  // With no sequence yet played, any packet counts as newer. Otherwise the difference modulo 65536
  // must lie between 1 and 32768. For example, 0 after 65535 differs by 1 and plays, while 5 +
  // 32769 after 5 differs by 32769 and is taken as older.
  EXPECT_TRUE(audioIsNewer(0, std::nullopt));
  EXPECT_TRUE(audioIsNewer(40000, std::nullopt));
  EXPECT_TRUE(audioIsNewer(0, 65535));        // wraps
  EXPECT_TRUE(audioIsNewer(6, 5));
  EXPECT_TRUE(audioIsNewer(5 + 32768, 5));    // the far edge still counts as newer
  EXPECT_FALSE(audioIsNewer(5, 5));           // repeat
  EXPECT_FALSE(audioIsNewer(4, 5));           // older by 1
  EXPECT_FALSE(audioIsNewer(static_cast<uint16_t>(5 + 32769), 5));  // older by 32767
  EXPECT_FALSE(audioIsNewer(65535, 0));
}

}  // namespace
}  // namespace vora
