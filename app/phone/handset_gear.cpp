/*
 * Drives the handset's audio through a Microphone and an AudioEngine. The speaker is one buffer
 * stream opened once and shared, with concurrent requests waiting on a single Opening. The ringer
 * and received frames both push PCM into that stream. up() opens the speaker and then starts a
 * capture whose PCM is cut into frames and emitted as mic(). speakerGeneration_ is bumped by
 * down() and the destructor, so any opening or capture still awaiting sees the change and gives
 * way with "closed".
 */
#include "app/phone/handset_gear.h"

#include <coroutine>
#include <vector>

#include <QPointer>

#include "app/core/logging.h"
#include "app/phone/phone_signal.h"

namespace vora {

// A pending opening of the speaker, awaited by every caller that needs the speaker meanwhile.
struct HandsetGear::Opening {
  bool done = false;
  std::string error;  // empty on success
  std::vector<std::coroutine_handle<>> waiters;

  // done is set before the waiters resume, so an awaiter arriving during the resumption does not
  // suspend. The waiters are moved out first, so the list is empty before any of them runs.
  void finish(std::string failure) {
    done = true;
    error = std::move(failure);
    auto resume = std::exchange(waiters, {});
    for (auto h : resume) h.resume();
  }

  struct Awaiter {
    Opening& opening;
    // An opening that already finished, for example one that failed at once for lack of an engine,
    // is not suspended on.
    bool await_ready() const noexcept { return opening.done; }
    void await_suspend(std::coroutine_handle<> h) { opening.waiters.push_back(h); }
    void await_resume() const noexcept {}
  };
  Awaiter operator co_await() { return Awaiter{*this}; }
};

HandsetGear::HandsetGear(std::shared_ptr<Microphone> microphone, std::shared_ptr<AudioEngine> engine,
                         QObject* parent)
    : PhoneGear(parent), microphone_(std::move(microphone)), engine_(std::move(engine)) {
  ringTimer_.setInterval(kRingTick);
  connect(&ringTimer_, &QTimer::timeout, this, &HandsetGear::_ringTick);
}

HandsetGear::~HandsetGear() {
  // Bumped so any opening or capture still in flight takes the "closed" path instead of keeping
  // what it made.
  ++speakerGeneration_;
  recorder_.reset();
  if (engine_) {
    if (voice_) engine_->stop(*voice_);
    if (source_) engine_->disposeSource(*source_);
  }
}

// --- speaker ---

QCoro::Task<> HandsetGear::_ensureSpeaker() {
  if (source_) co_return;
  // A local copy keeps the Opening alive after _openSpeaker resets opening_. Every caller arriving
  // while an opening is pending waits on that same one.
  auto opening = opening_;
  if (!opening) {
    opening = std::make_shared<Opening>();
    opening_ = opening;
    _openSpeaker(opening, speakerGeneration_);
  }
  co_await *opening;
  // Each waiter gets the opening's failure as its own GearError.
  if (!opening->error.empty()) throw GearError(opening->error);
}

QCoro::Task<> HandsetGear::_openSpeaker(std::shared_ptr<Opening> opening, uint64_t generation) {
  QPointer<HandsetGear> self(this);
  auto engine = engine_;
  std::string error;
  std::optional<AudioSourceId> source;
  std::optional<AudioVoiceId> voice;
  // Without an engine the opening still runs to the end, so that its waiters are resumed with the
  // error.
  if (!engine) error = "speaker";
  try {
    if (engine && !engine->initialized()) co_await engine->init();
    if (!error.empty()) {
    } else if (!self || speakerGeneration_ != generation) {
      error = "closed";
    } else {
      source = engine->createBufferStream(kSpeakerBufferBytes, kVoiceRate, 1, PcmFormat::s16le);
      voice = co_await engine->play(*source);
    }
  } catch (const std::exception& e) {
    error = e.what();
    // An exception with an empty message still counts as a failure.
    if (error.empty()) error = "speaker";
  } catch (...) {
    error = "speaker";
  }
  if (!error.empty()) qCInfo(lcPhone) << "the speaker did not open:" << error.c_str();
  // Checked again because play() was awaited; a speaker that opened after down() is undone below
  // rather than kept.
  if (error.empty() && (!self || speakerGeneration_ != generation)) error = "closed";
  if (error.empty()) {
    source_ = source;
    voice_ = voice;
  } else if (engine) {
    // Gone down meanwhile (or playing failed): nothing of this opening stays behind.
    try {
      if (voice) engine->stop(*voice);
      if (source) engine->disposeSource(*source);
    } catch (const std::exception& e) {
      qCDebug(lcPhone) << "undoing a speaker opening failed:" << e.what();
    }
  }
  // opening_ is cleared only if it still refers to this opening, so the next _ensureSpeaker starts
  // a new one.
  if (self && opening_ == opening) opening_.reset();
  opening->finish(error);
}

void HandsetGear::_play(const QByteArray& pcm) {
  if (!source_ || !engine_) return;
  try {
    engine_->addData(*source_, pcm);
  } catch (const std::exception& e) {
    qCDebug(lcPhone) << "audio could not be queued:" << e.what();
  }
}

void HandsetGear::hear(const QByteArray& frame) {
  // Any frame that is not exactly one voice frame long is dropped.
  if (frame.size() != static_cast<qsizetype>(kVoiceFrameBytes)) return;
  _play(toBytes(ulawToPcm16(bytesOf(frame))));
}

// --- ringer ---

QCoro::Task<> HandsetGear::ring(std::string mode) {
  QPointer<HandsetGear> self(this);
  // The mode is stored before awaiting, so a later ring() or down() supersedes this call. An empty
  // mode stops the ringer.
  ringMode_ = mode;
  ringTimer_.stop();
  ringTick_ = 0;
  if (mode.empty()) co_return;
  try {
    co_await _ensureSpeaker();
  } catch (const std::exception& e) {
    qCInfo(lcPhone) << "the ringer stays silent:" << e.what();
    co_return;
  }
  // The timer starts only if no other mode was set while the speaker opened. Example: ring("a") is
  // awaiting the speaker and ring("") runs meanwhile; ring("a") then finds ringMode_ is "" and
  // leaves the timer stopped.
  if (self && ringMode_ == mode) ringTimer_.start();
}

void HandsetGear::_ringTick() {
  // A cycle of 0 leaves the mode silent.
  const int cycle = ringCycleTicks(ringMode_);
  if (cycle == 0) return;
  const bool sounds = ringSounds(ringMode_, ringTick_);
  // The tick wraps at the cycle length. With a cycle of 3 it runs 0, 1, 2, 0; whether a tick
  // sounds is judged before the tick advances.
  if (++ringTick_ >= cycle) ringTick_ = 0;
  if (!sounds) return;
  _play(toBytes(toneFrame(ringFrequency(ringMode_), tonePhase_)));
  // The phase carries across frames, so consecutive tone frames continue one wave.
  tonePhase_ += kFrameSamples;
}

// --- capture ---

QCoro::Task<> HandsetGear::up() {
  QPointer<HandsetGear> self(this);
  co_await _ensureSpeaker();
  if (!self) throw GearError("closed");
  if (source_ && engine_) {
    try {
      // Clears what was queued on the stream before capture starts, such as ringer frames.
      engine_->resetBuffer(*source_);
    } catch (const std::exception& e) {
      qCDebug(lcPhone) << "the speaker buffer could not be reset:" << e.what();
    }
  }
  co_await _startCapture();
}

QCoro::Task<> HandsetGear::_startCapture() {
  QPointer<HandsetGear> self(this);
  auto microphone = microphone_;
  if (!microphone) throw GearError("mic");
  // Taken before any await, so a down() during the permission prompt or the start is noticed.
  const uint64_t generation = speakerGeneration_;
  std::shared_ptr<CaptureSession> session = microphone->createSession();
  if (!session) throw GearError("mic");
  const bool granted = co_await microphone->hasPermission();
  if (!granted) throw GearError("mic");
  if (!self || speakerGeneration_ != generation) throw GearError("closed");
  session->onConfig([self](int sampleRate) {
    if (!self) return;
    // A rate with no decimation leaves the framer's decimation as it was.
    if (auto n = decimationFor(sampleRate)) self->framer_.setDecimation(*n);
  });
  CaptureSession* current = session.get();
  // Set before start() so the chunk handler, which compares against `current`, accepts chunks from
  // this session.
  recorder_ = session;
  // Named, not a temporary of the co_await expression (GCC 12 destroys those twice).
  CaptureSession::ChunkHandler onChunk = [self, current](const QByteArray& chunk) {
    // Chunks of a recorder that was taken down are not taken.
    if (self && self->recorder_.get() == current) self->_takePcm(chunk);
  };
  co_await session->start(CaptureConfig{}, std::move(onChunk));
  if (self && speakerGeneration_ == generation) co_return;
  // Taken down while starting: the stream may have started after down() stopped it.
  try {
    co_await session->stop();
  } catch (const std::exception& e) {
    qCDebug(lcPhone) << "stopping a late capture failed:" << e.what();
  }
  throw GearError("closed");
}

void HandsetGear::_takePcm(const QByteArray& chunk) {
  framer_.take(bytesOf(chunk), [this](std::span<const uint8_t> frame) { emit mic(toBytes(frame)); });
}

// The generation is bumped first, so pending openings and captures give way. The recorder is moved
// out, so capturing() turns false and its late chunks are refused. Each teardown step has its own
// try, so one failure does not skip the rest.
QCoro::Task<> HandsetGear::down() {
  QPointer<HandsetGear> self(this);
  ++speakerGeneration_;
  ringMode_.clear();
  ringTimer_.stop();
  if (auto recorder = std::move(recorder_)) {
    try {
      co_await recorder->stop();
    } catch (const std::exception& e) {
      qCDebug(lcPhone) << "stopping the capture failed:" << e.what();
    }
  }
  if (!self) co_return;
  framer_.clear();
  auto engine = engine_;
  if (!engine) co_return;
  auto voice = std::exchange(voice_, std::nullopt);
  auto source = std::exchange(source_, std::nullopt);
  try {
    if (voice) engine->stop(*voice);
  } catch (const std::exception& e) {
    qCDebug(lcPhone) << "stopping the voice failed:" << e.what();
  }
  try {
    if (source) engine->disposeSource(*source);
  } catch (const std::exception& e) {
    qCDebug(lcPhone) << "disposing of the speaker source failed:" << e.what();
  }
  try {
    // Deinitialising the engine means the next opening initialises it again.
    if (engine->initialized()) engine->deinit();
  } catch (const std::exception& e) {
    qCDebug(lcPhone) << "closing the audio engine failed:" << e.what();
  }
}

}  // namespace vora
