// The pay screen driven by object name, against the real service for the ledger, routes and
// reports.
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/chat/talk_room.h"
#include "app/identity/auth_api.h"
#include "app/market/catalog.h"
#include "app/market/market_config.h"
#include "app/market/trip_quote.h"
#include "app/pay/booking_quote.h"
#include "app/pay/khqr.h"
#include "app/ui/chat/tip_choices.h"
#include "app/ui/front_gate.h"
#include "app/ui/kit/chips.h"
#include "app/ui/kit/two_columns.h"
#include "app/ui/kit/money.h"
#include "app/ui/pay/pay_screen.h"
#include "app/ui/pay/pay_texts.h"
#include "app/ui/pay/qr_view.h"
#include "tests/identity/run_task.h"
#include "tests/support/qr_scan.h"
#include "tests/support/service_process.h"
#include "tests/ui/ui_support.h"

namespace vora {
namespace {

using testing::named;
using testing::settle;

// The top-level fields of an EMV payload: two digits of tag, two of length, then the value.
std::map<std::string, std::string> fieldsOf(const std::string& payload) {
  // Reads consecutive tag-length-value entries: for "540512.34" the tag is "54", the length "05"
  // gives 5, the value is "12.34", and i moves on by 4 + 5 = 9. Nested objects such as 62 or 29
  // come back as one value and are parsed again by a second call. A repeated tag keeps its last
  // value, and a non-numeric length makes std::stoul throw.
  std::map<std::string, std::string> out;
  // The loop runs only while a full four-character header is left. A declared length that runs
  // past the end yields only the remaining characters, and the next check then ends the loop.
  for (size_t i = 0; i + 4 <= payload.size();) {
    const std::string tag = payload.substr(i, 2);
    const size_t length = std::stoul(payload.substr(i + 2, 2));
    out[tag] = payload.substr(i + 4, length);
    i += 4 + length;
  }
  return out;
}

// A ride across Phnom Penh as the booking screens order it, at `amountUsd` (the app's price
// when not given).
Booking rideBooking(std::string vehicle, std::optional<double> amountUsd = std::nullopt) {
  // The pickup and drop-off coordinates are fixed, so two calls with the same vehicle give the
  // same quote and proof. Tests that compare a screen built from one call against a booking from
  // another call rely on this.
  const TripQuote q = priceTrip("ride", 11.5564, 104.9282, 11.5880, 104.8910, 0, std::nullopt, std::nullopt, vehicle);
  Booking b;
  b.kind = BookKind::ride;
  b.title = vehicle;
  // The quote is in whole cents, so 1234 cents becomes 12.34 dollars. An explicit amount replaces
  // only the price; the trip measures and proof still come from the quote.
  b.amountUsd = amountUsd.value_or(static_cast<double>(q.cents) / 100.0);
  b.detail = "with-driver";
  b.vehicleId = vehicle;
  b.meters = q.meters;
  b.minutes = q.minutes;
  b.proof = q.proof;
  b.card = q.card;
  return b;
}

Booking goodsBooking(double usd) {
  Booking b;
  b.kind = BookKind::goods;
  b.title = "SIM card";
  b.amountUsd = usd;
  b.detail = "sim x1";
  return b;
}

class PayScreenTest : public testing::ServiceFrameTest {
 protected:
  // The frame starts wide enough for the pay screen's two columns side by side; one test later
  // narrows it to make them fold.
  QSize frameSize() const override { return {1100, 760}; }
  void english() {
    // toggleLocale flips the language, so it is called only when the locale is not already
    // English. This keeps english() safe to call more than once.
    if (state().lang() != LocaleCode::en) state().toggleLocale();
  }
  Navigator& nav() { return frame_->navigator(); }

  // The pay screen on top of the stack, its first code built (or its pane settled).
  PayScreen* openPay(PayTiming timing = {}) {
    // A default PayTiming is used unless a test passes its own.
    auto* screen = new PayScreen(frame_->context(), timing);
    nav().push(screen);
    settle();
    // Waiting here means a code rail already has its first code built when the helper returns.
    waitIdle(screen);
    return screen;
  }

  // Waits until no code build is pending.
  static void waitIdle(PayScreen* screen) {
    // Polls for up to about ten seconds while the event loop keeps running. It returns without
    // failing even if the flow is still loading, so callers check the pane themselves.
    for (int i = 0; i < 1000 && screen->flow().phase() == PayFlow::Phase::loading; ++i) QTest::qWait(10);
    settle();
  }

  // What a phone reads off the code pane as painted.
  static std::optional<std::string> scannedCode(PayScreen* screen) {
    // The grab is of the pane as actually painted, turned into one grey byte per pixel for the QR
    // reader.
    const QImage shot =
        named<QWidget>(screen, "pay_code_pane")->grab().toImage().convertToFormat(QImage::Format_Grayscale8);
    std::vector<unsigned char> grey;
    // QImage rows can be padded past their width, so rows are copied one at a time and only width
    // bytes are taken from each.
    for (int y = 0; y < shot.height(); ++y)
      grey.insert(grey.end(), shot.constScanLine(y), shot.constScanLine(y) + shot.width());
    return testing::scanQr(std::move(grey), shot.width(), shot.height());
  }

  static QString paneName(PayScreen* screen) {
    // An empty name stands for the moment when no pane is current.
    return screen->currentPane() ? screen->currentPane()->objectName() : QString();
  }

  // Signs a fresh e-mail account in through the service.
  void signIn() {
    // The process id and a counter shared by every test in the process make each e-mail new, so
    // registration never meets an address already taken.
    static int n = 0;
    const std::string email = "payer" + std::to_string(::getpid()) + "_" + std::to_string(++n) + "@example.com";
    const Json answer = testing::run(AuthApi::post(
        "/v1/auth/email/register", Json{{"email", email}, {"password", "correct horse"}, {"name", "Payer"}}));
    state().session = Session{answer["user"]["id"].get<std::string>(), "email", "Payer", email,
                              answer["token"].get<std::string>()};
    // Listeners are told of the session change so open screens pick up the new token.
    state().notifyListeners(Change::session);
  }

  static size_t ledgerPosts() {
    size_t n = 0;
    // Because the closing quote is part of the match, proof lookups logged as /v1/ledger/proof are
    // not counted, and neither are the proof reads these tests make.
    for (const std::string& line : service_->lines())
      if (line.find(R"("path":"/v1/ledger")") != std::string::npos) ++n;
    return n;
  }
  // The service logs a request once it has answered.
  static size_t awaitLedgerPosts(size_t expected) {
    // Waits up to about five seconds. qWait keeps processing events, so the screen's own request
    // can finish meanwhile.
    for (int i = 0; i < 500 && ledgerPosts() < expected; ++i) QTest::qWait(10);
    return ledgerPosts();
  }

  static void click(QWidget* root, const char* name) {
    auto* b = named<QAbstractButton>(root, name);
    ASSERT_NE(b, nullptr);
    // QAbstractButton::click does nothing on a disabled button, so this assertion turns a silent
    // no-op into a failure. Being an ASSERT, it returns only from this helper.
    ASSERT_TRUE(b->isVisible() && b->isEnabled()) << name;
    b->click();
    settle();
  }

  // Waits for the receipt and closes it.
  void closeReceipt(PayScreen* screen) {
    // The receipt appears only after the asynchronous paid handling, so this polls for up to five
    // seconds.
    for (int i = 0; i < 500 && !screen->receipt(); ++i) QTest::qWait(10);
    ASSERT_NE(screen->receipt(), nullptr) << "no receipt";
    QDialog* receipt = screen->receipt();
    // The title is compared with the localized text, so the helper works in either language.
    EXPECT_EQ(named<QLabel>(receipt, "dialog_title")->text(), frame_->context().l10n().text(pay_text::kOrderReceived));
    click(receipt, "receipt_close");
  }

};

TEST_F(PayScreenTest, EachKindOfRailShowsItsPane) {
  // The cases below hold English texts, so the locale must be English.
  english();
  state().setBooking(goodsBooking(3.5));
  PayScreen* screen = openPay();
  struct Case {
    const char* rail;
    const char* pane;
    bool code;
    QString text;  // of the pane's title, hint or error
  } cases[] = {
      {"cash", "pay_code_pane", false,
       "Pay the partner or seller in riel or US dollars. Vora does not take the cash."},
      {"visa", "pay_error", false, "Could not create the QR code."},
      {"acleda", "pay_code_pane", true,
       "Scan with ACLEDA or Bakong. KHQR is generated on-device — no live merchant account is connected."},
  };
  // Rails are clicked in order on one screen. Each click first shows the loading pane, and only
  // after the wait does the rail's own pane appear.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rail);
    click(screen, (std::string("rail_") + c.rail).c_str());
    EXPECT_EQ(paneName(screen), "pay_loading");
    waitIdle(screen);
    ASSERT_EQ(paneName(screen), c.pane);
    // The card rail ends in the error pane. Its retry button goes through loading again and lands
    // on the same error, and continue skips the code checks that only the other rails have.
    if (std::string(c.pane) == "pay_error") {
      auto* pane = named<QWidget>(screen, "pay_error");
      EXPECT_EQ(named<QLabel>(pane, "status_message")->text(), c.text);
      auto* retry = pane->findChild<QPushButton*>();
      ASSERT_NE(retry, nullptr);
      EXPECT_EQ(retry->text(), "Try again");
      retry->click();
      EXPECT_EQ(paneName(screen), "pay_loading");
      waitIdle(screen);
      EXPECT_EQ(paneName(screen), "pay_error") << "a card rail never builds a code";
      continue;
    }
    // Only the bank rail shows a scannable code with a hint; cash shows the same pane without the
    // code, titled instead.
    EXPECT_EQ(named<QrView>(screen, "pay_code")->isVisible(), c.code);
    const QString shown = c.code ? named<QLabel>(screen, "pay_hint")->text()
                                 : named<QLabel>(screen, "pay_scan_title")->text();
    EXPECT_EQ(shown, c.text);
    EXPECT_TRUE(named<QAbstractButton>(screen, "pay_paid")->isVisible());
    EXPECT_EQ(named<QAbstractButton>(screen, "pay_paid")->text(), "I have paid");
  }
}

// A phone reads the code off the screen: the painted pane decodes to the very payload built,
// whose checksum holds and whose amount is the screen's total.
TEST_F(PayScreenTest, TheCodeOnScreenScansAsThePayloadOfTheTotal) {
  state().setBooking(goodsBooking(12.34));
  PayScreen* screen = openPay();
  ASSERT_EQ(paneName(screen), "pay_code_pane");
  const std::optional<std::string> read = scannedCode(screen);
  ASSERT_TRUE(read) << "zbar found no code on the pane";
  EXPECT_EQ(*read, screen->flow().payload()->text);
  // The body is everything but the last four characters, so the checksum is computed over the CRC
  // field's own tag and length as well.
  const std::string body = read->substr(0, read->size() - 4);
  EXPECT_EQ(read->substr(read->size() - 4), Khqr::crc16(body));
  // The goods, and the service fee on top.
  EXPECT_GT(state().totalUsd(), 12.34);
  // Tag 54 carries the amount with two decimals. It must equal the screen total, fee included, and
  // not the 12.34 of the goods.
  EXPECT_EQ(fieldsOf(*read)["54"], QString::number(state().totalUsd(), 'f', 2).toStdString());
  testing::screenshot(screen, "pay_goods_km_wide");
  // Narrowing the frame below the two-column width must fold the columns.
  frame_->resize(560, 900);
  settle();
  EXPECT_TRUE(named<TwoColumns>(screen, "pay_columns")->folded());
  testing::screenshot(frame_.get(), "pay_goods_km_narrow");
}

TEST_F(PayScreenTest, ANoteTypedFastBuildsOneCodeAfterTheLastKeystroke) {
  state().setBooking(goodsBooking(2));
  state().setNote("ring twice");
  PayScreen* screen = openPay();
  EXPECT_EQ(named<QPlainTextEdit>(screen, "pay_note")->toPlainText(), "ring twice");
  // Waiting this long shows that the note put in when the screen opened schedules no rebuild: the
  // generation stays at the first build.
  QTest::qWait(600);
  EXPECT_EQ(screen->flow().generation(), 1) << "filling the note at the start is not typing";
  const int generation = screen->flow().generation();
  const int built = screen->flow().codesBuilt();
  auto* note = named<QPlainTextEdit>(screen, "pay_note");
  note->setFocus();
  QTest::keyClicks(note, "no chilli ");
  // insertPlainText adds text without key events, the way an input method commits a word.
  note->insertPlainText(QStringLiteral("ម្ទេស"));  // as an input method commits it
  QTest::keyClicks(note, " ok");
  // The cursor sits after the prefilled note, so the typed text joins it with no separator.
  EXPECT_EQ(state().note, "ring twiceno chilli ម្ទេស ok") << "the state has every keystroke at once";
  EXPECT_EQ(screen->flow().generation(), generation) << "nothing rebuilds while typing";
  EXPECT_TRUE(screen->flow().noteSettling());
  // After a further 300 ms the code is still not rebuilt; the loop below then allows up to another
  // second for the settled note to start one build.
  QTest::qWait(300);
  EXPECT_EQ(screen->flow().generation(), generation);
  for (int i = 0; i < 100 && screen->flow().generation() == generation; ++i) QTest::qWait(10);
  waitIdle(screen);
  EXPECT_EQ(screen->flow().generation(), generation + 1);
  EXPECT_EQ(screen->flow().codesBuilt(), built + 1);
  // Tag 62 is itself a list of tag-length-value entries, so it is parsed again to reach subfield
  // 08.
  const std::string additional = fieldsOf(screen->flow().payload()->text)["62"];
  // The payload keeps the note without the Khmer word, leaving two spaces, while the state keeps
  // the full text.
  EXPECT_EQ(fieldsOf(additional)["08"], "ring twiceno chilli  ok");
}

// The code is worked out while its wait runs; a note typed meanwhile, before it settles, is
// still in the code the wait ends with.
TEST_F(PayScreenTest, ANoteTypedWhileTheCodeWaitsIsInTheCodeShown) {
  state().setBooking(goodsBooking(6));
  // The first timing value holds the screen on the loading pane long enough for a note to be typed
  // before the code is done.
  auto* screen = new PayScreen(frame_->context(), PayTiming{std::chrono::milliseconds(300), std::chrono::seconds(30)});
  nav().push(screen);
  settle();
  ASSERT_EQ(paneName(screen), "pay_loading");
  // The field is made when first clicked.
  EXPECT_EQ(screen->findChild<QPlainTextEdit*>(QStringLiteral("pay_note")), nullptr);
  QTest::mouseClick(named<QWidget>(screen, "pay_note"), Qt::LeftButton);
  auto* note = named<QPlainTextEdit>(screen, "pay_note");
  ASSERT_NE(note, nullptr);
  ASSERT_TRUE(note->hasFocus());
  note->insertPlainText(QStringLiteral("gate 3"));
  waitIdle(screen);
  ASSERT_EQ(paneName(screen), "pay_code_pane");
  // A single build carries the note typed during the wait, so no second generation follows.
  EXPECT_EQ(screen->flow().generation(), 1) << "the note has not settled: no second build";
  EXPECT_EQ(fieldsOf(fieldsOf(screen->flow().payload()->text)["62"])["08"], "gate 3");
  // The painted code matches the payload, so the note reached the pixels too.
  EXPECT_EQ(scannedCode(screen), screen->flow().payload()->text);
}

// The code pane's room is kept while its code is on the way: when the code comes in, neither the
// details nor the pane move or change size.
TEST_F(PayScreenTest, TheCodeComingInMovesNothingBesideIt) {
  // Both a code rail and cash are checked, since each fills the same pane space in its own way.
  for (const char* rail : {"aba", "cash"}) {
    SCOPED_TRACE(rail);
    state().setRail(rail);
    state().setBooking(goodsBooking(6));
    auto* screen = new PayScreen(frame_->context(), PayTiming{std::chrono::milliseconds(300)});
    nav().push(screen);
    settle();
    ASSERT_EQ(paneName(screen), "pay_loading");
    // Positions are mapped into the screen's coordinates, so a shift anywhere between the widget
    // and the screen counts as movement.
    const auto where = [screen](const char* name) {
      auto* w = named<QWidget>(screen, name);
      return QRect(w->mapTo(screen, QPoint()), w->size());
    };
    const QRect details = where("pay_details");
    const QRect pane = where("pay_pane");
    waitIdle(screen);
    ASSERT_EQ(paneName(screen), "pay_code_pane");
    EXPECT_EQ(where("pay_details"), details);
    EXPECT_EQ(where("pay_pane"), pane);
    // Popping lets the next rail start on a fresh screen.
    nav().pop();
    settle();
  }
}

TEST_F(PayScreenTest, TwoRailChoicesInQuickSuccessionBuildOneCodeForTheLast) {
  state().setBooking(goodsBooking(4));
  PayScreen* screen = openPay();
  const int built = screen->flow().codesBuilt();
  // The two clicks come back to back without waiting for the first build, yet the count below
  // grows by one.
  click(screen, "rail_bakong");
  click(screen, "rail_wingbank");
  waitIdle(screen);
  EXPECT_EQ(screen->flow().codesBuilt(), built + 1);
  EXPECT_EQ(state().railId, "wingbank");
  // Tag 29 holds the merchant account; its subfield 00 must be the last rail's account id.
  const std::string account = fieldsOf(screen->flow().payload()->text)["29"];
  EXPECT_EQ(fieldsOf(account)["00"], railById("wingbank").merchantAccountId);
}

TEST_F(PayScreenTest, TheAgreedPriceShowsOnlyWhenItDiffersFromTheAppPrice) {
  english();
  const Booking atAppPrice = rideBooking("car");
  // This is the app's own price for the same deterministic trip, the baseline each case is
  // compared against.
  const double appUsd = *automaticUsd(atAppPrice);
  struct Case {
    const char* name;
    double amount;
    bool agreedShown;
  } cases[] = {
      {"the app's own price", appUsd, false},
      {"less than a cent apart", appUsd + 0.008, false},
      {"bargained lower", appUsd - 1.5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state().setBooking(rideBooking("car", c.amount));
    PayScreen* screen = openPay();
    EXPECT_TRUE(named<QWidget>(screen, "pay_app_price")->isVisible());
    EXPECT_EQ(named<QLabel>(screen, "pay_app_price")->text(), "App price  " + kit::usdText(appUsd));
    EXPECT_EQ(named<QWidget>(screen, "pay_agreed_price")->isVisible(), c.agreedShown);
    // The proof shown is the first twelve characters of the quote's proof, the same for every case
    // because the trip is the same.
    EXPECT_EQ(named<QLabel>(screen, "pay_proof")->text(), QString::fromStdString("Proof " + atAppPrice.proof.substr(0, 12)));
    nav().pop();
    settle();
  }
}

TEST_F(PayScreenTest, OrderingInTheBookingsTalkPaysThePriceAgreedThere) {
  const Booking booking = rideBooking("tuktuk");
  const double appUsd = *automaticUsd(booking);
  state().setBooking(booking);
  PayScreen* pay = openPay();
  const std::string firstCode = pay->flow().payload()->text;
  // The talk button opens the booking's chat screen on top of the pay screen.
  click(pay, "pay_talk");
  auto* talk = qobject_cast<TalkScreen*>(nav().top());
  ASSERT_NE(talk, nullptr);
  auto* order = named<QPushButton>(talk, "talk_order");
  ASSERT_NE(order, nullptr);
  EXPECT_FALSE(order->isVisible()) << "nothing agreed yet";

  // The room bargains under the booking's fare key, the one the pay screen reads back.
  const std::string key = *bookingFareKey(booking);
  // For example, a trip of 4000 meters and 12 minutes by tuktuk gives "ride:tuktuk:4000:12".
  EXPECT_EQ(key, "ride:tuktuk:" + std::to_string(booking.meters) + ":" + std::to_string(booking.minutes));
  const double agreed = appUsd - 0.75;
  // A fare is proposed and then allowed; only after both does the order button show.
  state().proposeFare(key, FareSide::driver, appUsd, agreed);
  state().allowFare(key);
  settle();
  click(talk, "talk_order");

  // Ordering from the chat returns to the same pay screen, not a new one.
  ASSERT_EQ(nav().top(), pay);
  ASSERT_TRUE(state().booking);
  EXPECT_DOUBLE_EQ(state().booking->amountUsd, agreed);
  EXPECT_EQ(state().booking->proof, booking.proof);
  waitIdle(pay);
  ASSERT_EQ(paneName(pay), "pay_code_pane");
  const std::string code = pay->flow().payload()->text;
  EXPECT_NE(code, firstCode);
  EXPECT_EQ(fieldsOf(code)["54"], QString::number(state().totalUsd(), 'f', 2).toStdString());
  // The expected total adds the agreed price and its sale fee in whole cents, so rounding matches
  // the screen's own sum.
  EXPECT_DOUBLE_EQ(state().totalUsd(), fromCents(toCents(agreed) + toCents(saleFeeUsd(agreed))));
  EXPECT_TRUE(named<QWidget>(pay, "pay_agreed_price")->isVisible());
}

// A delivery fare agreed in the kitchen's room while the pay screen waits below it: the code
// follows the total the screen shows.
TEST_F(PayScreenTest, ACodeFollowsADeliveryFareAgreedWhileTheScreenWaits) {
  const Kitchen& kitchen = *findKitchen("nom_banh_chok");
  state().addDish(*findDish("nbc_khmer"), kitchen);
  PayScreen* pay = openPay();
  const int built = pay->flow().codesBuilt();
  const std::string key = state().deliveryFareKey(kitchen);
  // The delivery quote is in cents, so 350 cents becomes 3.5 dollars.
  const double quoteUsd = static_cast<double>(state().deliveryQuoteOf(kitchen).cents) / 100.0;
  state().proposeFare(key, FareSide::driver, quoteUsd, quoteUsd + 1.25);
  state().allowFare(key);
  settle();
  waitIdle(pay);
  EXPECT_EQ(pay->flow().codesBuilt(), built + 1);
  EXPECT_EQ(fieldsOf(pay->flow().payload()->text)["54"], QString::number(state().totalUsd(), 'f', 2).toStdString());
  // Nothing else changed: no further code.
  state().notifyListeners(Change::fares);
  settle();
  waitIdle(pay);
  EXPECT_EQ(pay->flow().codesBuilt(), built + 1);
}

TEST_F(PayScreenTest, EmptyCartOffersTheWayBackToFood) {
  PayScreen* screen = openPay();
  // With nothing in the cart, no code build is started at all.
  EXPECT_EQ(paneName(screen), "pay_empty");
  EXPECT_EQ(screen->flow().codesBuilt(), 0);
  auto* back = named<QWidget>(screen, "pay_empty")->findChild<QPushButton*>();
  ASSERT_NE(back, nullptr);
  back->click();
  settle();
  // The back button leaves only the first screen on the stack.
  EXPECT_EQ(nav().depth(), 1);
}

// A ride takes a tip: the first "I have paid" asks for one. Going on without one records the
// payment; choosing $2 builds the code again two dollars higher and waits for a second press.
TEST_F(PayScreenTest, TheTipQuestionComesBeforeTheLedger) {
  // Signing in gives the state a token, without which no ledger request is made.
  signIn();
  state().setBooking(rideBooking("tuktuk"));
  {
    PayScreen* screen = openPay();
    const size_t posts = ledgerPosts();
    click(screen, "pay_paid");
    ASSERT_NE(screen->tipQuestion(), nullptr);
    EXPECT_EQ(ledgerPosts(), posts) << "nothing is posted before the tip question is answered";
    // Adding a tip stays disabled until an amount is chosen.
    EXPECT_FALSE(named<QAbstractButton>(screen->tipQuestion(), "tip_add")->isEnabled());
    // The order id is read before paying so that the stored line can be fetched afterwards.
    const std::string orderId = screen->flow().orderId();
    click(screen->tipQuestion(), "tip_continue");
    closeReceipt(screen);
    EXPECT_EQ(awaitLedgerPosts(posts + 1), posts + 1);
    const Json proof = testing::run(AuthApi::get("/v1/ledger/proof?id=" + orderId, state().token()));
    EXPECT_EQ(Json::parse(proof["line"].get<std::string>())["tipCents"], 0);
    settle();
    // Closing the receipt clears the cart and pops every screen above the first.
    EXPECT_EQ(nav().depth(), 1) << "the receipt closes everything above the first screen";
    EXPECT_FALSE(state().booking) << "the cart is cleared";
  }
  state().setBooking(rideBooking("tuktuk"));
  PayScreen* screen = openPay();
  const double before = state().totalUsd();
  const std::string firstCode = screen->flow().payload()->text;
  click(screen, "pay_paid");
  ASSERT_NE(screen->tipQuestion(), nullptr);
  auto* chooser = screen->tipQuestion()->findChild<TipChoices*>();
  ASSERT_NE(chooser, nullptr);
  chooser->chips()[3]->click();  // $2.00
  settle();
  EXPECT_TRUE(named<QAbstractButton>(screen->tipQuestion(), "tip_add")->isEnabled());
  click(screen->tipQuestion(), "tip_add");
  // Adding a tip rebuilds the code for the new total instead of finishing the payment, so no
  // receipt appears yet.
  EXPECT_EQ(screen->receipt(), nullptr);
  waitIdle(screen);
  // Totals are doubles, so the two dollars are compared within a tolerance.
  EXPECT_NEAR(state().totalUsd(), before + 2, 1e-9);
  EXPECT_EQ(fieldsOf(screen->flow().payload()->text)["54"], QString::number(before + 2, 'f', 2).toStdString());
  EXPECT_NE(screen->flow().payload()->text, firstCode);
  const size_t posts = ledgerPosts();
  click(screen, "pay_paid");
  EXPECT_EQ(screen->tipQuestion(), nullptr) << "a chosen tip is not asked for again";
  closeReceipt(screen);
  EXPECT_EQ(awaitLedgerPosts(posts + 1), posts + 1);
}

// Without signIn the state has no token, so paying ends in a receipt with no request to the
// service.
TEST_F(PayScreenTest, SignedOutGetsTheReceiptWithoutALedgerRequest) {
  state().setBooking(goodsBooking(6));
  PayScreen* screen = openPay();
  const size_t posts = ledgerPosts();
  click(screen, "pay_paid");
  EXPECT_EQ(screen->tipQuestion(), nullptr) << "goods take no tip";
  closeReceipt(screen);
  // The short wait gives any stray request time to be logged before the count is checked.
  QTest::qWait(200);
  EXPECT_EQ(ledgerPosts(), posts);
}

// The service refuses the line (the session ended meanwhile): the screen says the payment was
// not recorded; once signed in again, the next press posts the same order id and the service
// holds one line for it.
TEST_F(PayScreenTest, ARefusedLedgerPostIsRetriedWithTheSameOrderId) {
  signIn();
  const std::string token = state().token();
  state().setBooking(goodsBooking(9.99));
  PayScreen* screen = openPay();
  const std::string orderId = screen->flow().orderId();
  // Logging out ends the session at the service while the state still holds the old token.
  testing::run(AuthApi::logout(token));
  const size_t posts = ledgerPosts();
  click(screen, "pay_paid");
  auto* paid = named<QAbstractButton>(screen, "pay_paid");
  // Polls for up to about ten seconds until the flow reports the refused post and the paid button
  // is usable again.
  for (int i = 0; i < 1000 && !(screen->flow().ledgerFailed() && paid->isEnabled()); ++i) QTest::qWait(10);
  ASSERT_TRUE(screen->flow().ledgerFailed());
  // The service no longer knows the session: the sign-in screen opens over the pay screen, which
  // stays for the payment to be recorded once signed in again.
  ASSERT_TRUE(QTest::qWaitFor([&] { return frame_->navigator().top() != screen; }, 5000));
  // A new sign-in replaces the session; popping then closes the sign-in screen and uncovers the
  // pay screen.
  signIn();
  frame_->navigator().pop();
  settle();
  ASSERT_EQ(frame_->navigator().top(), screen);
  EXPECT_TRUE(named<QLabel>(screen, "pay_not_recorded")->isVisible());
  EXPECT_EQ(screen->receipt(), nullptr);

  click(screen, "pay_paid");
  closeReceipt(screen);
  // The refused post and the retry are both logged, hence two requests. The proof still shows one
  // line under the first order id.
  EXPECT_EQ(awaitLedgerPosts(posts + 2), posts + 2);
  const Json proof = testing::run(AuthApi::get("/v1/ledger/proof?id=" + orderId, state().token()));
  const Json line = Json::parse(proof["line"].get<std::string>());
  EXPECT_EQ(line["id"], orderId);
  // The line's cents hold the goods' 9.99 as 999.
  EXPECT_EQ(line["cents"], 999);
}

// The partner card: sharing puts the trip's text on the clipboard; a report suspends the
// partner at the service and another partner is matched.
TEST_F(PayScreenTest, PartnerCardSharesAndReports) {
  english();
  signIn();
  state().setBooking(rideBooking("motorcycle"));
  PayScreen* screen = openPay();
  // Opening the pay screen for a ride must have matched a partner.
  ASSERT_TRUE(state().rideMatch);
  const RidePartner first = *state().rideMatch;
  EXPECT_EQ(named<QLabel>(screen, "partner_name")->text(), QString::fromStdString(first.nameEn));
  EXPECT_EQ(named<QLabel>(screen, "partner_plate")->text(), QString::fromStdString("Plate " + first.plate));

  QApplication::clipboard()->clear();
  click(screen, "share_family");
  // The clipboard may be filled after the click returns, so this polls for up to three seconds.
  for (int i = 0; i < 300 && QApplication::clipboard()->text().isEmpty(); ++i) QTest::qWait(10);
  EXPECT_TRUE(QApplication::clipboard()->text().contains(QString::fromStdString(first.plate)));
  EXPECT_TRUE(QApplication::clipboard()->text().contains(QStringLiteral("family")));
  // Each share is also recorded in the state, here exactly once.
  EXPECT_EQ(state().tripShares.size(), 1u);
  auto* toast = frame_->findChild<QLabel*>(QStringLiteral("toast"));
  ASSERT_NE(toast, nullptr);
  EXPECT_EQ(toast->text(), "Copied. Send it to the recipient.");

  click(screen, "report_harassment");
  // Polls for up to five seconds until the match changes to a different partner.
  for (int i = 0; i < 500 && state().rideMatch && state().rideMatch->subjectId == first.subjectId; ++i)
    QTest::qWait(10);
  settle();
  ASSERT_TRUE(state().rideMatch);
  EXPECT_NE(state().rideMatch->subjectId, first.subjectId);
  EXPECT_TRUE(state().suspendedPartnerIds.contains(first.subjectId));
  EXPECT_EQ(named<QLabel>(screen, "partner_name")->text(), QString::fromStdString(state().rideMatch->nameEn));
  // The suspension list is read without a token; the reported partner's id must be among its
  // staffIds.
  const Json suspended = testing::run(AuthApi::get("/v1/suspended", ""));
  EXPECT_NE(std::find(suspended["staffIds"].begin(), suspended["staffIds"].end(), first.subjectId),
            suspended["staffIds"].end())
      << suspended.dump();
  EXPECT_EQ(frame_->findChild<QLabel*>(QStringLiteral("toast"))->text(),
            "Vora recorded this and suspended this partner from new trips. They can appeal.");
  testing::screenshot(screen, "pay_ride_partner_en_wide");
}

// The chat's pay action pays a price agreed in the front room, and nothing without one.
TEST_F(PayScreenTest, FrontChatPaysTheAgreedPriceOnly) {
  // Without an agreed price in the front room, ordering does nothing: no booking and no new
  // screen.
  TalkScreen::Options none = frontChatOptions(frame_->context(), false);
  none.onOrder();
  settle();
  EXPECT_EQ(nav().depth(), 1);
  EXPECT_FALSE(state().booking);

  // Once a price is proposed and allowed, payable reports it and ordering builds a goods booking
  // at that amount.
  state().proposeFare(kFrontRoom, FareSide::driver, 0, 7.25);
  state().allowFare(kFrontRoom);
  ASSERT_DOUBLE_EQ(state().payable(kFrontRoom, 0), 7.25);
  frontChatOptions(frame_->context(), false).onOrder();
  settle();
  ASSERT_TRUE(state().booking);
  EXPECT_EQ(state().booking->kind, BookKind::goods);
  // The booking's detail marks it as coming from the front room.
  EXPECT_EQ(state().booking->detail, "front");
  EXPECT_DOUBLE_EQ(state().booking->amountUsd, 7.25);
  EXPECT_NE(qobject_cast<PayScreen*>(nav().top()), nullptr);
}

}  // namespace
}  // namespace vora
