/*
 * Runs one phone line over a PhoneLink and a PhoneGear. open starts the link and tracks whether
 * its data path is up. Calls move from idle through dialing or ringing to live, and _finish
 * returns them to idle and logs a record. generation_ is raised by close, by each dial and by each
 * finish. Every coroutine captures it before suspending and compares it on resuming to see whether
 * its call was replaced, and holds a QPointer so nothing is touched after the handset is
 * destroyed.
 */
#include "app/phone/handset.h"

#include <array>
#include <chrono>

#include <QPointer>

#include "app/core/logging.h"

namespace vora {

namespace {

// The order must match the CallPhase enumerators, because callPhaseName indexes by the enum's
// value; kFaultNames does the same for PhoneFault.
constexpr std::array<const char*, 4> kPhaseNames = {"idle", "dialing", "ringing", "live"};
constexpr std::array<const char*, 8> kFaultNames = {"none", "busy", "unreachable", "declined",
                                                    "self", "offline", "gear", "timeout"};

}  // namespace

const char* callPhaseName(CallPhase phase) { return kPhaseNames[static_cast<size_t>(phase)]; }
const char* phoneFaultName(PhoneFault fault) { return kFaultNames[static_cast<size_t>(fault)]; }

Handset::Handset(std::shared_ptr<PhoneGear> gear, std::shared_ptr<PhoneLink> link, ListingCallback listing,
                 RememberCallback remember, LogCallback log, QObject* parent)
    : QObject(parent),
      gear_(std::move(gear)),
      link_(std::move(link)),
      listing_(std::move(listing)),
      remember_(std::move(remember)),
      log_(std::move(log)) {
  ringTimer_.setSingleShot(true);
  connect(&ringTimer_, &QTimer::timeout, this, &Handset::_ringTimedOut);
  connect(&tickTimer_, &QTimer::timeout, this, [this] {
    if (phase_ != CallPhase::live) return;
    ++seconds_;
    notifyListeners();
  });
  connect(gear_.get(), &PhoneGear::mic, this, &Handset::_onMic);
}

void Handset::notifyListeners() { emit changed(); }

// The name from the invite or dial wins; otherwise the short form of the endpoint is shown.
std::string Handset::shownPeer() const { return peerName_.empty() ? phoneShort(peer_) : peerName_; }

std::string Handset::_freshId() const {
  auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  return freshCallId(generation_, micros.count());
}

void Handset::_setFault(PhoneFault fault) {
  fault_ = fault;
  notifyListeners();
}

// --- link ---

QCoro::Task<> Handset::open(std::string number, PhoneLink::Secret secret) {
  QPointer<Handset> self(this);
  auto link = link_;
  // close() raises generation_, which tells the coroutine after the await that a close arrived
  // meanwhile.
  const uint64_t generation = generation_;
  number_ = std::move(number);
  wire_ = Wire::starting;
  notifyListeners();
  // Named, not temporaries of the co_await expression (GCC 12 destroys those twice).
  PhoneLink::AudioHandler onAudio = [self](const std::string& from, const QByteArray& packet) {
    if (self) self->_onAudio(from, packet);
  };
  PhoneLink::AddressHandler onAddress = [self](const std::string& endpoint, const std::string& addr) {
    if (self) self->_onAddress(endpoint, addr);
  };
  PhoneLink::SignalHandler onSignal = [self](const PhoneSignal& signal) {
    if (self) self->_onSignal(signal);
  };
  co_await link->start(std::move(onAudio), std::move(onAddress), std::move(onSignal), std::move(secret));
  if (!self) co_return;
  if (generation_ != generation) {
    // Closed while the link was starting: the close found nothing to stop yet.
    co_await link->stop();
    co_return;
  }
  // The data path decides the wire here, and overrides an up state that _onAddress may have set
  // during the start.
  wire_ = link->dataPath() ? Wire::up : Wire::absent;
  notifyListeners();
}

void Handset::_onAddress(const std::string& endpoint, const std::string& addr) {
  // Empty fields keep their earlier values, so listing_ fires only once both the number and the
  // address are known.
  if (!endpoint.empty()) number_ = endpoint;
  if (!addr.empty()) addr_ = addr;
  wire_ = Wire::up;
  notifyListeners();
  if (!number_.empty() && !addr_.empty() && listing_) listing_(number_, addr_);
}

QCoro::Task<> Handset::close() {
  QPointer<Handset> self(this);
  auto gear = gear_;
  auto link = link_;
  // Raised before hangup, so an open still starting stops its link and a dial in flight drops its
  // peer.
  ++generation_;
  hangup();
  const std::string silence;
  co_await gear->ring(silence);
  co_await gear->down();
  co_await link->stop();
  if (!self) co_return;
  wire_ = Wire::absent;
  notifyListeners();
}

// --- calls ---

QCoro::Task<> Handset::dial(PhoneAddress address, std::string ownName) {
  // The checks run in this order: a line that is not idle reports busy before anything else, and
  // dialing one's own number reports self before offline. Each failure only sets fault_ and
  // notifies.
  if (phase_ != CallPhase::idle) co_return _setFault(PhoneFault::busy);
  if (address.endpoint.empty() || address.endpoint == number_) co_return _setFault(PhoneFault::self);
  // Both are checked, because wire_ can be up from an address event while the link reports no data
  // path.
  if (wire_ != Wire::up || !link_->dataPath()) co_return _setFault(PhoneFault::offline);
  if (address.addr.empty()) co_return _setFault(PhoneFault::unreachable);

  QPointer<Handset> self(this);
  auto link = link_;
  const uint64_t generation = ++generation_;
  fault_ = PhoneFault::none;
  peer_ = address.endpoint;
  peerAddr_ = address.addr;
  peerName_ = address.name;
  callId_ = _freshId();
  way_ = CallWay::outgoing;
  _enter(CallPhase::dialing);

  // peer is copied because peer_ can be overwritten by a newer dial or an incoming invite during
  // the await.
  const std::string peer = peer_;
  const std::string name = clipPhoneName(ownName);
  bool failed = false;
  try {
    co_await link->invite(peerAddr_, callId_, peer, name, addr_);
  } catch (const std::exception& e) {
    qCInfo(lcPhone) << "the invite did not reach the peer:" << e.what();
    failed = true;
  }
  if (!self) co_return;
  if (failed) {
    // Only this call, still dialing, fails as unreachable; a newer call or one already ended is
    // left alone.
    if (generation_ == generation && phase_ == CallPhase::dialing) _finish(CallWay::outgoing, PhoneFault::unreachable);
    co_return;
  }
  // The call ended or was replaced while the invite went out. A newer call to the same peer
  // uses the same connection, so that one is kept.
  if (generation_ != generation && !(phase_ != CallPhase::idle && peer_ == peer)) link->drop(peer);
}

void Handset::_enter(CallPhase phase) {
  phase_ = phase;
  // Each ring or dial restarts the single-shot timeout, which _goLive and _finish stop.
  gear_->ring(phase == CallPhase::ringing ? "in" : "out");
  ringTimer_.start(ringTimeout_);
  notifyListeners();
}

void Handset::_ringTimedOut() {
  if (phase_ != CallPhase::dialing && phase_ != CallPhase::ringing) return;
  // The peer is sent hangup in both directions, including an unanswered incoming ring, which is
  // logged as missed.
  link_->reply(callId_, peer_, "hangup");
  _finish(phase_ == CallPhase::ringing ? CallWay::missed : CallWay::outgoing, PhoneFault::timeout);
}

void Handset::_onSignal(const PhoneSignal& signal) {
  if (signal.op == "invite") {
    // An invite during any call is answered busy and leaves the current call untouched.
    if (phase_ != CallPhase::idle) {
      link_->reply(signal.call, signal.from, "busy");
      return;
    }
    fault_ = PhoneFault::none;
    peer_ = signal.from;
    peerAddr_ = signal.addr;
    peerName_ = signal.name;
    callId_ = signal.call;
    way_ = CallWay::incoming;
    _enter(CallPhase::ringing);
    return;
  }
  // Late signals from an earlier call, or from another endpoint, leave this call alone.
  if (signal.call != callId_ || signal.from != peer_) return;
  if (signal.op == "accept") {
    if (phase_ == CallPhase::dialing) _goLive();
  } else if (signal.op == "decline") {
    if (phase_ == CallPhase::dialing) _finish(CallWay::outgoing, PhoneFault::declined);
  } else if (signal.op == "busy") {
    if (phase_ == CallPhase::dialing) _finish(CallWay::outgoing, PhoneFault::busy);
  } else if (signal.op == "hangup") {
    // A hangup while ringing is logged as missed; otherwise the call keeps its direction.
    if (phase_ != CallPhase::idle) _finish(phase_ == CallPhase::ringing ? CallWay::missed : way_);
  }
}

void Handset::accept() {
  if (phase_ != CallPhase::ringing) return;
  link_->reply(callId_, peer_, "accept");
  _goLive();
}

void Handset::hangup() {
  if (phase_ == CallPhase::idle) return;
  switch (phase_) {
    case CallPhase::ringing:
      link_->reply(callId_, peer_, "decline");
      _finish(CallWay::missed);
      break;
    case CallPhase::dialing:
      link_->reply(callId_, peer_, "hangup");
      _finish(CallWay::outgoing);
      break;
    case CallPhase::live:
      link_->reply(callId_, peer_, "hangup");
      _finish(way_);
      break;
    case CallPhase::idle:
      break;
  }
}

void Handset::toggleMute() {
  muted_ = !muted_;
  notifyListeners();
}

void Handset::_goLive() {
  if (phase_ == CallPhase::live) return;
  ringTimer_.stop();
  // The sequence state is reset for each call, so packets are compared only with this call's
  // packets.
  sentSequence_ = 0;
  heardSequence_.reset();
  seconds_ = 0;
  fault_ = PhoneFault::none;
  phase_ = CallPhase::live;
  gear_->ring("");
  tickTimer_.start(tickInterval_);
  // This is not awaited; the coroutine checks the generation once the gear has come up.
  _openGear(generation_);
  if (!peer_.empty() && remember_) remember_(PhoneContact{peer_, peerAddr_, peerName_});
  notifyListeners();
}

QCoro::Task<> Handset::_openGear(uint64_t generation) {
  QPointer<Handset> self(this);
  auto gear = gear_;
  bool failed = false;
  try {
    co_await gear->up();
  } catch (const std::exception& e) {
    qCInfo(lcPhone) << "the audio gear did not come up:" << e.what();
    failed = true;
  }
  if (!self) co_return;
  if (generation_ != generation || phase_ != CallPhase::live) {
    // This call is over. Its finish took the gear down, but a capture that came up afterwards is
    // taken down again, unless a newer call is using the gear by now.
    if (!failed && phase_ != CallPhase::live) co_await gear->down();
    co_return;
  }
  // The call stays live without audio gear, and only the fault is shown.
  if (failed) fault_ = PhoneFault::gear;
  notifyListeners();
}

void Handset::_finish(CallWay way, PhoneFault fault) {
  if (phase_ == CallPhase::idle) return;
  // Raised first, so coroutines of this call see it as over when they resume.
  ++generation_;
  ringTimer_.stop();
  tickTimer_.stop();
  // The record is built before the state is cleared. Its duration counts only a call that went
  // live: 42 ticks live gives 42, and a ring that ended gives 0.
  CallRecord record{peer_, peerAddr_, shownPeer(), way, phase_ == CallPhase::live ? seconds_ : 0, nowInstant()};
  phase_ = CallPhase::idle;
  fault_ = fault;
  seconds_ = 0;
  muted_ = false;
  gear_->ring("");
  gear_->down();
  link_->drop(peer_);
  notifyListeners();
  // The log runs after listeners have seen the idle state, and an empty peer logs nothing.
  if (!peer_.empty() && log_) log_(record);
}

// --- audio ---

void Handset::_onMic(const QByteArray& frame) {
  // Frames of any other size are dropped whole. A muted frame returns before a sequence number is
  // used.
  if (muted_ || phase_ != CallPhase::live || frame.size() != static_cast<qsizetype>(kVoiceFrameBytes)) return;
  // Post-increment, so a call's first packet carries 0, and the 16-bit counter wraps from 65535 to
  // 0.
  const uint16_t sequence = sentSequence_++;
  AudioPacket packet = packAudio(sequence, bytesOf(frame).first<kVoiceFrameBytes>());
  link_->audio(peer_, toBytes(packet));
}

void Handset::_onAudio(const std::string& from, const QByteArray& bytes) {
  if (phase_ != CallPhase::live || from != peer_) return;
  auto unpacked = unpackAudio(bytesOf(bytes));
  // audioIsNewer compares the packet with the last heard sequence; a packet that fails to unpack
  // or is not newer is dropped.
  if (!unpacked || !audioIsNewer(unpacked->sequence, heardSequence_)) return;
  heardSequence_ = unpacked->sequence;
  gear_->hear(toBytes(unpacked->frame));
}

}  // namespace vora
