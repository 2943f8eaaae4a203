#include "app/pay/pay_flow.h"

#include <QPointer>

#include <cmath>

#include "app/chat/fare_rules.h"
#include "app/core/vora_state.h"
#include "app/identity/auth_api.h"
#include "app/market/market_config.h"
#include "app/pay/booking_quote.h"

namespace vora {

QrRail qrRailOf(const PaymentRail& rail) {
  return QrRail{rail.kind, KhqrMerchant{rail.merchantAccountId, rail.bankName}};
}

PayFlow::PayFlow(VoraState& state, Timing timing, QObject* parent)
    : QObject(parent), state_(state), timing_(timing) {
  buildTimer_.setSingleShot(true);
  buildTimer_.setInterval(timing_.buildWait);
  connect(&buildTimer_, &QTimer::timeout, this, &PayFlow::build);
  noteTimer_.setSingleShot(true);
  noteTimer_.setInterval(timing_.noteWait);
  connect(&noteTimer_, &QTimer::timeout, this, &PayFlow::rebuild);
}

void PayFlow::start() {
  if (started_) return;
  started_ = true;
  orderId_ = VoraState::newOrderId();
  note_ = state_.note;
  state_.syncRideMatch();
  rebuild();
}

void PayFlow::rebuild() {
  ++generation_;
  phase_ = Phase::loading;
  error_.reset();
  // A newer rebuild takes the place of one still waiting.
  buildTimer_.start();
  emit changed();
}

void PayFlow::build() {
  builtCents_ = toCents(state_.totalUsd());
  if (!state_.hasPayable()) {
    payload_.reset();
    phase_ = Phase::ready;
  } else if (const PaymentRail& rail = state_.rail(); rail.kind == RailKind::cash) {
    payload_ = PayPayload{"CASH"};
    phase_ = Phase::ready;
  } else {
    try {
      payload_ = QrFactory::build(state_.city().nameEn, note_, orderId_, qrRailOf(rail),
                                  state_.payableLabel(), state_.totalUsd());
      ++codesBuilt_;
      phase_ = Phase::ready;
    } catch (const QrException& e) {
      payload_.reset();
      error_ = e.code();
      phase_ = Phase::error;
    } catch (const std::exception&) {
      payload_.reset();
      error_ = "failed";
      phase_ = Phase::error;
    }
  }
  emit changed();
}

void PayFlow::follow() {
  if (started_ && phase_ != Phase::loading && builtCents_ != toCents(state_.totalUsd())) rebuild();
}

bool PayFlow::takeAgreedFare() {
  if (!state_.booking) return false;
  const std::optional<std::string> key = bookingFareKey(*state_.booking);
  if (!key) return false;
  const std::optional<FareAsk> ask = state_.askFor(*key);
  if (!ask || !ask->agreedUsd) return false;
  if (std::fabs(*ask->agreedUsd - state_.booking->amountUsd) < kFareTolerance) return true;
  Booking agreed = *state_.booking;
  agreed.amountUsd = *ask->agreedUsd;
  state_.setBooking(std::move(agreed));
  state_.syncRideMatch();
  rebuild();
  return true;
}

void PayFlow::noteChanged(const std::string& text) {
  note_ = text;
  state_.setNote(text);
  noteTimer_.start();
}

void PayFlow::chooseRail(std::string_view id) {
  state_.setRail(id);
  rebuild();
}

PayFlow::Pane PayFlow::pane() const {
  if (!state_.hasPayable()) return Pane::emptyCart;
  if (phase_ == Phase::loading) return Pane::loading;
  if (phase_ == Phase::error || !payload_) return Pane::error;
  return Pane::code;
}

bool PayFlow::asksTip() const { return state_.acceptsTip() && !(state_.tipUsd > 0); }

bool PayFlow::tipAnswered(bool addTip) {
  if (!addTip && !(state_.tipUsd > 0)) return false;
  rebuild();
  return true;
}

QCoro::Task<PayFlow::Recorded> PayFlow::record() {
  QPointer<PayFlow> self(this);
  const std::string orderId = orderId_;
  try {
    co_await state_.postLedger(orderId);
  } catch (const AuthApiException&) {
    if (self && self->orderId_ == orderId) {
      self->ledgerFailed_ = true;
      emit self->changed();
    }
    co_return Recorded::notRecorded;
  } catch (const std::exception&) {
    co_return Recorded::unsent;
  }
  if (self && self->ledgerFailed_) {
    self->ledgerFailed_ = false;
    emit self->changed();
  }
  co_return Recorded::recorded;
}

void PayFlow::finish() { state_.clearCart(); }

}  // namespace vora
