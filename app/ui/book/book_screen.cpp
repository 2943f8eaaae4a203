#include "app/ui/book/book_screen.h"

#include <QVBoxLayout>

#include "app/core/vora_state.h"
#include "app/market/cart.h"
#include "app/ui/book/auto_trip.h"
#include "app/ui/book/book_texts.h"
#include "app/ui/book/trade_board.h"
#include "app/ui/kit/button.h"
#include "app/ui/kit/text_stack.h"
#include "app/ui/navigator.h"
#include "app/ui/theme.h"

namespace vora {

namespace t = book_text;

namespace {

bool isMotorcycle(const route::Booking& b) { return b.kind == BookKind::ride && b.vehicle == "motorcycle"; }

Text titleOf(const route::Booking& b) {
  switch (b.kind) {
    case BookKind::ride:
      return isMotorcycle(b) ? t::kMotorcycle : t::kRides;
    case BookKind::rent:
      return t::kRent;
    case BookKind::send:
    case BookKind::goods:
      break;
  }
  return t::kSendAnything;
}

Text introOf(const route::Booking& b) {
  switch (b.kind) {
    case BookKind::ride:
      return isMotorcycle(b) ? t::kMotorcycleIntro : t::kRidesIntro;
    case BookKind::rent:
      return t::kRentIntro;
    case BookKind::send:
    case BookKind::goods:
      break;
  }
  return t::kSendIntro;
}

}  // namespace

void addBookScreens(RouteTable& routes) {
  // Made inside the stack it is pushed on: a tree of widgets moved under the app's style sheet
  // afterwards is styled a second time, which costs more than building it.
  routes.add<route::Booking>([](AppContext& c, const route::Booking& b) -> Screen* {
    return new BookScreen(c, b, &c.nav);
  });
}

BookScreen::BookScreen(AppContext& ctx, const route::Booking& booking, QWidget* parent)
    : Page(ctx, titleOf(booking), parent, theme::kWideWidth), booking_(booking) {
  setObjectName(QStringLiteral("book_screen"));
  // Quotes follow the rate card and position, prices the bargains (whose side follows driving),
  // the rentals the user's own vehicles.
  watch(Change::market | Change::fares | Change::drive | Change::listings);

  // Made under the list's widget, so adding them moves nothing.
  QWidget* items = itemParent();
  // The market's reach and the introduction, painted as one.
  header_ = new kit::TextStack(12, items);
  header_->setObjectName(QStringLiteral("book_header"));
  addItem(header_);

  // The pay step of every order: the board has stored the booking.
  auto pay = [&ctx] { ctx.open(route::Pay{}); };
  switch (booking.kind) {
    case BookKind::ride:
      addItem(new AutoTrip(*this, BookingBoard::Kind::rides, booking.vehicle, pay, items));
      break;
    case BookKind::rent:
      addItem(new TradeBoard(*this, pay, items));
      break;
    case BookKind::send:
    case BookKind::goods:
      addItem(new AutoTrip(*this, BookingBoard::Kind::send, {}, pay, items));
      break;
  }
  if (booking.kind == BookKind::ride && !booking.vehicle.empty()) {
    auto* others = new kit::Button(kit::Button::Look::text, items);
    others->setObjectName(QStringLiteral("other_rides"));
    bindText(others, t::kOtherRides);
    connect(others, &kit::Button::clicked, this, [&ctx] {
      if (Screen* rides = ctx.routes.make(ctx, route::Booking{BookKind::ride, {}})) ctx.nav.replace(rides);
    });
    addItem(others);
    list()->setAlignment(others, Qt::AlignLeft);
  }
  refresh();
}

void BookScreen::refresh() {
  Page::refresh();
  static const QFont radiusFont = theme::appFont(theme::kSmallPixels, QFont::Medium);
  static const QFont introFont = theme::appFont(theme::kBodyPixels);
  std::vector<kit::TextStack::Line> lines(kIntroLine + 1);
  lines[kRadiusLine] = {qs(radiusText(state().radiusKm, state().locale)), radiusFont, theme::kInkSecondary};
  lines[kIntroLine] = {text(introOf(booking_)), introFont, theme::kInk};
  header_->setLines(std::move(lines));
}

}  // namespace vora
