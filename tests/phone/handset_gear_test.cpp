// The handset's audio gear against fake microphone and audio engine plug-ins.
#include <gtest/gtest.h>

#include "app/phone/handset_gear.h"
#include "tests/phone/fake_audio.h"
#include "tests/phone/phone_fixture.h"

namespace vora {
namespace {

using namespace phonetest;
using namespace audiotest;

// Writes each sample as little-endian 16-bit PCM. For example, -1234 is 0xFB2E, which is written
// as 0x2E then 0xFB.
QByteArray pcmOf(const std::vector<int16_t>& samples) {
  QByteArray out;
  for (int16_t s : samples) {
    auto u = static_cast<uint16_t>(s);
    out.append(static_cast<char>(u & 0xFF));
    out.append(static_cast<char>(u >> 8));
  }
  return out;
}

QByteArray bytes(const std::vector<uint8_t>& v) {
  return QByteArray(reinterpret_cast<const char*>(v.data()), static_cast<qsizetype>(v.size()));
}

class HandsetGearTest : public ::testing::Test {
 protected:
  void SetUp() override {
    p2p::test::ensureApp();
    // Each frame the gear emits on mic is collected in order.
    QObject::connect(&gear, &PhoneGear::mic, [this](const QByteArray& f) { frames.push_back(f); });
  }
  std::shared_ptr<FakeMicrophone> mic = std::make_shared<FakeMicrophone>();
  std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
  HandsetGear gear{mic, engine};
  std::vector<QByteArray> frames;
};

TEST_F(HandsetGearTest, UpOpensTheSpeakerAndCapturesVoiceFrames) {
  run(gear.up());
  EXPECT_TRUE(gear.speakerOpen());
  EXPECT_TRUE(gear.capturing());
  ASSERT_NE(mic->last, nullptr);
  // Capture is requested at 8000 Hz mono, with auto gain, echo cancelling and noise suppression
  // all on.
  EXPECT_EQ(mic->last->asked.sampleRate, 8000);
  EXPECT_EQ(mic->last->asked.channels, 1);
  EXPECT_TRUE(mic->last->asked.autoGain && mic->last->asked.echoCancel && mic->last->asked.noiseSuppress);
  EXPECT_EQ(engine->voices.size(), 1u);
  // The speaker stream is created with an 8 MiB buffer and the same rate and channel count.
  EXPECT_EQ(engine->asked.maxBytes, 8u * 1024 * 1024);
  EXPECT_EQ(engine->asked.rate, 8000);
  EXPECT_EQ(engine->asked.channels, 1);

  // 321 bytes: 160 samples and an unused odd byte; a 1-byte chunk is ignored.
  QByteArray chunk = pcmOf(std::vector<int16_t>(160, -1234));
  chunk.append('\x55');
  mic->last->chunk(chunk);
  mic->last->chunk(QByteArray(1, 'x'));
  ASSERT_EQ(frames.size(), 1u);
  // One μ-law byte is written per sample, so 160 samples of -1234 give 160 identical encoded
  // bytes.
  EXPECT_EQ(frames[0], QByteArray(160, static_cast<char>(ulawEncode(-1234))));

  // Received frames are decoded onto the speaker; other sizes are dropped.
  gear.hear(QByteArray(160, static_cast<char>(0x80)));
  // Only 160-byte frames are decoded; 159- and 161-byte frames never reach the engine.
  gear.hear(QByteArray(159, 'x'));
  gear.hear(QByteArray(161, 'x'));
  ASSERT_EQ(engine->added().size(), 1u);
  EXPECT_EQ(engine->added()[0], bytes(ulawToPcm16(std::vector<uint8_t>(160, 0x80))));

  run(gear.down());
  EXPECT_FALSE(gear.capturing());
  EXPECT_FALSE(gear.speakerOpen());
  EXPECT_TRUE(engine->voices.empty());
  EXPECT_TRUE(engine->sources.empty());
  EXPECT_FALSE(engine->initialised);
}

TEST_F(HandsetGearTest, DecimatesToTheReportedRate) {
  struct Case {
    int rate;
    int decimation;
  };
  // The expected factors are not all rate divided by 8000: 44100 gives 6, 200000 gives 12, and
  // 4000 gives 1.
  for (Case c : {Case{48000, 6}, Case{44100, 6}, Case{16000, 2}, Case{200000, 12}, Case{4000, 1}}) {
    HandsetGear fresh(mic, std::make_shared<FakeEngine>());
    std::vector<QByteArray> got;
    QObject::connect(&fresh, &PhoneGear::mic, [&](const QByteArray& f) { got.push_back(f); });
    run(fresh.up());
    // The rate is reported through the config handler after up(), and the gear derives its
    // decimation from it.
    mic->last->config(c.rate);
    EXPECT_EQ(fresh.decimation(), c.decimation) << c.rate;
    // Only every n-th sample is kept: those are loud, the others quiet.
    std::vector<int16_t> samples;
    // Feeds 160 times n samples and makes loud only those whose index i is a multiple of n; with n
    // = 6 these are 6, 12, and so on. A frame of 160 loud samples proves that exactly those
    // samples were kept.
    for (int i = 1; i <= 160 * c.decimation; ++i) samples.push_back(i % c.decimation == 0 ? 20000 : 100);
    mic->last->chunk(pcmOf(samples));
    ASSERT_EQ(got.size(), 1u) << c.rate;
    EXPECT_EQ(got[0], QByteArray(160, static_cast<char>(ulawEncode(20000)))) << c.rate;
    run(fresh.down());
  }
}

TEST_F(HandsetGearTest, CaptureWithoutMicrophoneAccessFailsWithMic) {
  mic->granted = false;
  try {
    // With permission denied, up() throws a GearError with code "mic".
    run(gear.up());
    FAIL() << "up() succeeded";
  } catch (const GearError& e) {
    EXPECT_EQ(e.code(), "mic");
  }
  // A gear with no microphone at all also refuses to come up.
  HandsetGear noMic(nullptr, engine);
  EXPECT_THROW(run(noMic.up()), GearError);
}

TEST_F(HandsetGearTest, RingCadenceAndContinuousTone) {
  run(gear.ring("in"));
  EXPECT_TRUE(gear.ringing());
  // One whole cycle of the incoming ring, then the first tick of the next.
  for (int t = 0; t < 151; ++t) gear._ringTick();
  // After 151 ticks the cycle counter has wrapped to 1, and 41 frames were written. Frame i
  // continues the 425 Hz tone at sample offset 160 times i.
  EXPECT_EQ(gear.ringTickCount(), 1);
  const auto& added = engine->added();
  ASSERT_EQ(added.size(), 41u);
  for (size_t i = 0; i < added.size(); ++i) EXPECT_EQ(added[i], bytes(toneFrame(425, 160 * i))) << i;

  // Switching mode resets the tick counter.
  run(gear.ring("out"));
  EXPECT_EQ(gear.ringTickCount(), 0);
  engine->added().clear();
  for (int t = 0; t < 200; ++t) gear._ringTick();
  // The outgoing tone writes on every fourth tick, so 200 ticks give 50 frames of 440 Hz.
  ASSERT_EQ(engine->added().size(), 50u);
  // The tone phase runs on from the incoming ring.
  EXPECT_EQ(engine->added()[0], bytes(toneFrame(440, 160 * 41)));

  // Silence stops the ringer, so a further tick writes nothing.
  run(gear.ring(""));
  EXPECT_FALSE(gear.ringing());
  engine->added().clear();
  gear._ringTick();
  EXPECT_TRUE(engine->added().empty());
  // The ringer and the call share one speaker stream.
  EXPECT_EQ(engine->made, 1);
}

TEST_F(HandsetGearTest, SilenceRightAfterRingingLeavesNoTimer) {
  // With the gate closed, ring's play() is held. Silence arrives before the ring coroutine
  // finishes, and no ring timer may survive it.
  engine->playGate.open = false;
  auto ringing = gear.ring("in");
  run(gear.ring(""));
  engine->playGate.release();
  run(std::move(ringing));
  EXPECT_TRUE(gear.speakerOpen());
  EXPECT_FALSE(gear.ringing());
}

TEST_F(HandsetGearTest, ConcurrentCallersShareOneSpeakerOpening) {
  // ring and up both wait on the same pending speaker opening, so only one stream is made and the
  // engine is initialised once.
  engine->playGate.open = false;
  auto ringing = gear.ring("out");
  auto upping = gear.up();
  engine->playGate.release();
  run(std::move(ringing));
  run(std::move(upping));
  EXPECT_EQ(engine->made, 1);
  EXPECT_EQ(engine->inits, 1);
  EXPECT_TRUE(gear.ringing());
  EXPECT_TRUE(gear.capturing());
}

TEST_F(HandsetGearTest, DownWhileTheSpeakerOpensLeavesNothingPlaying) {
  // down() runs while the speaker is still opening. The held up() then fails with "closed", ring
  // finishes without playing, and every voice and source is gone.
  engine->playGate.open = false;
  auto upping = gear.up();
  auto ringing = gear.ring("in");
  run(gear.down());
  engine->playGate.release();
  try {
    run(std::move(upping));
    FAIL() << "up() succeeded after down()";
  } catch (const GearError& e) {
    EXPECT_EQ(e.code(), "closed");
  }
  run(std::move(ringing));
  EXPECT_FALSE(gear.speakerOpen());
  EXPECT_FALSE(gear.ringing());
  EXPECT_FALSE(gear.capturing());
  EXPECT_TRUE(engine->voices.empty());
  EXPECT_TRUE(engine->sources.empty());
  // The next call opens a fresh speaker.
  run(gear.up());
  // After that teardown, up() opens a fresh speaker with one voice.
  EXPECT_TRUE(gear.speakerOpen());
  EXPECT_EQ(engine->voices.size(), 1u);
}

TEST_F(HandsetGearTest, SilentGearDoesNothing) {
  // SilentGear emits no mic frame through up, ring, hear or down, even after the event loop has
  // spun.
  SilentGear silent;
  int heard = 0;
  QObject::connect(&silent, &PhoneGear::mic, [&](const QByteArray&) { ++heard; });
  run(silent.up());
  run(silent.ring("in"));
  silent.hear(QByteArray(160, 0));
  run(silent.down());
  spin(30);
  EXPECT_EQ(heard, 0);
}

}  // namespace
}  // namespace vora
