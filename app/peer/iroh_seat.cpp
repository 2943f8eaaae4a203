/*
 * Connects one chat screen to a shared hub. start adds a talk-line handler, acquires the hub and
 * then listens for the own address; close and the destructor remove both and release the hub. All
 * state sits in a shared State block, so a coroutine still running after the seat is gone has a
 * live object to write to. The closing flag lets a start that completes after close or destruction
 * undo itself.
 */
#include "app/peer/iroh_seat.h"

#include "app/peer/trace.h"

namespace vora {

struct NativeIrohSeat::State {
  std::shared_ptr<IrohHub> hub;
  bool linked = false;
  // Set by close() and by the destructor; a start still under way then undoes itself.
  bool closing = false;
  std::function<void()> unlisten;
  // Removes this seat's talk-line handler from the hub; every open seat keeps its own.
  std::function<void()> unhear;
};

NativeIrohSeat::NativeIrohSeat(std::shared_ptr<IrohHub> hub) : state_(std::make_shared<State>()) {
  state_->hub = std::move(hub);
}

NativeIrohSeat::~NativeIrohSeat() {
  state_->closing = true;
  if (state_->linked) closeState(state_);
}

QCoro::Task<void> NativeIrohSeat::start(LineHandler onLine, AddressHandler onAddress, IrohHub::Secret secret) {
  // This copy keeps State alive through the await below, even if the seat is destroyed meanwhile.
  auto state = state_;
  IrohHub& hub = *state->hub;
  state->unhear = hub.addTalkHandler(std::move(onLine));
  const std::string error = co_await hub.acquireOrError(std::move(secret));
  // An empty error means the hub was acquired. On failure the handler added above is removed, and
  // nothing is released.
  if (!error.empty()) {
    state->linked = false;
    if (auto unhear = std::exchange(state->unhear, nullptr)) unhear();
    debugLog(trace::seatStartFailed(error));
    co_return;
  }
  state->unlisten = hub.listen(std::move(onAddress));
  state->linked = true;
  // A close during the acquire returned early because linked was still false, so the cleanup runs
  // here.
  if (state->closing) co_await closeState(state);
}

void NativeIrohSeat::sendFrame(const std::string& frame, const std::optional<std::string>& except) {
  state_->hub->sendTalkFrame(frame, except);
}

void NativeIrohSeat::notePeers(const Json& peers) { state_->hub->noteTalkPeers(peers); }

QCoro::Task<void> NativeIrohSeat::close() {
  state_->closing = true;
  co_await closeState(state_);
}

QCoro::Task<void> NativeIrohSeat::closeState(std::shared_ptr<State> state) {
  // Repeated closes, or a close before linking, do nothing, so each acquire is released at most
  // once.
  if (!state->linked) co_return;
  state->linked = false;
  if (auto unlisten = std::exchange(state->unlisten, nullptr)) unlisten();
  if (auto unhear = std::exchange(state->unhear, nullptr)) unhear();
  co_await state->hub->release();
}

bool NativeIrohSeat::linked() const { return state_->linked; }

std::unique_ptr<IrohSeat> openIroh() { return openIroh(IrohHub::instance()); }

std::unique_ptr<IrohSeat> openIroh(std::shared_ptr<IrohHub> hub) {
  return std::make_unique<NativeIrohSeat>(std::move(hub));
}

}  // namespace vora
