// How the handset reaches other devices: signal lines and audio packets.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <QByteArray>
#include <QCoroTask>

#include "app/phone/phone_signal.h"

namespace vora {

// The link could not reach the peer.
class PhoneUnreachable : public std::runtime_error {
 public:
  PhoneUnreachable() : std::runtime_error("phone unreachable") {}
};

class PhoneLink {
 public:
  using AudioHandler = std::function<void(const std::string& from, const QByteArray& packet)>;
  // Told the own number and address text whenever they change.
  using AddressHandler = std::function<void(const std::string& endpoint, const std::string& addr)>;
  using SignalHandler = std::function<void(const PhoneSignal& signal)>;
  using Secret = std::optional<std::vector<uint8_t>>;

  virtual ~PhoneLink() = default;

  // Begins; never throws (a link that could not start has no data path).
  virtual QCoro::Task<> start(AudioHandler onAudio, AddressHandler onAddress, SignalHandler onSignal,
                              Secret secret) = 0;
  // Whether calls can be placed.
  virtual bool dataPath() const = 0;
  // Reaches the peer and sends it the invite; throws PhoneUnreachable.
  virtual QCoro::Task<> invite(std::string peerAddr, std::string callId, std::string peer,
                               std::string ownName, std::string ownAddr) = 0;
  // Sends a signal without name or address.
  virtual void reply(const std::string& callId, const std::string& peer, std::string_view op) = 0;
  // Forgets the connection to the peer.
  virtual void drop(const std::string& peer) = 0;
  // Sends one audio packet.
  virtual void audio(const std::string& peer, const QByteArray& packet) = 0;
  virtual QCoro::Task<> stop() = 0;
};

// The link of the running app: the in-process party line under the test harness, otherwise the
// peer hub.
std::shared_ptr<PhoneLink> openPhoneLink();

}  // namespace vora
