// Fake microphone and audio engine plug-ins for the audio gear's tests and benchmarks.
#pragma once

#include <coroutine>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include <QByteArray>

#include "app/platform/audio.h"

namespace vora::audiotest {

// Holds coroutines until opened; open at first unless closed by the test.
struct Gate {
  // While true, co_await passes straight through. Tests set it to false to hold every coroutine
  // that awaits the gate until release() is called.
  bool open = true;
  std::vector<std::coroutine_handle<>> waiting;
  // The waiting list is taken out before any handle is resumed. A resumed coroutine therefore sees
  // an empty list, and because open is already true it will not park again.
  void release() {
    open = true;
    for (auto h : std::exchange(waiting, {})) h.resume();
  }
  auto operator co_await() {
    struct Awaiter {
      Gate& g;
      bool await_ready() const noexcept { return g.open; }
      // await_suspend returns void, so a coroutine that reaches it always suspends; its handle is
      // parked until release() resumes it.
      void await_suspend(std::coroutine_handle<> h) { g.waiting.push_back(h); }
      void await_resume() const noexcept {}
    };
    return Awaiter{*this};
  }
};

class FakeSession : public CaptureSession {
 public:
  void onConfig(ConfigHandler h) override { config = std::move(h); }
  // Keeps the requested config and the chunk handler, so tests can check what was asked for and
  // push PCM in through chunk.
  QCoro::Task<> start(CaptureConfig c, ChunkHandler h) override {
    asked = c;
    chunk = std::move(h);
    started = true;
    co_return;
  }
  QCoro::Task<> stop() override {
    stopped = true;
    co_return;
  }
  ConfigHandler config;
  ChunkHandler chunk;
  CaptureConfig asked;
  bool started = false;
  bool stopped = false;
};

class FakeMicrophone : public Microphone {
 public:
  QCoro::Task<bool> hasPermission() override { co_return granted; }
  std::unique_ptr<CaptureSession> createSession() override {
    auto s = std::make_unique<FakeSession>();
    // last is a non-owning pointer to the newest session. The caller owns the session, so last is
    // only valid while that session lives.
    last = s.get();
    return s;
  }
  bool granted = true;
  FakeSession* last = nullptr;
};

class FakeEngine : public AudioEngine {
 public:
  bool initialized() const override { return initialised; }
  QCoro::Task<> init() override {
    ++inits;
    initialised = true;
    co_return;
  }
  void deinit() override { initialised = false; }
  // next is pre-incremented from 0, so ids start at 1. Each new stream gets an empty buffer list,
  // and made counts how many streams were created.
  AudioSourceId createBufferStream(size_t maxBytes, int rate, int channels, PcmFormat) override {
    asked = {maxBytes, rate, channels};
    ++made;
    sources[++next] = {};
    return next;
  }
  QCoro::Task<AudioVoiceId> play(AudioSourceId source) override {
    // play waits on playGate before it adds a voice. The voice id is the source id plus 1000, so
    // source 1 plays as voice 1001.
    co_await playGate;
    voices.insert(source + 1000);
    co_return source + 1000;
  }
  void addData(AudioSourceId source, const QByteArray& pcm) override {
    auto it = sources.find(source);
    // Adding to a disposed or unknown source throws, so a test fails if audio is written after
    // disposeSource.
    if (it == sources.end()) throw std::runtime_error("gone");
    if (onAdded) onAdded(pcm);
    if (keep) it->second.push_back(pcm);
  }
  void resetBuffer(AudioSourceId source) override { sources.at(source).clear(); }
  void stop(AudioVoiceId voice) override { voices.erase(voice); }
  void disposeSource(AudioSourceId source) override { sources.erase(source); }

  // Everything added to the one live source.
  std::vector<QByteArray>& added() { return sources.begin()->second; }

  struct Asked {
    size_t maxBytes = 0;
    int rate = 0;
    int channels = 0;
  } asked;
  // Called with every PCM buffer added, as it is added.
  std::function<void(const QByteArray&)> onAdded;
  bool keep = true;  // keep what is added (tests) or only pass it to onAdded (benchmarks)
  bool initialised = false;
  int inits = 0;
  int made = 0;
  AudioSourceId next = 0;
  // added() returns the first entry of this map, so it needs at least one live source.
  std::map<AudioSourceId, std::vector<QByteArray>> sources;
  std::set<AudioVoiceId> voices;
  Gate playGate;
};

}  // namespace vora::audiotest
