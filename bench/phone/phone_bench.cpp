// The audio path of a live call between two handsets on loopback peer hubs, with the handset
// gear on both ends over fake microphone and speaker plug-ins:
//   BM_MicToSpeaker  one frame from the caller's _onMic to the decoded PCM handed to the
//                    callee's speaker (median and p99 as counters, in microseconds);
//   BM_LiveCallCpu   process CPU time per second of a call with 20 ms of synthetic audio
//                    captured on both ends every 20 ms (as a fraction of one core).
// Plus the pure per-frame costs of μ-law coding and packet handling.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>

#include "app/identity/key_rules.h"
#include "app/phone/handset.h"
#include "app/phone/handset_gear.h"
#include "app/phone/iroh_phone_link.h"
#include "app/phone/phone_signal.h"
#include "app/phone/ulaw.h"
#include "tests/p2p/p2p_test_support.h"
#include "tests/phone/fake_audio.h"

namespace vora {
namespace {

using p2p::test::run;
using p2p::test::spinUntil;

std::string numberOf(uint8_t fill) {
  Seed seed;
  seed.fill(fill);
  return z32Encode(DeviceKey::fromSeed(seed).publicKey());
}

// One end of the call: a hub, the handset gear over fakes, the handset.
struct End {
  std::shared_ptr<IrohHub> hub = IrohHub::create({});
  std::shared_ptr<audiotest::FakeMicrophone> mic = std::make_shared<audiotest::FakeMicrophone>();
  std::shared_ptr<audiotest::FakeEngine> engine = std::make_shared<audiotest::FakeEngine>();
  std::shared_ptr<HandsetGear> gear = std::make_shared<HandsetGear>(mic, engine);
  Handset handset{gear, std::make_shared<IrohPhoneLink>(hub), nullptr, nullptr, nullptr};

  explicit End(uint8_t fill) {
    engine->keep = false;
    run(handset.open(numberOf(fill), std::vector<uint8_t>(32, fill)));
    spinUntil([&] { return !handset.addr().empty(); });
  }
  ~End() { run(handset.close()); }
};

// Two ends in a live call with both gears up.
struct Call {
  End a{1};
  End b{2};
  Call() {
    run(a.handset.dial(PhoneAddress{b.handset.number(), b.handset.addr(), ""}, ""));
    spinUntil([&] { return b.handset.phase() == CallPhase::ringing; });
    b.handset.accept();
    spinUntil([&] {
      return a.handset.phase() == CallPhase::live && a.gear->capturing() && b.gear->capturing();
    });
  }
  bool live() const { return a.handset.phase() == CallPhase::live && b.handset.phase() == CallPhase::live; }
};

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t i = static_cast<size_t>(std::ceil(p * static_cast<double>(v.size()))) - 1;
  return v[std::min(i, v.size() - 1)];
}

void BM_MicToSpeaker(benchmark::State& state) {
  p2p::test::ensureApp();
  Call call;
  if (!call.live()) {
    state.SkipWithError("call did not go live");
    return;
  }
  bool arrived = false;
  call.b.engine->onAdded = [&](const QByteArray&) { arrived = true; };
  const QByteArray frame(160, static_cast<char>(0x5A));
  std::vector<double> micros;
  size_t lost = 0;
  for (auto _ : state) {
    arrived = false;
    QElapsedTimer clock;
    clock.start();
    call.a.handset._onMic(frame);
    while (!arrived && clock.elapsed() < 200) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    const double us = static_cast<double>(clock.nsecsElapsed()) / 1000.0;
    if (arrived) {
      micros.push_back(us);
    } else {
      ++lost;
    }
    state.SetIterationTime(us / 1e6);
  }
  state.counters["median_us"] = percentile(micros, 0.5);
  state.counters["p99_us"] = percentile(micros, 0.99);
  state.counters["lost"] = static_cast<double>(lost);
}
BENCHMARK(BM_MicToSpeaker)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// 20 ms of a 300 Hz tone at 48 kHz (the gear keeps every sixth sample).
QByteArray captureChunk(uint64_t& phase) {
  QByteArray out(960 * 2, Qt::Uninitialized);
  for (int i = 0; i < 960; ++i, ++phase) {
    auto s = static_cast<int16_t>(std::sin(2 * M_PI * 300.0 * static_cast<double>(phase) / 48000.0) * 8000);
    auto u = static_cast<uint16_t>(s);
    out[2 * i] = static_cast<char>(u & 0xFF);
    out[2 * i + 1] = static_cast<char>(u >> 8);
  }
  return out;
}

void BM_LiveCallCpu(benchmark::State& state) {
  p2p::test::ensureApp();
  Call call;
  if (!call.live()) {
    state.SkipWithError("call did not go live");
    return;
  }
  call.a.mic->last->config(48000);
  call.b.mic->last->config(48000);
  size_t played = 0;
  call.a.engine->onAdded = [&](const QByteArray&) { ++played; };
  call.b.engine->onAdded = [&](const QByteArray&) { ++played; };
  const int seconds = static_cast<int>(state.range(0));
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    uint64_t phaseA = 0, phaseB = 0;
    int ticks = 0;
    QEventLoop loop;
    QTimer pace;
    pace.setTimerType(Qt::PreciseTimer);
    QObject::connect(&pace, &QTimer::timeout, &loop, [&] {
      call.a.mic->last->chunk(captureChunk(phaseA));
      call.b.mic->last->chunk(captureChunk(phaseB));
      if (++ticks == seconds * 50) loop.quit();
    });
    const double cpu0 = cpuSeconds();
    QElapsedTimer clock;
    clock.start();
    pace.start(20);
    loop.exec();
    cpu += cpuSeconds() - cpu0;
    wall += static_cast<double>(clock.nsecsElapsed()) / 1e9;
  }
  state.counters["cpu_per_call_second"] = cpu / std::max(wall, 1e-9);
  state.counters["frames_played"] = static_cast<double>(played);
}
BENCHMARK(BM_LiveCallCpu)->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond);

// --- pure per-frame costs ---

void BM_UlawEncodeFrame(benchmark::State& state) {
  VoiceFramer framer;
  framer.setDecimation(6);
  uint64_t phase = 0;
  const QByteArray chunk = captureChunk(phase);
  std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(chunk.constData()), static_cast<size_t>(chunk.size()));
  size_t frames = 0;
  for (auto _ : state) framer.take(bytes, [&](std::span<const uint8_t>) { ++frames; });
  benchmark::DoNotOptimize(frames);
}
BENCHMARK(BM_UlawEncodeFrame);

void BM_UnpackAndDecodeFrame(benchmark::State& state) {
  std::array<uint8_t, 160> frame{};
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7);
  AudioPacket packet = packAudio(7, frame);
  for (auto _ : state) {
    auto u = unpackAudio(packet);
    auto pcm = ulawToPcm16(u->frame);
    benchmark::DoNotOptimize(pcm.data());
  }
}
BENCHMARK(BM_UnpackAndDecodeFrame);

}  // namespace
}  // namespace vora

BENCHMARK_MAIN();
