/*
 * Label that asks trafficMinutes for the minutes between two fixes once, on first show, then sets
 * its text through format_ and emits answered.
 */
#include "app/ui/pay/traffic_minutes.h"

#include <QCoroTask>
#include <QPointer>

#include "app/market/service_pricing.h"
#include "app/ui/theme.h"

namespace vora {

TrafficMinutes::TrafficMinutes(TripFix from, TripFix to, Format format, std::string token, QWidget* parent)
    : QLabel(parent), from_(from), to_(to), format_(std::move(format)), token_(std::move(token)) {
  setObjectName(QStringLiteral("traffic_minutes"));
  setWordWrap(true);
}

void TrafficMinutes::showEvent(QShowEvent* event) {
  QLabel::showEvent(event);
  // asked_ keeps later shows from asking again.
  if (!asked_) ask();
}

void TrafficMinutes::ask() {
  asked_ = true;
  QPointer<TrafficMinutes> self(this);
  // The arguments are copies, so the coroutine never touches the label's members after suspending.
  [](QPointer<TrafficMinutes> self, TripFix from, TripFix to, std::string token) -> QCoro::Task<> {
    const std::optional<int64_t> minutes = co_await trafficMinutes(from, to, std::move(token));
    // The label may be deleted during the await; the QPointer then reads null.
    if (!self) co_return;
    // Without an answer the text stays as it was, but answered is still emitted.
    if (minutes) self->setText(self->format_(*minutes));
    emit self->answered();
  }(self, from_, to_, token_);
}

bool TrafficMinutes::event(QEvent* event) { return theme::polishAlone(this, event) || QLabel::event(event); }

}  // namespace vora
