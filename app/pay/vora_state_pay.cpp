// Checkout and tip operations on the state.
#include "app/core/vora_state.h"

namespace vora {

void VoraState::clearCart() {
  qty.clear();
  booking.reset();
  rideMatch.reset();
  note.clear();
  tipUsd = 0;
  railId = "aba";
  notifyListeners();
}

}  // namespace vora
