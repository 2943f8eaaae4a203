// The Qt Multimedia audio engine against a real PulseAudio server of the test's own (a null sink
// as the speaker), what it plays read back from the sink's monitor with parec.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdint>
#include <cstring>
#include <memory>

#include <qcoro/qcorotask.h>

#include "app/platform/linux/qt_audio.h"

namespace vora {
namespace {

constexpr int kRate = 8000;
constexpr int kFrameSamples = 160;  // 20 ms

// A level held for `samples` samples, 16-bit little-endian.
QByteArray level(int16_t value, int samples) {
  QByteArray out(samples * 2, Qt::Uninitialized);
  for (int i = 0; i < samples; ++i) std::memcpy(out.data() + i * 2, &value, 2);
  return out;
}

void spin(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// pulseaudio in a temporary folder, with one null sink "speaker"; Qt is pointed at it before it
// first looks for audio devices.
class SoundServer {
 public:
  SoundServer() {
    socket_ = dir_.filePath(QStringLiteral("native"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), dir_.path());
    env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), dir_.path());
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.remove(QStringLiteral("DISPLAY"));
    daemon_.setProcessEnvironment(env);
    daemon_.start(QStringLiteral("pulseaudio"),
                  {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                   QStringLiteral("--use-pid-file=no"), QStringLiteral("--disable-shm=yes"), QStringLiteral("-L"),
                   QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(socket_),
                   QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=speaker")});
    for (int i = 0; i < 100 && !ready(); ++i) spin(100);
    qputenv("PULSE_SERVER", server().toUtf8());
  }
  ~SoundServer() {
    daemon_.terminate();
    daemon_.waitForFinished(5000);
  }
  QString server() const { return QStringLiteral("unix:") + socket_; }
  bool ready() {
    QProcess info;
    info.start(QStringLiteral("pactl"), {QStringLiteral("--server"), server(), QStringLiteral("info")});
    return info.waitForFinished(5000) && info.exitCode() == 0;
  }

 private:
  QTemporaryDir dir_;
  QString socket_;
  QProcess daemon_;
};

// parec on the speaker's monitor: what was played, as 8 kHz mono samples.
class Recorder {
 public:
  explicit Recorder(const QString& server) {
    parec_.start(QStringLiteral("parec"),
                 {QStringLiteral("--server"), server, QStringLiteral("--device"), QStringLiteral("speaker.monitor"),
                  QStringLiteral("--raw"), QStringLiteral("--format=s16le"), QStringLiteral("--rate=8000"),
                  QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=5")});
    QObject::connect(&parec_, &QProcess::readyReadStandardOutput, [this] { bytes_ += parec_.readAllStandardOutput(); });
  }
  ~Recorder() {
    parec_.kill();
    parec_.waitForFinished(5000);
  }
  qsizetype samples() const { return bytes_.size() / 2; }
  // How many samples were near `value`.
  int near(int16_t value) const {
    int n = 0;
    for (qsizetype i = 0; i + 1 < bytes_.size(); i += 2) {
      int16_t s;
      std::memcpy(&s, bytes_.constData() + i, 2);
      if (std::abs(s - value) < 1500) ++n;
    }
    return n;
  }

 private:
  QProcess parec_;
  QByteArray bytes_;
};

TEST(QtAudioEngine, SoundThatCameAllAtOnceIsNotHeardLateBeforeTheNewestFrames) {
  SoundServer sound;
  ASSERT_TRUE(sound.ready()) << "pulseaudio did not start";
  QtAudioEngine engine;
  QCoro::waitFor(engine.init());
  AudioSourceId source = engine.createBufferStream(8 * 1024 * 1024, kRate, 1, PcmFormat::s16le);
  QCoro::waitFor(engine.play(source));
  Recorder recorder(sound.server());
  for (int i = 0; i < 100 && recorder.samples() < kRate / 10; ++i) spin(50);
  ASSERT_GT(recorder.samples(), 0) << "nothing came from the speaker's monitor";

  // A stall: a whole second of one level arrives at once; then the voice goes on, one 20 ms
  // frame of another level every 20 ms, for 400 ms.
  constexpr int16_t kStale = 8000, kFresh = 24000;
  engine.addData(source, level(kStale, kRate));
  QTimer frames;
  int sent = 0;
  QObject::connect(&frames, &QTimer::timeout, [&] {
    if (sent++ < 20) engine.addData(source, level(kFresh, kFrameSamples));
  });
  frames.start(20);
  spin(1600);

  // Of the second that came at once, at most a few frames are played ahead of the fresh ones;
  // most of the fresh frames are played.
  const double staleMs = recorder.near(kStale) * 1000.0 / kRate;
  const double freshMs = recorder.near(kFresh) * 1000.0 / kRate;
  EXPECT_LT(staleMs, 200.0) << "the stale second was played out before the fresh frames";
  EXPECT_GT(freshMs, 250.0) << "the fresh frames were lost";
  engine.disposeSource(source);
}

}  // namespace
}  // namespace vora
