/*
 * Shows the payment of a cart or a booking as a page of two columns: details on one side (bill,
 * tips, note, rails) and a stacked pane on the other (the code or a status). PayFlow carries the
 * payment's progress. The screen passes the user's actions to it (note, rail, tip, paid) and
 * redraws the pane from it in showPane, both when it emits changed and on every rebuild. refresh
 * starts the flow once, then brings the partner card, booking lines, cart lines, fee, tips and
 * chosen rail up to date. Most parts are built on first need. Paying goes from paid through an
 * optional tip question to the record coroutine and the receipt, then back to the first screen.
 */
#include "app/ui/pay/pay_screen.h"

#include <QApplication>
#include <QClipboard>
#include <QCoroTask>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QSignalBlocker>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/core/vora_state.h"
#include "app/market/catalog.h"
#include "app/market/market_config.h"
#include "app/market/service_pricing.h"
#include "app/pay/booking_quote.h"
#include "app/ui/chat/talk_screen.h"
#include "app/ui/chat/tip_choices.h"
#include "app/ui/kit/box.h"
#include "app/ui/kit/button.h"
#include "app/ui/kit/cards.h"
#include "app/ui/kit/chips.h"
#include "app/ui/kit/money.h"
#include "app/ui/kit/note_edit.h"
#include "app/ui/kit/status.h"
#include "app/ui/kit/two_columns.h"
#include "app/ui/navigator.h"
#include "app/ui/paragraph.h"
#include "app/ui/pay/pay_texts.h"
#include "app/ui/pay/qr_view.h"
#include "app/ui/pay/traffic_minutes.h"
#include "app/ui/routes.h"
#include "app/ui/theme.h"
#include "app/ui/toast.h"
#include "app/ui/trust/partner_card.h"

namespace vora {

namespace t = pay_text;

namespace {

// The content of a wide pay screen: details and code side by side.
constexpr int kPayWidth = 980;
// A price shown as agreed differs from the app's price by at least this much.
constexpr double kAgreedApart = 0.009;
// The code's room, the same for every payment: the usual payment's symbol, quiet zone included
// (57 modules), at 6 pixels a module. A longer one takes smaller modules in it, and a phone held
// to the screen still reads it.
constexpr int kCodeSide = 57 * 6 + 2 * QrView::kBorder;

// Lets call sites say whether a line wraps by name, not with a bare bool.
enum class Wraps { no, yes };

// Only long texts wrap: a wrapping label costs a layout pass of its own.
QLabel* line(QWidget* parent, const char* name, int pixels = theme::kBodyPixels,
             QFont::Weight weight = QFont::Normal, Wraps wraps = Wraps::no) {
  // A Paragraph, so its measurements and shaped text come from the process-wide memo.
  auto* label = new Paragraph(parent);
  label->setWordWrap(wraps == Wraps::yes);
  label->setFont(theme::appFont(pixels, weight));
  label->setObjectName(QString::fromLatin1(name));
  return label;
}

kit::Button* outlined(QWidget* parent, const char* name) {
  auto* b = new kit::Button(kit::Button::Look::outline, parent);
  b->setObjectName(QString::fromLatin1(name));
  return b;
}

// A modal question over the screen: a title, a body and a row of buttons on the right.
QDialog* dialog(Screen& owner, const char* name, Text title, QWidget* body) {
  // Parented to the screen, so it goes with the screen at the latest; WA_DeleteOnClose deletes it
  // once it closes.
  auto* d = new QDialog(&owner);
  d->setObjectName(QString::fromLatin1(name));
  d->setModal(true);
  d->setAttribute(Qt::WA_DeleteOnClose);
  d->setWindowTitle(owner.text(title));
  auto* column = new QVBoxLayout(d);
  column->setContentsMargins(24, 20, 24, 16);
  column->setSpacing(12);
  QLabel* heading = line(d, "dialog_title", theme::kSectionPixels, QFont::Bold, Wraps::yes);
  heading->setText(owner.text(title));
  column->addWidget(heading);
  column->addWidget(body);
  // The body sits under the heading; buttonRow appends the buttons after it.
  return d;
}

QHBoxLayout* buttonRow(QDialog* d) {
  auto* row = new QHBoxLayout;
  // The stretch before the buttons pushes them to the right.
  row->addStretch(1);
  // The cast holds only for dialogs made by dialog(), whose layout is the QVBoxLayout it built.
  static_cast<QVBoxLayout*>(d->layout())->addLayout(row);
  return row;
}

}  // namespace

PayScreen::PayScreen(AppContext& ctx, PayFlow::Timing timing, QWidget* parent)
    : Page(ctx, t::kPay, parent, kPayWidth), flow_(new PayFlow(ctx.state, timing, this)) {
  setObjectName(QStringLiteral("pay_screen"));
  // The screen is rebuilt when any of these parts of the state changes.
  watch(Change::cart | Change::booking | Change::checkout | Change::fares | Change::session |
        Change::market | Change::trust);
  // Made with the list's widget as parent, so addItem does not move it and style it again.
  columns_ = new TwoColumns(itemParent());
  columns_->setObjectName(QStringLiteral("pay_columns"));
  columns_->main()->addWidget(buildDetails());
  columns_->side()->addWidget(buildPane());
  columns_->main()->addStretch(1);
  columns_->side()->addStretch(1);
  addItem(columns_);
  // A change in the flow redraws only the pane, not the rest of the screen.
  connect(flow_, &PayFlow::changed, this, &PayScreen::showPane);
}

QWidget* PayScreen::buildDetails() {
  auto* details = new kit::Box(columns_);
  details->setObjectName(QStringLiteral("pay_details"));
  auto* column = new QVBoxLayout(details);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);

  partnerHolder_ = new QVBoxLayout;
  partnerHolder_->setContentsMargins(0, 0, 0, 0);
  column->addLayout(partnerHolder_);

  QWidget* bill = kit::card(details, {18, 16, 18, 16}, 6, theme::kBackground);
  QVBoxLayout* lines = kit::cardLayout(bill);
  amount_ = new kit::AmountLine(*this, t::kAmount, bill, kit::MoneyLabel::Shows::usdAndKhr);
  amount_->setObjectName(QStringLiteral("pay_amount"));
  amount_->setFont(theme::appFont(theme::kLeadPixels, QFont::Bold));
  lines->addWidget(amount_);

  // What is bought: a booking's lines or a cart's, made when first shown.
  purchaseHolder_ = new QVBoxLayout;
  purchaseHolder_->setContentsMargins(0, 0, 0, 0);
  lines->addLayout(purchaseHolder_);

  fee_ = new kit::AmountLine(*this, t::kServiceFee, bill);
  fee_->setObjectName(QStringLiteral("pay_fee"));
  lines->addWidget(fee_);
  column->addWidget(bill);

  tipsHolder_ = new QVBoxLayout;
  tipsHolder_->setContentsMargins(0, 0, 0, 0);
  column->addLayout(tipsHolder_);

  QLabel* notice = theme::makeFaint(line(details, "pay_money_notice", theme::kSmallPixels, QFont::Normal, Wraps::yes));
  bindText(notice, t::kMoneyNotice);
  column->addWidget(notice);

  QLabel* noteTitle = kit::sectionTitle(details);
  bindText(noteTitle, t::kOrderNote);
  column->addWidget(noteTitle);
  note_ = new kit::NoteBox(details);
  note_->setObjectName(QStringLiteral("pay_note"));
  noteTitle->setBuddy(note_);
  // The note box is two to three lines tall plus 20 px: at a line spacing of 20 px, that is 60 to
  // 80 px.
  const int lineHeight = QFontMetrics(note_->font()).lineSpacing();
  note_->setMinimumHeight(lineHeight * 2 + 20);
  note_->setMaximumHeight(lineHeight * 3 + 20);
  // The placeholder is set again on each rebuild, so it follows the language.
  onRebuild(note_, [n = note_](const AppLocalizations& l) { n->setPlaceholderText(l.text(t::kNoteHint)); });
  connect(note_, &kit::NoteBox::textChanged, this,
          [this] { flow_->noteChanged(note_->toPlainText().toStdString()); });
  column->addWidget(note_);

  QLabel* payWith = kit::sectionTitle(details);
  bindText(payWith, t::kPayWith);
  column->addWidget(payWith);
  // A chip's index is its rail's position in rails(), since the chips are added in that order just
  // below.
  rails_ = new ChoiceChips([this](int i) { flow_->chooseRail(rails()[static_cast<size_t>(i)].id); }, details);
  rails_->setObjectName(QStringLiteral("pay_rails"));
  for (const PaymentRail& rail : rails()) {
    Chip* chip = rails_->add(QStringLiteral("rail_") + QString::fromUtf8(rail.id.data(), rail.id.size()));
    // On each rebuild the chip shows the rail's label for the state's locale.
    onRebuild(chip, [chip, &rail, this](const AppLocalizations&) {
      const std::string_view label = rail.labelFor(state().locale);
      chip->setText(QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size())));
    });
  }
  column->addWidget(rails_);
  return details;
}

void PayScreen::buildBookingLines() {
  // Made without a parent; adding it to purchaseHolder_ gives it the bill card as parent.
  bookingBox_ = new kit::Box;
  auto* booking = new QVBoxLayout(bookingBox_);
  booking->setContentsMargins(0, 0, 0, 0);
  booking->setSpacing(6);
  bookingTitle_ = line(bookingBox_, "pay_booking_title", theme::kBodyPixels, QFont::DemiBold);
  bookingAppPrice_ = new kit::AmountLine(*this, t::kAppPrice, bookingBox_);
  bookingAppPrice_->setObjectName(QStringLiteral("pay_app_price"));
  agreedPrice_ = new kit::AmountLine(*this, t::kAgreedPrice, bookingBox_);
  agreedPrice_->setObjectName(QStringLiteral("pay_agreed_price"));
  bookingProof_ = theme::makeFaint(line(bookingBox_, "pay_proof", theme::kSmallPixels));
  bookingTalk_ = outlined(bookingBox_, "pay_talk");
  bindText(bookingTalk_, t::kTalk);
  connect(bookingTalk_, &kit::Button::clicked, this, [this] {
    const std::optional<Booking>& b = state().booking;
    // Without a booking, or a booking with no talk room, the button does nothing.
    if (!b) return;
    const std::optional<std::string> room = talkRoomOf(*b);
    if (!room) return;
    // Ordering in the room books the trip at the price agreed there and comes back to pay it.
    openTalk(*room, bookingFareKey(*b), automaticUsd(*b).value_or(0), [self = QPointer<PayScreen>(this)] {
      // The QPointer turns the callback into a no-op once this screen is gone; when the flow takes
      // the agreed fare, the chat is popped and this screen shows again.
      if (self && self->flow_->takeAgreedFare()) self->ctx().nav.pop();
    });
  });
  for (QWidget* w : {static_cast<QWidget*>(bookingTitle_), static_cast<QWidget*>(bookingAppPrice_),
                     static_cast<QWidget*>(agreedPrice_), static_cast<QWidget*>(bookingProof_)})
    booking->addWidget(w);
  // Aligned left, so the button keeps its own width and does not span the card.
  booking->addWidget(bookingTalk_, 0, Qt::AlignLeft);
  purchaseHolder_->addWidget(bookingBox_);

}

void PayScreen::buildCartLines() {
  cartBox_ = new kit::Box;
  auto* cart = new QVBoxLayout(cartBox_);
  cart->setContentsMargins(0, 0, 0, 0);
  cart->setSpacing(6);
  food_ = new kit::AmountLine(*this, t::kFood, cartBox_);
  food_->setObjectName(QStringLiteral("pay_food"));
  delivery_ = new kit::AmountLine(*this, t::kDelivery, cartBox_);
  delivery_->setObjectName(QStringLiteral("pay_delivery"));
  deliveryAppPrice_ = new kit::AmountLine(*this, t::kAppPrice, cartBox_);
  deliveryAppPrice_->setObjectName(QStringLiteral("pay_delivery_app_price"));
  deliveryProof_ = theme::makeFaint(line(cartBox_, "pay_delivery_proof", theme::kSmallPixels));
  cartTalk_ = outlined(cartBox_, "pay_delivery_talk");
  bindText(cartTalk_, t::kTalk);
  connect(cartTalk_, &kit::Button::clicked, this, [this] {
    const Kitchen* kitchen = state().cartKitchen();
    if (!kitchen) return;
    const TripQuote quote = state().deliveryQuoteOf(*kitchen);
    // The kitchen's id names the chat room, and the quote's cents become dollars.
    openTalk(std::string(kitchen->id), state().deliveryFareKey(*kitchen),
             static_cast<double>(quote.cents) / 100.0);
  });
  minutesHolder_ = new QVBoxLayout;
  minutesHolder_->setContentsMargins(0, 0, 0, 0);
  for (QWidget* w : {static_cast<QWidget*>(food_), static_cast<QWidget*>(delivery_),
                     static_cast<QWidget*>(deliveryAppPrice_), static_cast<QWidget*>(deliveryProof_)})
    cart->addWidget(w);
  cart->addWidget(cartTalk_, 0, Qt::AlignLeft);
  // TrafficMinutes widgets go in here, one per kitchen, from refreshCart.
  cart->addLayout(minutesHolder_);
  purchaseHolder_->addWidget(cartBox_);

}

QWidget* PayScreen::buildPane() {
  // One pane shows at a time, in the room of the largest: the code's. The code coming in after
  // its wait then repaints the pane alone, and nothing beside it moves.
  pane_ = new kit::Box(columns_);
  pane_->setObjectName(QStringLiteral("pay_pane"));
  panes_ = new QStackedLayout(pane_);
  panes_->setContentsMargins(0, 0, 0, 0);
  QWidget* card = kit::card(pane_, {18, 16, 18, 16}, 10, theme::kBackground);
  codePane_ = card;
  codePane_->setObjectName(QStringLiteral("pay_code_pane"));
  QVBoxLayout* column = kit::cardLayout(card);
  scanTitle_ = line(card, "pay_scan_title", theme::kSectionPixels, QFont::Bold, Wraps::yes);
  code_ = new QrView(card);
  code_->setObjectName(QStringLiteral("pay_code"));
  // Fixed at the usual code's room; showPane enlarges it for a longer payload.
  code_->setFixedSize(kCodeSide, kCodeSide);
  hint_ = theme::makeFaint(line(card, "pay_hint", theme::kSmallPixels, QFont::Normal, Wraps::yes));
  paidButton_ = new kit::Button(card);
  paidButton_->setObjectName(QStringLiteral("pay_paid"));
  bindText(paidButton_, t::kIHavePaid);
  connect(paidButton_, &kit::Button::clicked, this, &PayScreen::paid);
  column->addWidget(scanTitle_);
  column->addWidget(code_, 0, Qt::AlignHCenter);
  column->addWidget(hint_);
  column->addWidget(paidButton_);
  // The stretch keeps the pane's content at the top of the room.
  column->addStretch(1);
  panes_->addWidget(codePane_);
  // On each rebuild the pane is redrawn in the current language and state.
  onRebuild(pane_, [this](const AppLocalizations&) { showPane(); });
  return pane_;
}

void PayScreen::refresh() {
  Page::refresh();
  if (!flow_->started()) {
    // The flow starts on the first refresh only, and the note it holds fills the field.
    flow_->start();
    // Filling the field is not typing: it must not wait for a second code.
    const QSignalBlocker quiet(note_);
    note_->setPlainText(QString::fromStdString(flow_->note()));
  }
  // Called on every refresh, so the flow follows what the state now holds.
  flow_->follow();
  const VoraState& s = state();
  amount_->setUsd(s.totalUsd());
  refreshPartner();
  refreshBooking();
  refreshCart();
  fee_->setUsd(s.feeUsd());
  // Tips are made the first time the state accepts a tip; after that they are only shown or
  // hidden.
  if (s.acceptsTip() && !tips_) {
    tips_ = new TipChoices(*this, [this] { flow_->tipChosen(); });
    tipsHolder_->addWidget(tips_);
  }
  if (tips_) tips_->setVisible(s.acceptsTip());
  const auto all = rails();
  // The chip whose rail is the state's railId is selected; when no rail matches, the selection is
  // left as it was.
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i].id == s.railId) rails_->select(static_cast<int>(i));
  // The pane is redrawn last, after the amounts and lines it depends on.
  showPane();
}

void PayScreen::refreshPartner() {
  const bool matched = state().rideMatch.has_value();
  // The partner card exists only while the state has a ride match: it is made on a match and
  // deleted without one.
  if (matched && !partner_) {
    partner_ = new PartnerCard(*this, [this](std::string forWhom) {
      QPointer<PayScreen> self(this);
      // A captureless coroutine lambda called at once: self and forWhom are parameters, so they
      // live in the coroutine's frame after this handler returns.
      [](QPointer<PayScreen> self, std::string forWhom) -> QCoro::Task<> {
        // The screen is alive here, since the coroutine runs in step with the click up to its
        // first co_await.
        const std::string text = co_await self->state().shareTrip(std::move(forWhom));
        // Past the co_await the screen may be gone, and the QPointer is then null.
        if (!self) co_return;
        if (QClipboard* clipboard = QApplication::clipboard()) clipboard->setText(QString::fromStdString(text));
        showToast(self, self->text(t::kCopiedSend));
      }(self, std::move(forWhom));
    });
    partnerHolder_->addWidget(partner_);
  } else if (!matched && partner_) {
    delete partner_;
    partner_ = nullptr;
  }
  if (partner_) partner_->refresh();
}

void PayScreen::refreshBooking() {
  const VoraState& s = state();
  // The cart takes precedence: a booking's lines show only while the cart is empty.
  const bool show = s.itemCount() == 0 && s.booking.has_value();
  // Booking lines are built the first time a booking is shown.
  if (show && !bookingBox_) buildBookingLines();
  if (bookingBox_) bookingBox_->setVisible(show);
  if (!show) return;
  const Booking& b = *s.booking;
  bookingTitle_->setText(QString::fromStdString(b.title));
  const std::optional<TripQuote> quote = bookingQuote(b);
  bookingAppPrice_->setVisible(quote.has_value());
  agreedPrice_->setVisible(false);
  bookingProof_->setVisible(quote.has_value());
  if (quote) {
    const double appUsd = static_cast<double>(quote->cents) / 100.0;
    bookingAppPrice_->setUsd(appUsd);
    agreedPrice_->setUsd(b.amountUsd);
    // The agreed price shows only when it is at least 0.009 from the app's: 4.50 against 5.00
    // shows it, 5.004 against 5.00 does not.
    agreedPrice_->setVisible(std::fabs(b.amountUsd - appUsd) >= kAgreedApart);
    bookingProof_->setText(text(t::kProof).arg(QString::fromStdString(b.proof.substr(0, 12))));
  }
  bookingTalk_->setVisible(talkRoomOf(b).has_value());
}

void PayScreen::refreshCart() {
  const VoraState& s = state();
  const bool show = s.itemCount() > 0;
  if (show && !cartBox_) buildCartLines();
  if (cartBox_) cartBox_->setVisible(show);
  if (!show) return;
  food_->setUsd(s.subtotalUsd());
  const Kitchen* kitchen = s.cartKitchen();
  // Without a kitchen, none of the delivery lines shows.
  for (QWidget* w : {static_cast<QWidget*>(delivery_), static_cast<QWidget*>(deliveryAppPrice_),
                     static_cast<QWidget*>(deliveryProof_), static_cast<QWidget*>(cartTalk_)})
    w->setVisible(kitchen != nullptr);
  if (!kitchen) {
    // Dropped with its kitchen id, so a kitchen met later, even the same one, asks for the time
    // again.
    delete minutes_;
    minutes_ = nullptr;
    minutesKitchen_.clear();
    return;
  }
  const TripQuote quote = s.deliveryQuoteOf(*kitchen);
  const double quoteUsd = static_cast<double>(quote.cents) / 100.0;
  delivery_->setUsd(s.deliveryUsd());
  deliveryAppPrice_->setUsd(quoteUsd);
  // The app's price shows only when the delivery charged is at least 0.009 from the quote.
  deliveryAppPrice_->setVisible(std::fabs(s.deliveryUsd() - quoteUsd) >= kAgreedApart);
  deliveryProof_->setVisible(quote.checksOut());
  deliveryProof_->setText(text(t::kProof).arg(QString::fromStdString(quote.proof.substr(0, 12))));
  if (minutesKitchen_ != kitchen->id) {
    // The travel time is asked once per kitchen, from the kitchen to where the user is.
    delete minutes_;
    minutesKitchen_ = std::string(kitchen->id);
        minutes_ = new TrafficMinutes(
        TripFix{kitchen->latitude, kitchen->longitude}, originOf(s),
        [this](int64_t minutes) { return text(t::kDeliveryAway).arg(minutes); }, s.token(), cartBox_);
    minutes_->setObjectName(QStringLiteral("pay_delivery_minutes"));
    minutesHolder_->addWidget(minutes_);
  }
}

QWidget* PayScreen::currentPane() const { return panes_->currentWidget(); }

void PayScreen::showOnly(QWidget* pane) { panes_->setCurrentWidget(pane); }

Status* PayScreen::statusPane(Status*& pane, const char* name, Icon icon, Text message,
                              std::optional<Text> detail, std::optional<Text> button,
                              std::function<void()> action) {
  // Made when first needed: most purchases never show most of them.
  if (!pane) {
    // Once made, the pane is only reused: the texts and the action passed on later calls are not
    // applied to it.
    pane = new Status(icon, message, detail, button, std::move(action), pane_);
    pane->setObjectName(QString::fromLatin1(name));
    onRebuild(pane, [p = pane](const AppLocalizations& l) { p->retranslate(l); });
    panes_->addWidget(pane);
  }
  return pane;
}

void PayScreen::showPane() {
  // The code pane is filled before every state, so it keeps its room when it comes back.
  fillCodePane();
  // Try again asks the flow to rebuild the code.
  const auto retry = [this] { flow_->rebuild(); };
  switch (flow_->pane()) {
    case PayFlow::Pane::emptyCart:
      showOnly(statusPane(emptyPane_, "pay_empty", Icon::shoppingBag, t::kCartEmpty,
                                         t::kAddDishFirst, t::kBackToFood, [this] { ctx().nav.popToFirst(); }));
      return;
    case PayFlow::Pane::loading:
      showOnly(statusPane(loadingPane_, "pay_loading", Icon::qrCode, t::kCreatingQr));
      return;
    case PayFlow::Pane::error:
      // An invalid amount has its own pane; any other error shows the general failure.
      if (flow_->error() == "invalid_amount")
        showOnly(
            statusPane(amountErrorPane_, "pay_error_amount", Icon::errorOutline, t::kInvalidAmount, std::nullopt,
                       t::kTryAgain, retry));
      else
        showOnly(statusPane(codeErrorPane_, "pay_error", Icon::errorOutline, t::kQrFailed,
                                           std::nullopt, t::kTryAgain, retry));
      return;
    case PayFlow::Pane::code:
      break;
  }
  // The matrix is set first, so that minimumWidth reflects the new payload.
  code_->setMatrix(flow_->matrix());
  // A long payload takes more room than the usual code's, at the smallest readable modules.
  const int side = std::max(kCodeSide, code_->minimumWidth());
  code_->setFixedSize(side, side);
  showOnly(codePane_);
}

void PayScreen::fillCodePane() {
  // Filled for the rail chosen while its code is on the way, so the pane keeps its room.
  // Cash builds no code: the payload is the word itself.
  const bool cash = state().rail().kind == RailKind::cash;
  // With cash, the title shows the cash hint in body type, and no code or hint line shows.
  scanTitle_->setText(text(cash ? t::kCashHint : t::kScanToPay));
  scanTitle_->setFont(theme::appFont(cash ? theme::kBodyPixels : theme::kSectionPixels,
                                     cash ? QFont::Normal : QFont::Bold));
  code_->setVisible(!cash);
  hint_->setVisible(!cash);
  hint_->setText(hint());
  // The warning line is made on the first unrecorded payment and only hidden when the ledger works
  // again.
  if (flow_->ledgerFailed()) {
    notRecordedLine()->show();
  } else if (notRecorded_) {
    notRecorded_->hide();
  }
}

QLabel* PayScreen::notRecordedLine() {
  // Made when first needed: a payment is seldom left unrecorded, and a label with a style sheet
  // of its own is costly to make.
  if (!notRecorded_) {
    QWidget* card = codePane_;
    notRecorded_ = line(card, "pay_not_recorded", theme::kBodyPixels, QFont::Normal, Wraps::yes);
    theme::makeErrorBox(notRecorded_);
    bindText(notRecorded_, t::kNotRecorded);
    QVBoxLayout* column = kit::cardLayout(card);
    column->insertWidget(column->indexOf(paidButton_), notRecorded_);
  }
  return notRecorded_;
}

QString PayScreen::hint() const {
  const PaymentRail& rail = state().rail();
  switch (rail.kind) {
    case RailKind::khqr:
      // The KHQR hint names the rail by its English label.
      return text(t::kKhqrHint).arg(QString::fromUtf8(rail.labelEn.data(), static_cast<qsizetype>(rail.labelEn.size())));
    case RailKind::generic:
      return text(t::kGenericHint);
    case RailKind::cash:
      return text(t::kCashHint);
    // A Stripe rail has no hint and gets an empty string.
    case RailKind::stripe:
      break;
  }
  return {};
}

void PayScreen::paid() {
  // Ignored while a recording runs or the tip question is open, so one payment is never recorded
  // twice.
  if (recording_ || tipQuestion_) return;
  // When the flow asks for a tip, recording waits for the tip question's answer.
  if (flow_->asksTip()) return askForTip();
  record();
}

void PayScreen::askForTip() {
  // Made without a callback: the chosen tip reaches the state, and the state's rebuild updates the
  // dialog.
  auto* body = new TipChoices(*this);
  tipQuestion_ = dialog(*this, "pay_tip_question", t::kTipQuestion, body);
  QHBoxLayout* row = buttonRow(tipQuestion_);
  auto* noTip = outlined(tipQuestion_, "tip_continue");
  bindText(noTip, t::kNoTipContinue);
  addTip_ = new kit::Button(tipQuestion_);
  addTip_->setObjectName(QStringLiteral("tip_add"));
  bindText(addTip_, t::kAddTip);
  // Only a chosen tip can be added; the chooser's choice reaches the state, which rebuilds this.
  onRebuild(addTip_, [b = addTip_, this](const AppLocalizations&) { b->setEnabled(state().tipUsd > 0); });
  row->addWidget(noTip);
  row->addWidget(addTip_);
  connect(noTip, &kit::Button::clicked, tipQuestion_, [this] {
    // No tip sets the tip to 0 before closing the dialog.
    state().setTip(0);
    tipQuestion_->reject();
  });
  connect(addTip_, &kit::Button::clicked, tipQuestion_, &QDialog::accept);
  // finished comes for accept, reject or close alike; the pointers are cleared because the dialog
  // deletes itself, and when tipAnswered returns false the payment is recorded here.
  connect(tipQuestion_, &QDialog::finished, this, [this](int result) {
    tipQuestion_ = nullptr;
    addTip_ = nullptr;
    if (!flow_->tipAnswered(result == QDialog::Accepted)) record();
  });
  tipQuestion_->open();
}

void PayScreen::record() {
  // The flag and the disabled button keep paid() from starting a second recording until this one
  // ends.
  recording_ = true;
  paidButton_->setEnabled(false);
  [](QPointer<PayScreen> self) -> QCoro::Task<> {
    // The screen is alive at this first use, which runs before the first suspension.
    const PayFlow::Recorded recorded = co_await self->flow_->record();
    if (!self) co_return;
    self->recording_ = false;
    self->paidButton_->setEnabled(true);
    // The receipt shows only for a payment that was recorded.
    if (recorded == PayFlow::Recorded::recorded) self->showReceipt();
  }(QPointer<PayScreen>(this));
}

void PayScreen::showReceipt() {
  QLabel* body = line(this, "receipt_text", theme::kBodyPixels, QFont::Normal, Wraps::yes);
  body->setText(text(t::kKeepReceipt));
  receipt_ = dialog(*this, "pay_receipt", t::kOrderReceived, body);
  QHBoxLayout* row = buttonRow(receipt_);
  auto* close = new kit::Button(receipt_);
  close->setObjectName(QStringLiteral("receipt_close"));
  close->setText(text(t::kClose));
  row->addWidget(close);
  connect(close, &kit::Button::clicked, receipt_, &QDialog::accept);
  // However the receipt closes, the flow finishes and the stack returns to its first screen.
  connect(receipt_, &QDialog::finished, this, [this](int) {
    receipt_ = nullptr;
    flow_->finish();
    ctx().nav.popToFirst();
  });
  receipt_->open();
}

void PayScreen::openTalk(const std::string& room, std::optional<std::string> fareKey, double appUsd,
                         std::function<void()> onOrder) {
  // The chat is pushed over this screen and is owned by the stack from then on.
  ctx().nav.push(new ChatScreen(ctx(), room, text(t::kTalk), std::move(fareKey), appUsd, nullptr,
                                std::move(onOrder)));
}

void payFor(AppContext& ctx, Booking booking) {
  // The booking is set before the route opens, so the new screen already finds it in the state.
  ctx.state.setBooking(std::move(booking));
  ctx.open(route::Pay{});
}

void addPayScreens(RouteTable& routes) {
  // Made inside the stack it is pushed on, so its widgets are styled once.
  routes.add<route::Pay>([](AppContext& c, const route::Pay&) -> Screen* { return new PayScreen(c, {}, &c.nav); });
}

}  // namespace vora
