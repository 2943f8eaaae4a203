// The handset's audio over the platform: the microphone plug-in captures 8 kHz mono 16-bit PCM
// (decimated when the device runs faster), framed into μ-law; the audio engine plug-in plays
// received frames and the ringer's tones on one pushed buffer stream.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <QTimer>

#include "app/phone/phone_gear.h"
#include "app/phone/ulaw.h"
#include "app/platform/audio.h"

namespace vora {

inline constexpr size_t kSpeakerBufferBytes = 8 * 1024 * 1024;
inline constexpr std::chrono::milliseconds kRingTick{20};

class HandsetGear : public PhoneGear {
  Q_OBJECT

 public:
  // Either plug-in may be missing: without a microphone up() fails with "mic", without an
  // engine nothing is played.
  HandsetGear(std::shared_ptr<Microphone> microphone, std::shared_ptr<AudioEngine> engine,
              QObject* parent = nullptr);
  ~HandsetGear() override;

  QCoro::Task<> up() override;
  QCoro::Task<> down() override;
  QCoro::Task<> ring(std::string mode) override;
  void hear(const QByteArray& frame) override;

  // One captured PCM chunk (the recorder's handler).
  void _takePcm(const QByteArray& chunk);
  // One 20 ms step of the ringer.
  void _ringTick();

  // --- state, for tests ---
  int decimation() const { return framer_.decimation(); }
  bool ringing() const { return ringTimer_.isActive(); }
  int ringTickCount() const { return ringTick_; }
  bool speakerOpen() const { return source_.has_value(); }
  bool capturing() const { return recorder_ != nullptr; }

 private:
  struct Opening;
  QCoro::Task<> _ensureSpeaker();
  QCoro::Task<> _openSpeaker(std::shared_ptr<Opening> opening, uint64_t generation);
  QCoro::Task<> _startCapture();
  void _play(const QByteArray& pcm);

  std::shared_ptr<Microphone> microphone_;
  std::shared_ptr<AudioEngine> engine_;
  VoiceFramer framer_;
  std::shared_ptr<CaptureSession> recorder_;
  std::optional<AudioSourceId> source_;
  std::optional<AudioVoiceId> voice_;
  std::shared_ptr<Opening> opening_;
  uint64_t speakerGeneration_ = 0;
  QTimer ringTimer_;
  std::string ringMode_;
  int ringTick_ = 0;
  uint64_t tonePhase_ = 0;
};

}  // namespace vora
