#include "app/platform/linux/qt_audio.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include <QAudioDevice>
#include <QAudioSink>
#include <QAudioSource>
#include <QMediaDevices>

namespace vora {

namespace {

// The first channel of each frame as signed 16-bit little-endian samples.
QByteArray toMono16(const QByteArray& bytes, const QAudioFormat& format) {
  const int channels = std::max(1, format.channelCount());
  if (channels == 1 && format.sampleFormat() == QAudioFormat::Int16) return bytes;
  const int frameBytes = format.bytesPerFrame();
  if (frameBytes <= 0) return {};
  const qsizetype frames = bytes.size() / frameBytes;
  QByteArray out(frames * 2, Qt::Uninitialized);
  const char* in = bytes.constData();
  for (qsizetype i = 0; i < frames; ++i) {
    const char* f = in + i * frameBytes;
    int16_t s = 0;
    switch (format.sampleFormat()) {
      case QAudioFormat::UInt8:
        s = static_cast<int16_t>((static_cast<int>(static_cast<uint8_t>(f[0])) - 128) << 8);
        break;
      case QAudioFormat::Int16:
        std::memcpy(&s, f, 2);
        break;
      case QAudioFormat::Int32: {
        int32_t v;
        std::memcpy(&v, f, 4);
        s = static_cast<int16_t>(v >> 16);
        break;
      }
      case QAudioFormat::Float: {
        float v;
        std::memcpy(&v, f, 4);
        s = static_cast<int16_t>(std::clamp(v, -1.0f, 1.0f) * 32767.0f);
        break;
      }
      default:
        break;
    }
    std::memcpy(out.data() + i * 2, &s, 2);
  }
  return out;
}

// How much the audio server holds ahead of the speaker, how much more a playing stream keeps
// waiting behind it, and how long a capture chunk is.
constexpr qint64 kSinkBufferMicros = 60000;
constexpr qint64 kBacklogMicros = 40000;
constexpr qint64 kCaptureChunkMicros = 20000;

QAudioFormat voiceFormat(int sampleRate, int channels) {
  QAudioFormat f;
  f.setSampleRate(sampleRate);
  f.setChannelCount(channels);
  f.setSampleFormat(QAudioFormat::Int16);
  return f;
}

}  // namespace

// --- microphone ---

QCoro::Task<bool> QtMicrophone::hasPermission() { co_return !QMediaDevices::defaultAudioInput().isNull(); }

std::unique_ptr<CaptureSession> QtMicrophone::createSession() { return std::make_unique<QtCaptureSession>(); }

QtCaptureSession::~QtCaptureSession() {
  if (source_) source_->stop();
}

QCoro::Task<> QtCaptureSession::start(CaptureConfig config, ChunkHandler onChunk) {
  QAudioDevice device = QMediaDevices::defaultAudioInput();
  if (device.isNull()) throw std::runtime_error("mic");
  // The asked format when the device takes it, else mono 16-bit at the device's own rate, else
  // whatever the device prefers (converted to mono 16-bit here).
  QAudioFormat format = voiceFormat(config.sampleRate, config.channels);
  if (!device.isFormatSupported(format)) format = voiceFormat(device.preferredFormat().sampleRate(), 1);
  if (!device.isFormatSupported(format)) format = device.preferredFormat();
  format_ = format;
  onChunk_ = std::move(onChunk);
  source_ = std::make_unique<QAudioSource>(device, format);
  // Qt has no switch for the voice processing; the platform's audio server applies its own.
  source_->setBufferSize(format.bytesForDuration(kCaptureChunkMicros));
  io_ = source_->start();
  if (!io_ || source_->error() != QAudio::NoError) {
    source_.reset();
    io_ = nullptr;
    throw std::runtime_error("mic");
  }
  connect(io_, &QIODevice::readyRead, this, &QtCaptureSession::_read);
  if (onConfig_) onConfig_(format.sampleRate());
  co_return;
}

void QtCaptureSession::_read() {
  if (!io_) return;
  QByteArray bytes = io_->readAll();
  if (bytes.isEmpty() || !onChunk_) return;
  onChunk_(toMono16(bytes, format_));
}

QCoro::Task<> QtCaptureSession::stop() {
  onChunk_ = nullptr;
  if (io_) disconnect(io_, nullptr, this, nullptr);
  io_ = nullptr;
  if (source_) source_->stop();
  co_return;
}

// --- audio engine ---

QtAudioEngine::QtAudioEngine() {
  pump_.setInterval(10);
  connect(&pump_, &QTimer::timeout, this, &QtAudioEngine::_pump);
}

QtAudioEngine::~QtAudioEngine() { deinit(); }

QCoro::Task<> QtAudioEngine::init() {
  if (QMediaDevices::defaultAudioOutput().isNull()) throw std::runtime_error("speaker");
  initialized_ = true;
  co_return;
}

void QtAudioEngine::deinit() {
  pump_.stop();
  for (auto& [id, stream] : streams_) {
    if (stream.sink) stream.sink->stop();
  }
  streams_.clear();
  initialized_ = false;
}

QtAudioEngine::Stream& QtAudioEngine::_stream(AudioSourceId source) {
  auto it = streams_.find(source);
  if (it == streams_.end()) throw std::runtime_error("no such source");
  return it->second;
}

AudioSourceId QtAudioEngine::createBufferStream(size_t maxBytes, int sampleRate, int channels, PcmFormat) {
  if (!initialized_) throw std::runtime_error("not initialised");
  AudioSourceId id = ++next_;
  Stream& s = streams_[id];
  s.maxBytes = maxBytes;
  s.format = voiceFormat(sampleRate, channels);
  return id;
}

QCoro::Task<AudioVoiceId> QtAudioEngine::play(AudioSourceId source) {
  Stream& s = _stream(source);
  if (s.voice != 0) co_return s.voice;
  s.sink = std::make_unique<QAudioSink>(QMediaDevices::defaultAudioOutput(), s.format);
  // Without a size the sound server picks its own (two seconds on PulseAudio), and what it holds
  // is heard that much later.
  s.sink->setBufferSize(s.format.bytesForDuration(kSinkBufferMicros));
  s.io = s.sink->start();
  if (!s.io) {
    s.sink.reset();
    throw std::runtime_error("speaker");
  }
  s.voice = source;  // one voice per stream: the voice shares the stream's id
  pump_.start();
  _pump();
  co_return s.voice;
}

void QtAudioEngine::addData(AudioSourceId source, const QByteArray& pcm) {
  Stream& s = _stream(source);
  if (static_cast<size_t>(s.queued.size() + pcm.size()) > s.maxBytes) throw std::runtime_error("buffer full");
  s.queued.append(pcm);
  _pump();
}

void QtAudioEngine::resetBuffer(AudioSourceId source) { _stream(source).queued.clear(); }

void QtAudioEngine::_pump() {
  for (auto& [id, s] : streams_) {
    if (!s.io || !s.sink || s.queued.isEmpty()) continue;
    const qsizetype room = std::min<qsizetype>(s.sink->bytesFree(), s.queued.size());
    if (room > 0) {
      const qint64 written = s.io->write(s.queued.constData(), room);
      if (written > 0) s.queued.remove(0, written);
    }
    // Sound comes as fast as it is played, so what waits here only grows: a late burst of
    // frames, an underrun the server refilled. Keep the newest and drop what would be heard
    // late, or every later word is heard that much later, for the rest of the stream.
    const qsizetype keep = s.format.bytesForDuration(kBacklogMicros);
    if (s.queued.size() > keep) {
      const int frame = std::max(1, s.format.bytesPerFrame());
      s.queued.remove(0, (s.queued.size() - keep) / frame * frame);
    }
  }
}

void QtAudioEngine::stop(AudioVoiceId voice) {
  auto it = streams_.find(voice);
  if (it == streams_.end() || it->second.voice != voice) return;
  if (it->second.sink) it->second.sink->stop();
  it->second.sink.reset();
  it->second.io = nullptr;
  it->second.voice = 0;
}

void QtAudioEngine::disposeSource(AudioSourceId source) {
  stop(source);
  streams_.erase(source);
}

}  // namespace vora
