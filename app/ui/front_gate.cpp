/*
 * Builds the first screen as a stacked layout that starts on a page holding only a centred
 * spinner. refresh swaps that page for the front room's chat once the state reports loaded. After
 * the swap the waiting page and spinner are deleted and their pointers cleared, so waiting() turns
 * false and content() returns the chat. frontChatOptions also builds the header's chat route
 * registered in addShellScreens, there without the home, sign-in and account actions.
 */
#include "app/ui/front_gate.h"

#include <QStackedLayout>
#include <QVBoxLayout>

#include "app/l10n/shell_texts.h"
#include "app/pay/booking_quote.h"
#include "app/ui/chat/talk_screen.h"
#include "app/ui/home_screen.h"
#include "app/ui/kit/box.h"
#include "app/ui/navigator.h"
#include "app/ui/pay/pay_screen.h"
#include "app/ui/spinner.h"

namespace vora {

FrontGate::FrontGate(AppContext& ctx, QWidget* parent) : Screen(ctx, parent) {
  setObjectName(QStringLiteral("front_gate"));
  setAttribute(Qt::WA_StyledBackground);

  waitingPage_ = new kit::Box(this);
  waitingPage_->setObjectName(QStringLiteral("front_gate_waiting"));
  spinner_ = new Spinner(waitingPage_);
  spinner_->setObjectName(QStringLiteral("front_gate_progress"));
  onRebuild(spinner_, [s = spinner_](const AppLocalizations& l) {
    s->setAccessibleName(l.text(shell_text::kLoading));
  });
  auto* centre = new QVBoxLayout(waitingPage_);
  centre->addWidget(spinner_, 0, Qt::AlignCenter);

  // The waiting page is the stack's only page until refresh adds the chat.
  pages_ = new QStackedLayout(this);
  pages_->addWidget(waitingPage_);
}

TalkScreen::Options frontChatOptions(AppContext& ctx, bool allActions) {
  TalkScreen::Options o;
  o.room = std::string(kFrontRoom);
  o.title = shell_text::kChat;
  o.fareKey = std::string(kFrontRoom);
  o.appUsd = 0;
  // Paying for a price agreed in the front room opens the pay screen; until there is one, the
  // pay action does nothing.
  o.onOrder = [&ctx] {
    // The payable amount and the title are read when the action fires, not when the options are
    // built.
    std::optional<Booking> booking = chatPriceBooking(kFrontRoom, ctx.state.payable(kFrontRoom, 0),
                                                      ctx.l10n().text(shell_text::kChat).toStdString());
    if (booking) payFor(ctx, std::move(*booking));
  };
  // Without allActions the three title-bar handlers stay unset; the header's chat route passes
  // false here.
  if (allActions) {
    o.onMarket = [&ctx] { ctx.open(route::Home{}); };
    o.onSignIn = [&ctx] { ctx.open(route::SignIn{}); };
    o.onAccount = [&ctx] { ctx.open(route::Account{}); };
  }
  return o;
}

void addShellScreens(RouteTable& routes) {
  routes.add<route::Home>([](AppContext& c, const route::Home&) -> Screen* { return new HomeScreen(c); });
  // The header's chat button: the front room with the pay action only.
  routes.add<route::FrontChat>([](AppContext& c, const route::FrontChat&) -> Screen* {
    return new TalkScreen(c, frontChatOptions(c, false));
  });
}

bool FrontGate::waiting() const { return pages_->currentWidget() == waitingPage_; }

void FrontGate::refresh() {
  // Before the state is loaded nothing happens, so the spinner keeps showing.
  if (!state().loaded) return;
  // The chat is made only on the first loaded refresh; later refreshes only pass it the changes.
  if (!content_) {
    content_ = new TalkScreen(ctx(), frontChatOptions(ctx(), true), this);
    pages_->addWidget(content_);
    // The chat becomes current before the waiting page leaves the stack, so removing that page
    // never changes the current page.
    pages_->setCurrentWidget(content_);
    pages_->removeWidget(waitingPage_);
    // deleteLater defers the deletion to the event loop; the pointers are cleared now so nothing
    // here reads the page or spinner again.
    waitingPage_->deleteLater();
    waitingPage_ = nullptr;
    spinner_ = nullptr;
  }
  // The chat is rebuilt here only, once per change, for what it watches.
  content_->rebuild(changes());
}

}  // namespace vora
