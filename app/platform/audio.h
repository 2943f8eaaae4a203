// Audio plug-ins: microphone capture of raw PCM, and a low-latency engine that plays pushed PCM
// buffer streams. Both hand their results back on the app's event loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include <QByteArray>
#include <QCoroTask>

namespace vora {

// --- microphone ---

// What a capture is asked for. The session may run at another rate; it says so through its
// configuration report.
struct CaptureConfig {
  int sampleRate = 8000;
  int channels = 1;
  // Voice-communication processing, where the platform offers it.
  bool autoGain = true;
  bool echoCancel = true;
  bool noiseSuppress = true;
};

class CaptureSession {
 public:
  // Raw signed 16-bit little-endian mono PCM, in chunks of any size.
  using ChunkHandler = std::function<void(const QByteArray& pcm)>;
  // The actual sample rate, whenever it is known or changes.
  using ConfigHandler = std::function<void(int sampleRate)>;

  // Disposing a session stops it.
  virtual ~CaptureSession() = default;
  virtual void onConfig(ConfigHandler handler) = 0;
  // Starts the raw stream; throws when it cannot start.
  virtual QCoro::Task<> start(CaptureConfig config, ChunkHandler onChunk) = 0;
  // Stops delivering chunks.
  virtual QCoro::Task<> stop() = 0;
};

class Microphone {
 public:
  virtual ~Microphone() = default;
  // Asks for access to the microphone the way the desktop does; true when granted (and a
  // microphone is there).
  virtual QCoro::Task<bool> hasPermission() = 0;
  virtual std::unique_ptr<CaptureSession> createSession() = 0;
};

// --- audio engine ---

using AudioSourceId = uint64_t;
using AudioVoiceId = uint64_t;

enum class PcmFormat { s16le };

class AudioEngine {
 public:
  virtual ~AudioEngine() = default;
  virtual bool initialized() const = 0;
  // Throws when no output can be opened.
  virtual QCoro::Task<> init() = 0;
  virtual void deinit() = 0;
  // A buffer stream that plays what is added to it, holding at most `maxBytes`; throws.
  virtual AudioSourceId createBufferStream(size_t maxBytes, int sampleRate, int channels, PcmFormat format) = 0;
  // Starts playing a source; gives the playing voice. Throws.
  virtual QCoro::Task<AudioVoiceId> play(AudioSourceId source) = 0;
  // Queues PCM on a buffer stream; throws for an unknown source or a full buffer.
  virtual void addData(AudioSourceId source, const QByteArray& pcm) = 0;
  // Drops what is queued and not yet played.
  virtual void resetBuffer(AudioSourceId source) = 0;
  virtual void stop(AudioVoiceId voice) = 0;
  virtual void disposeSource(AudioSourceId source) = 0;
};

}  // namespace vora
