// The phone link over the peer hub's phone protocol.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>

#include "app/peer/iroh_hub.h"
#include "app/phone/phone_link.h"

namespace vora {

inline constexpr std::chrono::milliseconds kPhoneDropGrace{1000};

class IrohPhoneLink : public PhoneLink {
 public:
  explicit IrohPhoneLink(std::shared_ptr<IrohHub> hub);
  // A link dropped while started is stopped in the background.
  ~IrohPhoneLink() override;

  // Takes the hub's phone lines and audio, acquires it with the seed and listens for the own
  // address. A failure leaves no data path and writes the "phone link failed" trace record.
  QCoro::Task<> start(AudioHandler onAudio, AddressHandler onAddress, SignalHandler onSignal,
                      Secret secret) override;
  bool dataPath() const override { return state_->dataPath; }
  QCoro::Task<> invite(std::string peerAddr, std::string callId, std::string peer, std::string ownName,
                       std::string ownAddr) override;
  void reply(const std::string& callId, const std::string& peer, std::string_view op) override;
  // Closes the phone connection to the peer after a short grace, so the signal just written
  // (a decline or hangup) still reaches it. A new invite to the peer, or a line from it, keeps
  // the connection.
  void drop(const std::string& peer) override;
  void audio(const std::string& peer, const QByteArray& packet) override;
  QCoro::Task<> stop() override;

  IrohHub& hub() const { return *state_->hub; }

 private:
  struct State {
    std::shared_ptr<IrohHub> hub;
    SignalHandler onSignal;
    std::function<void()> unlisten;
    // Set while the hub is acquired for the link.
    bool dataPath = false;
    // Peer -> the drop waiting for its grace to end.
    std::map<std::string, uint64_t> pendingDrops;
    uint64_t nextDrop = 0;
  };
  static QCoro::Task<> stopState(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

}  // namespace vora
