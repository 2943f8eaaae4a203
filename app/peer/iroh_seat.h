// The chat screen's handle on the peer hub: forwards talk lines between the screen and the hub
// and tells whether the direct peer link came up. One seat per open chat screen; all seats
// share the process-wide hub, which counts them as users.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QCoro/QCoroTask>

#include "app/core/json_read.h"
#include "app/peer/iroh_hub.h"

namespace vora {

class IrohSeat {
 public:
  using LineHandler = IrohHub::LineHandler;
  using AddressHandler = IrohHub::AddressListener;

  virtual ~IrohSeat() = default;

  // Links the seat: takes the hub's talk lines, acquires the hub with `secret` (the device key's
  // seed) and listens for the own address. Never throws; read linked() afterwards.
  virtual QCoro::Task<void> start(LineHandler onLine, AddressHandler onAddress, IrohHub::Secret secret) = 0;
  // Sends a talk frame to every talk peer but `except`.
  virtual void sendFrame(const std::string& frame, const std::optional<std::string>& except = std::nullopt) = 0;
  // Learns peers from the room relay's list of {"endpoint", "addr"} and dials the new ones.
  virtual void notePeers(const Json& peers) = 0;
  // Unlinks and releases the hub; nothing for a seat that never linked.
  virtual QCoro::Task<void> close() = 0;
  virtual bool linked() const = 0;
};

class NativeIrohSeat : public IrohSeat {
 public:
  explicit NativeIrohSeat(std::shared_ptr<IrohHub> hub);
  // A seat dropped without close() is closed in the background.
  ~NativeIrohSeat() override;

  QCoro::Task<void> start(LineHandler onLine, AddressHandler onAddress, IrohHub::Secret secret) override;
  void sendFrame(const std::string& frame, const std::optional<std::string>& except = std::nullopt) override;
  void notePeers(const Json& peers) override;
  QCoro::Task<void> close() override;
  bool linked() const override;

 private:
  struct State;
  static QCoro::Task<void> closeState(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

// A new seat over the process-wide hub.
std::unique_ptr<IrohSeat> openIroh();
// A new seat over the given hub.
std::unique_ptr<IrohSeat> openIroh(std::shared_ptr<IrohHub> hub);

}  // namespace vora
