// μ-law coding, the capture framer and the ringer's cadence and tones.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/phone/ulaw.h"

namespace vora {
namespace {

// Packs samples as 16-bit little-endian bytes, low byte first, the layout the μ-law helpers read
// and write.
std::vector<uint8_t> pcm(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> out;
  for (int16_t s : samples) {
    auto u = static_cast<uint16_t>(s);
    out.push_back(static_cast<uint8_t>(u & 0xFF));
    out.push_back(static_cast<uint8_t>(u >> 8));
  }
  return out;
}

TEST(Ulaw, EdgeValues) {
  // 0xFF and 0x7F both decode to zero. The extreme codes decode to ±32124, and encoding clips at
  // 32635, so 32767 and 32635 give the same code.
  EXPECT_EQ(ulawDecode(0xFF), 0);
  EXPECT_EQ(ulawDecode(0x7F), 0);
  EXPECT_EQ(ulawDecode(0x00), -32124);
  EXPECT_EQ(ulawDecode(0x80), 32124);
  EXPECT_EQ(ulawEncode(0), 0xFF);
  EXPECT_EQ(ulawEncode(-32768), 0x00);
  EXPECT_EQ(ulawEncode(32767), 0x80);
  EXPECT_EQ(ulawEncode(32635), 0x80);
  EXPECT_EQ(ulawEncode(-1), 0x7F);
  EXPECT_EQ(ulawToPcm16(std::vector<uint8_t>{0x00, 0x80, 0xFF}), pcm({-32124, 32124, 0}));
}

TEST(Ulaw, EveryCodeSurvivesARoundTripAndEncodingIsMonotonic) {
  for (int code = 0; code < 256; ++code) {
    auto c = static_cast<uint8_t>(code);
    int16_t s = ulawDecode(c);
    // Negative and positive zero decode alike; every other code comes back as itself.
    if (c == 0x7F) continue;
    EXPECT_EQ(ulawEncode(s), c) << code;
  }
  // Larger samples never give a smaller magnitude.
  int last = -1;
  // A step of 7 covers the positive range quickly. The allowed error grows with the sample: at x =
  // 1000 it is (1000 + 132) / 16 = 70.
  for (int x = 0; x <= 32767; x += 7) {
    int magnitude = std::abs(ulawDecode(ulawEncode(static_cast<int16_t>(x))));
    EXPECT_GE(magnitude, last);
    last = magnitude;
    // Decoding gives the lower edge of the segment step the sample fell in.
    EXPECT_LE(std::abs(magnitude - x), (x + 132) / 16) << x;
  }
}

TEST(Ulaw, DecimationFromTheReportedRate) {
  // The factor is the reported rate divided by 8000 and rounded, capped at 12. So 44100 gives
  // 5.5125, which rounds to 6, and 200000 gives 25, which is capped to 12. Rates below 8000, zero
  // and NaN give no factor.
  EXPECT_EQ(decimationFor(8000), 1);
  EXPECT_EQ(decimationFor(16000), 2);
  EXPECT_EQ(decimationFor(44100), 6);   // 5.5125 rounds to 6
  EXPECT_EQ(decimationFor(48000), 6);
  EXPECT_EQ(decimationFor(200000), 12);
  EXPECT_EQ(decimationFor(7999), std::nullopt);
  EXPECT_EQ(decimationFor(0), std::nullopt);
  EXPECT_EQ(decimationFor(std::nan("")), std::nullopt);
}

TEST(VoiceFramerTest, FramesEvery160KeptSamples) {
  // The framer turns each byte pair into a sample, keeps one sample in every decimation, and hands
  // a 160-byte μ-law frame to the callback each time 160 samples have been kept. A trailing odd
  // byte is dropped and not carried over, as the one-byte chunk shows.
  VoiceFramer f;
  std::vector<std::vector<uint8_t>> frames;
  auto take = [&](const std::vector<uint8_t>& chunk) {
    f.take(chunk, [&](std::span<const uint8_t> frame) { frames.emplace_back(frame.begin(), frame.end()); });
  };
  // 321 bytes: 160 samples, the odd byte unused.
  std::vector<uint8_t> chunk = pcm(std::vector<int16_t>(160, 1000));
  chunk.push_back(0x7F);
  take(chunk);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0], std::vector<uint8_t>(160, ulawEncode(1000)));
  take({0x10});  // one byte: ignored
  EXPECT_EQ(f.samplesSeen(), 160u);
  EXPECT_EQ(f.buffered(), 0u);

  // Decimation 6: of samples 1..960 only every sixth (6, 12, ...) is kept.
  f.clear();
  frames.clear();
  f.setDecimation(6);
  std::vector<int16_t> ramp;
  // Only every sixth sample is 8000 and the rest are -8000. A frame made only of the 8000 code
  // shows that the framer keeps the last sample of each group of six.
  for (int i = 1; i <= 960; ++i) ramp.push_back(static_cast<int16_t>(i % 6 == 0 ? 8000 : -8000));
  take(pcm(ramp));
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0], std::vector<uint8_t>(160, ulawEncode(8000)));

  // Split across odd-sized chunks the result is the same.
  f.clear();
  frames.clear();
  std::vector<uint8_t> bytes = pcm(ramp);
  size_t at = 0;
  // Every chunk size is even, so no byte is dropped at a boundary: 1106 of the 1920 bytes go in
  // four pieces and the remaining 814 in one.
  for (size_t size : {2u, 4u, 100u, 1000u}) {
    take(std::vector<uint8_t>(bytes.begin() + at, bytes.begin() + at + size));
    at += size;
  }
  take(std::vector<uint8_t>(bytes.begin() + at, bytes.end()));
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0], std::vector<uint8_t>(160, ulawEncode(8000)));
}

TEST(Ringer, CadencesAndTones) {
  std::vector<int> in;
  // The incoming cadence repeats every 150 ticks: on for 0 to 19, off for 20 to 29, on for 30 to
  // 49, then off until 149. That gives 40 sounding ticks per cycle. The outgoing cadence sounds
  // for ticks 0 to 49 of a 200-tick cycle, and an empty mode never sounds.
  for (int t = 0; t < 150; ++t) {
    if (ringSounds("in", t)) in.push_back(t);
  }
  ASSERT_EQ(in.size(), 40u);
  EXPECT_EQ(in.front(), 0);
  EXPECT_TRUE(ringSounds("in", 19) && !ringSounds("in", 20) && !ringSounds("in", 29) && ringSounds("in", 30));
  EXPECT_TRUE(ringSounds("in", 49) && !ringSounds("in", 50) && !ringSounds("in", 149) && ringSounds("in", 150));
  EXPECT_TRUE(ringSounds("out", 0) && ringSounds("out", 49) && !ringSounds("out", 50) && !ringSounds("out", 199));
  EXPECT_FALSE(ringSounds("", 0));
  EXPECT_EQ(ringCycleTicks("in"), 150);
  EXPECT_EQ(ringCycleTicks("out"), 200);
  EXPECT_EQ(ringFrequency("in"), 425.0);
  EXPECT_EQ(ringFrequency("out"), 440.0);

  // A tone frame continues the sine where the previous one ended.
  auto a = toneFrame(440, 0);
  auto b = toneFrame(440, 160);
  ASSERT_EQ(a.size(), 320u);
  auto sampleAt = [](const std::vector<uint8_t>& f, size_t i) {
    return static_cast<int16_t>(static_cast<uint16_t>(f[2 * i] | (f[2 * i + 1] << 8)));
  };
  EXPECT_EQ(sampleAt(a, 0), 0);
  EXPECT_EQ(sampleAt(a, 1), static_cast<int16_t>(std::round(std::sin(2 * M_PI * 440 / 8000) * 9000)));
  for (size_t i = 0; i < 160; ++i) {
    double want = std::round(std::sin(2 * M_PI * 440 * static_cast<double>(160 + i) / 8000) * 9000);
    EXPECT_EQ(sampleAt(b, i), static_cast<int16_t>(want));
  }
}

}  // namespace
}  // namespace vora
