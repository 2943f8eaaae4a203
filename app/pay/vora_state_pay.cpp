// Checkout and tip operations on the state.
#include "app/core/vora_state.h"
#include "app/identity/auth_api.h"
#include "app/pay/ledger_line.h"
#include "app/pay/order_id.h"

namespace vora {

const PaymentRail& VoraState::rail() const { return railById(railId); }

bool VoraState::hasPayable() const { return itemCount() > 0 || booking.has_value(); }

std::string VoraState::payableLabel() const {
  // A cart of dish ids the catalog no longer has names no kitchen; the booking or "Vora" then
  // names the payee.
  if (itemCount() > 0)
    if (const Kitchen* kitchen = cartKitchen()) return std::string(kitchen->nameEn);
  if (booking) return booking->title;
  return "Vora";
}

std::string VoraState::newOrderId() { return vora::newOrderId(); }

void VoraState::setNote(std::string_view text) {
  note = text;
  notifyListeners(Change::checkout);
}

void VoraState::setRail(std::string_view id) {
  const PaymentRail* chosen = findRail(id);
  if (!chosen) return;
  railId = chosen->id;
  notifyListeners(Change::checkout);
}

void VoraState::setBooking(Booking next) {
  qty.clear();
  booking = std::move(next);
  rideMatch.reset();
  if (!takesTip(booking)) tipUsd = 0;
  notifyListeners(Change::booking | Change::cart | Change::checkout);
}

void VoraState::clearCart() {
  qty.clear();
  booking.reset();
  rideMatch.reset();
  note.clear();
  tipUsd = 0;
  railId = "aba";
  notifyListeners(Change::cart | Change::booking | Change::checkout);
}

void VoraState::setTip(double usd) {
  tipUsd = priced(usd).value_or(0);
  notifyListeners(Change::checkout);
}

Json VoraState::ledgerLineFor(std::string_view orderId) const {
  const std::string label = payableLabel();
  PaidOrder order;
  order.booking = booking ? &*booking : nullptr;
  order.payer = session ? std::string_view(session->id) : std::string_view(guestId);
  order.payableLabel = label;
  order.saleUsd = saleUsd();
  order.feeUsd = feeUsd();
  order.tipUsd = acceptsTip() ? tipUsd : 0;
  return ledgerLine(orderId, order).toJson();
}

QCoro::Task<std::optional<std::string>> VoraState::postLedger(std::string orderId) const {
  // Everything is read from the state before the first suspension; the state may be gone when
  // the answer comes.
  std::string token = this->token();
  if (token.empty()) co_return std::nullopt;
  Json line = ledgerLineFor(orderId);
  co_return co_await AuthApi::postLedger(std::move(line), std::move(token));
}

}  // namespace vora
