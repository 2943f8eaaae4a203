// Microphone capture and the audio engine over Qt Multimedia: QAudioSource for capture (8 kHz
// mono 16-bit when the device takes it, else the device's rate, reported so the caller can
// decimate), QAudioSink in push mode for each buffer stream.
#pragma once

#include <map>
#include <memory>

#include <QAudioFormat>
#include <QAudioSink>
#include <QAudioSource>
#include <QByteArray>
#include <QObject>
#include <QTimer>

#include "app/platform/audio.h"

class QIODevice;

namespace vora {

class QtMicrophone : public Microphone {
 public:
  // The desktop grants access without a prompt; there must be a microphone to use.
  QCoro::Task<bool> hasPermission() override;
  std::unique_ptr<CaptureSession> createSession() override;
};

class QtCaptureSession : public QObject, public CaptureSession {
  Q_OBJECT

 public:
  ~QtCaptureSession() override;
  void onConfig(ConfigHandler handler) override { onConfig_ = std::move(handler); }
  QCoro::Task<> start(CaptureConfig config, ChunkHandler onChunk) override;
  QCoro::Task<> stop() override;

 private:
  void _read();

  ConfigHandler onConfig_;
  ChunkHandler onChunk_;
  std::unique_ptr<QAudioSource> source_;
  QIODevice* io_ = nullptr;
  QAudioFormat format_;
};

class QtAudioEngine : public QObject, public AudioEngine {
  Q_OBJECT

 public:
  QtAudioEngine();
  ~QtAudioEngine() override;

  bool initialized() const override { return initialized_; }
  QCoro::Task<> init() override;
  void deinit() override;
  AudioSourceId createBufferStream(size_t maxBytes, int sampleRate, int channels, PcmFormat format) override;
  QCoro::Task<AudioVoiceId> play(AudioSourceId source) override;
  void addData(AudioSourceId source, const QByteArray& pcm) override;
  void resetBuffer(AudioSourceId source) override;
  void stop(AudioVoiceId voice) override;
  void disposeSource(AudioSourceId source) override;

 private:
  struct Stream {
    size_t maxBytes = 0;
    QAudioFormat format;
    QByteArray queued;
    AudioVoiceId voice = 0;  // 0 while not playing
    std::unique_ptr<QAudioSink> sink;
    QIODevice* io = nullptr;
  };
  Stream& _stream(AudioSourceId source);
  // Moves queued PCM into the sinks as far as they take it.
  void _pump();

  bool initialized_ = false;
  uint64_t next_ = 0;
  std::map<AudioSourceId, Stream> streams_;
  QTimer pump_;
};

}  // namespace vora
