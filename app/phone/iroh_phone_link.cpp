/*
 * Adapts the peer hub's phone protocol to PhoneLink. All state sits in a shared State, so hub
 * callbacks and delayed drops can hold it weakly and the destructor can stop it without the
 * object. start() must succeed before invite() works, because dataPath is set only after the hub
 * is acquired and the address listener is registered.
 */
#include "app/phone/iroh_phone_link.h"

#include <QCoreApplication>
#include <QTimer>

#include "app/core/logging.h"
#include "app/peer/trace.h"

namespace vora {

IrohPhoneLink::IrohPhoneLink(std::shared_ptr<IrohHub> hub) : state_(std::make_shared<State>()) {
  state_->hub = std::move(hub);
}

IrohPhoneLink::~IrohPhoneLink() {
  if (state_->dataPath) stopState(state_);
}

QCoro::Task<> IrohPhoneLink::start(AudioHandler onAudio, AddressHandler onAddress, SignalHandler onSignal,
                                   Secret secret) {
  auto state = state_;
  IrohHub& hub = *state->hub;
  state->onSignal = std::move(onSignal);
  std::weak_ptr<State> weak = state;
  hub.onPhoneLine = [weak](const std::string& peer, const std::string& line) {
    auto s = weak.lock();
    if (!s) return;
    // Any line from a peer cancels a drop pending for it, so an incoming call keeps the
    // connection.
    s->pendingDrops.erase(peer);
    if (!s->onSignal) return;
    if (auto signal = phoneSignal(peer, line)) s->onSignal(*signal);
  };
  hub.onPhoneAudio = std::move(onAudio);
  // The hub reports failure as a non-empty error string rather than by throwing.
  const std::string error = co_await hub.acquireOrError(std::move(secret));
  if (!error.empty()) {
    state->dataPath = false;
    hub.onPhoneLine = nullptr;
    hub.onPhoneAudio = nullptr;
    debugLog(trace::phoneLinkFailed(error));
    co_return;
  }
  state->unlisten = hub.listen(std::move(onAddress));
  state->dataPath = true;
}

QCoro::Task<> IrohPhoneLink::invite(std::string peerAddr, std::string callId, std::string peer,
                                    std::string ownName, std::string ownAddr) {
  auto state = state_;
  if (!state->dataPath) throw PhoneUnreachable();
  // Dialing the peer cancels a pending drop, so the connection just being opened is not closed by
  // an earlier hangup's timer.
  state->pendingDrops.erase(peer);
  bool reached = true;
  try {
    co_await state->hub->connectPhone(peer, peerAddr);
  } catch (const std::exception& e) {
    qCInfo(lcPhone) << "the peer's phone could not be reached:" << e.what();
    reached = false;
  }
  if (!reached) {
    state->hub->dropPhone(peer);
    throw PhoneUnreachable();
  }
  state->hub->sendPhone(peer, phoneLine(callId, "invite", ownName, ownAddr));
}

void IrohPhoneLink::reply(const std::string& callId, const std::string& peer, std::string_view op) {
  state_->hub->sendPhone(peer, phoneLine(callId, op));
}

void IrohPhoneLink::drop(const std::string& peer) {
  // Each drop gets a fresh token. The timer acts only if its token is still the peer's entry, so a
  // later drop, or a line or invite that erased the entry, supersedes it.
  const uint64_t token = ++state_->nextDrop;
  state_->pendingDrops[peer] = token;
  std::weak_ptr<State> weak = state_;
  // The hub is captured strongly, so once the link's State is gone the weak lock fails and the
  // drop still happens.
  QTimer::singleShot(kPhoneDropGrace, QCoreApplication::instance(), [weak, hub = state_->hub, peer, token] {
    if (auto s = weak.lock()) {
      auto it = s->pendingDrops.find(peer);
      if (it == s->pendingDrops.end() || it->second != token) return;
      s->pendingDrops.erase(it);
    }
    hub->dropPhone(peer);
  });
}

void IrohPhoneLink::audio(const std::string& peer, const QByteArray& packet) {
  state_->hub->sendPhoneAudio(peer, packet);
}

QCoro::Task<> IrohPhoneLink::stop() { co_await stopState(state_); }

QCoro::Task<> IrohPhoneLink::stopState(std::shared_ptr<State> state) {
  if (auto unlisten = std::exchange(state->unlisten, nullptr)) unlisten();
  state->onSignal = nullptr;
  state->hub->onPhoneLine = nullptr;
  state->hub->onPhoneAudio = nullptr;
  // The hub is released only when it was acquired. The exchange makes a second stop skip the
  // release.
  if (!std::exchange(state->dataPath, false)) co_return;
  co_await state->hub->release();
}

}  // namespace vora
