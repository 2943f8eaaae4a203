/*
 * Drives the pay screen for one order: start fixes the order id and note, and each rebuild shows a
 * loading phase, restarts a single-shot build timer and meanwhile prepares the expected code on
 * the thread pool. When the timer fires, build takes that prepared code if the order still
 * matches, otherwise makes it on the spot, and settles the phase as ready or error. Note edits
 * restart their own timer, which then rebuilds. record posts the ledger line for the order id, and
 * finish empties the cart.
 */
#include "app/pay/pay_flow.h"

#include <QDateTime>
#include <QPointer>
#include <QThreadPool>

#include <cmath>
#include <memory>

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
  // Single-shot timers make rapid rebuilds and keystrokes coalesce into one build after the wait.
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
  // The id is taken once per flow, so every rebuild reuses it; a second start does nothing.
  orderId_ = VoraState::newOrderId();
  note_ = state_.note;
  state_.syncRideMatch();
  rebuild();
}

bool PayFlow::CodeOrder::sameCode(const CodeOrder& o) const {
  return city == o.city && note == o.note && orderId == o.orderId && rail.kind == o.rail.kind &&
         rail.merchant.accountId == o.rail.merchant.accountId && rail.merchant.bankName == o.rail.merchant.bankName &&
         label == o.label && totalUsd == o.totalUsd;
}

// Never throws: a QR error keeps its code, any other failure becomes "failed", and the payload is
// cleared so a half-made code is not shown.
PayFlow::Code PayFlow::makeCode(const CodeOrder& order) {
  Code code;
  try {
    code.payload = QrFactory::build(order.city, order.note, order.orderId, order.rail, order.label, order.totalUsd,
                                    order.createdMs);
    code.matrix = encodeQr(code.payload->text);
  } catch (const QrException& e) {
    code.payload.reset();
    code.error = e.code();
  } catch (const std::exception&) {
    code.payload.reset();
    code.error = "failed";
  }
  return code;
}

std::optional<PayFlow::CodeOrder> PayFlow::codeOrder(int64_t createdMs) const {
  if (!state_.hasPayable()) return std::nullopt;
  const PaymentRail& rail = state_.rail();
  // A cash rail has no code order; build then shows the plain "CASH" payload.
  if (rail.kind == RailKind::cash) return std::nullopt;
  return CodeOrder{std::string(state_.city().nameEn), note_, orderId_, qrRailOf(rail), state_.payableLabel(),
                   state_.totalUsd(), createdMs};
}

void PayFlow::rebuild() {
  ++generation_;
  phase_ = Phase::loading;
  error_.reset();
  // A newer rebuild takes the place of one still waiting.
  buildTimer_.start();
  // Made ahead as the code the wait's end would make, created when the wait ends.
  aheadOrder_ = codeOrder(QDateTime::currentMSecsSinceEpoch() + buildTimer_.interval());
  ahead_ = {};
  if (aheadOrder_) {
    // Shared ownership keeps the task alive both for the pool thread and for the future; the
    // lambda holds a copy of the order, not the live state.
    auto task = std::make_shared<std::packaged_task<Code()>>([order = *aheadOrder_] { return makeCode(order); });
    ahead_ = task->get_future();
    QThreadPool::globalInstance()->start([task] { (*task)(); });
  }
  emit changed();
}

void PayFlow::build() {
  builtCents_ = toCents(state_.totalUsd());
  const std::optional<CodeOrder> order = codeOrder(QDateTime::currentMSecsSinceEpoch());
  if (!state_.hasPayable()) {
    payload_.reset();
    matrix_.reset();
    phase_ = Phase::ready;
  } else if (!order) {
    payload_ = PayPayload{"CASH"};
    matrix_.reset();
    phase_ = Phase::ready;
  } else {
    // The code made ahead, unless the order changed since (a note typed meanwhile).
    const bool aheadHolds = aheadOrder_ && ahead_.valid() && aheadOrder_->sameCode(*order);
    // get waits for the pool to finish; sameCode ignores the creation time, so the ahead code
    // stands even if the timer fired a little late.
    Code code = aheadHolds ? ahead_.get() : makeCode(*order);
    payload_ = std::move(code.payload);
    matrix_ = std::move(code.matrix);
    error_ = std::move(code.error);
    if (payload_) ++codesBuilt_;
    phase_ = payload_ ? Phase::ready : Phase::error;
  }
  // Cleared so a later build never takes a future made for an older order.
  aheadOrder_.reset();
  ahead_ = {};
  emit changed();
}

void PayFlow::follow() {
  // Rebuilds only after start, not while already loading, and only when the total in cents differs
  // from the last build's.
  if (started_ && phase_ != Phase::loading && builtCents_ != toCents(state_.totalUsd())) rebuild();
}

bool PayFlow::takeAgreedFare() {
  if (!state_.booking) return false;
  const std::optional<std::string> key = bookingFareKey(*state_.booking);
  if (!key) return false;
  const std::optional<FareAsk> ask = state_.askFor(*key);
  if (!ask || !ask->agreedUsd) return false;
  // A booking already within kFareTolerance of the agreed price counts as taken, with no rebuild.
  if (std::fabs(*ask->agreedUsd - state_.booking->amountUsd) < kFareTolerance) return true;
  Booking agreed = *state_.booking;
  agreed.amountUsd = *ask->agreedUsd;
  // The booking is replaced with the agreed amount, the ride match resynced, and the code rebuilt
  // for the new total.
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

// The negation counts a NaN tip as no tip, so the question is still asked.
bool PayFlow::asksTip() const { return state_.acceptsTip() && !(state_.tipUsd > 0); }

bool PayFlow::tipAnswered(bool addTip) {
  // Declining with no tip set changes no total, so nothing is rebuilt.
  if (!addTip && !(state_.tipUsd > 0)) return false;
  rebuild();
  return true;
}

QCoro::Task<PayFlow::Recorded> PayFlow::record() {
  QPointer<PayFlow> self(this);
  const std::string orderId = orderId_;
  try {
    // The id is copied before the await so a failure is flagged only if this flow still exists and
    // still holds that order; other errors report unsent without flagging, and success clears an
    // earlier flag.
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
