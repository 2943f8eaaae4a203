// The app's one telephone: places and answers free voice calls between devices over a PhoneLink,
// with the microphone, speaker and ringer of a PhoneGear. Observable: every change emits
// changed(). Everything runs on the Qt event loop.
//
//   idle --dial--> dialing --accept signal--> live --hangup (either side)--> idle
//   idle --invite signal--> ringing --accept()--> live
// Dialing and ringing end after the ring time-out; every ending is logged once as a CallRecord.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QTimer>

#include "app/core/records.h"
#include "app/phone/phone_gear.h"
#include "app/phone/phone_link.h"
#include "app/phone/phone_numbers.h"
#include "app/phone/phone_signal.h"

namespace vora {

enum class CallPhase { idle, dialing, ringing, live };
enum class PhoneFault { none, busy, unreachable, declined, self, offline, gear, timeout };
// The state of the handset's link.
enum class Wire { starting, up, absent };

const char* callPhaseName(CallPhase phase);
const char* phoneFaultName(PhoneFault fault);

inline constexpr std::chrono::milliseconds kRingTimeout{45000};
inline constexpr std::chrono::milliseconds kCallTick{1000};

class Handset : public QObject {
  Q_OBJECT

 public:
  // Told the own number and address when both are known.
  using ListingCallback = std::function<void(const std::string& endpoint, const std::string& addr)>;
  using RememberCallback = std::function<void(const PhoneContact& contact)>;
  using LogCallback = std::function<void(const CallRecord& record)>;

  Handset(std::shared_ptr<PhoneGear> gear, std::shared_ptr<PhoneLink> link, ListingCallback listing,
          RememberCallback remember, LogCallback log, QObject* parent = nullptr);

  // --- operations ---
  // Starts the link with the device key's seed under the own number; waits for it.
  QCoro::Task<> open(std::string number, PhoneLink::Secret secret);
  // Ends any call, takes the gear down and stops the link.
  QCoro::Task<> close();
  // Calls `address`, introducing the caller as `ownName` (the session's display name or "").
  // A refused dial only sets `fault`.
  QCoro::Task<> dial(PhoneAddress address, std::string ownName);
  // Answers the ringing call.
  void accept();
  // Ends the call: declines a ringing one, cancels a dialing one, hangs up a live one.
  void hangup();
  void toggleMute();

  // --- entries for the link and the gear ---
  void _onSignal(const PhoneSignal& signal);
  void _onAudio(const std::string& from, const QByteArray& bytes);
  void _onMic(const QByteArray& frame);

  // --- state ---
  CallPhase phase() const { return phase_; }
  PhoneFault fault() const { return fault_; }
  Wire wire() const { return wire_; }
  const std::string& number() const { return number_; }
  const std::string& addr() const { return addr_; }
  const std::string& peer() const { return peer_; }
  const std::string& peerAddr() const { return peerAddr_; }
  const std::string& peerName() const { return peerName_; }
  const std::string& callId() const { return callId_; }
  CallWay way() const { return way_; }
  bool muted() const { return muted_; }
  int64_t seconds() const { return seconds_; }
  // peerName, else the short form of peer.
  std::string shownPeer() const;
  // The own full number to copy ("" until the number is known).
  std::string card() const { return phoneCard(addr_, number_); }

  // How long dialing or ringing may last (45 s) and the live call's tick (1 s); a test may
  // shorten them.
  void setRingTimeout(std::chrono::milliseconds t) { ringTimeout_ = t; }
  void setTickInterval(std::chrono::milliseconds t) { tickInterval_ = t; }

  // Tells the listeners.
  void notifyListeners();

 signals:
  void changed();

 private:
  void _onAddress(const std::string& endpoint, const std::string& addr);
  void _enter(CallPhase phase);
  void _goLive();
  QCoro::Task<> _openGear(uint64_t generation);
  void _finish(CallWay way, PhoneFault fault = PhoneFault::none);
  void _ringTimedOut();
  void _setFault(PhoneFault fault);
  std::string _freshId() const;

  std::shared_ptr<PhoneGear> gear_;
  std::shared_ptr<PhoneLink> link_;
  ListingCallback listing_;
  RememberCallback remember_;
  LogCallback log_;
  std::chrono::milliseconds ringTimeout_ = kRingTimeout;
  std::chrono::milliseconds tickInterval_ = kCallTick;

  CallPhase phase_ = CallPhase::idle;
  PhoneFault fault_ = PhoneFault::none;
  Wire wire_ = Wire::starting;
  std::string number_;
  std::string addr_;
  std::string peer_;
  std::string peerAddr_;
  std::string peerName_;
  std::string callId_;
  CallWay way_ = CallWay::outgoing;
  bool muted_ = false;
  int64_t seconds_ = 0;
  QTimer ringTimer_;
  QTimer tickTimer_;
  uint64_t generation_ = 0;
  uint16_t sentSequence_ = 0;
  std::optional<uint16_t> heardSequence_;
};

}  // namespace vora
