// What the handset needs of the audio hardware: microphone frames, a speaker and a ringer.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>

#include <QByteArray>
#include <QCoroTask>
#include <QObject>

namespace vora {

// The bytes of a Qt byte array, viewed in place.
inline std::span<const uint8_t> bytesOf(const QByteArray& b) {
  return {reinterpret_cast<const uint8_t*>(b.constData()), static_cast<size_t>(b.size())};
}

// A Qt byte array copied from bytes.
inline QByteArray toBytes(std::span<const uint8_t> s) {
  return QByteArray(reinterpret_cast<const char*>(s.data()), static_cast<qsizetype>(s.size()));
}

// A gear operation that cannot go on: "mic" (no microphone or no access to it), "closed" (the
// gear went down meanwhile), or a platform failure's code.
class GearError : public std::runtime_error {
 public:
  explicit GearError(std::string code) : std::runtime_error("audio gear: " + code), code_(std::move(code)) {}
  const std::string& code() const { return code_; }

 private:
  std::string code_;
};

class PhoneGear : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  ~PhoneGear() override = default;

  // Gets ready to play and capture for a live call; throws GearError.
  virtual QCoro::Task<> up() = 0;
  // Releases everything; never fails.
  virtual QCoro::Task<> down() = 0;
  // "in" (incoming ring), "out" (ringback while calling) or "" (silence).
  virtual QCoro::Task<> ring(std::string mode) = 0;
  // Plays one received 160-byte μ-law frame; anything else is dropped.
  virtual void hear(const QByteArray& frame) = 0;

 signals:
  // The microphone: one 160-byte μ-law frame (20 ms) at a time.
  void mic(const QByteArray& frame);
};

// No audio at all: the microphone never delivers, the rest does nothing.
class SilentGear : public PhoneGear {
  Q_OBJECT

 public:
  using PhoneGear::PhoneGear;
  QCoro::Task<> up() override;
  QCoro::Task<> down() override;
  QCoro::Task<> ring(std::string mode) override;
  void hear(const QByteArray& frame) override;
};

class PlatformRegistry;

// The gear of the running app: silent under the test harness, otherwise the handset's audio over
// the microphone and audio engine plug-ins of `platform`.
std::shared_ptr<PhoneGear> openPhoneGear(PlatformRegistry& platform);

}  // namespace vora
