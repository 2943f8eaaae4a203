// The app with the keyboard alone: each journey below reaches and uses its screens' main actions
// with key presses only (Tab, Shift+Tab, Space, Enter, typing, Escape), from the front gate and
// back to it.
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <string>

#include <unistd.h>

#include "app/core/vora_state.h"
#include "app/identity/auth_api.h"
#include "app/market/kitchen_list.h"
#include "app/ui/book/auto_trip.h"
#include "app/ui/book/book_screen.h"
#include "app/ui/chat/fare_negotiate.h"
#include "app/ui/food/kitchen_tile.h"
#include "app/ui/food/restaurant_screen.h"
#include "app/ui/front_gate.h"
#include "app/ui/home_screen.h"
#include "app/ui/kit/money.h"
#include "app/ui/pay/pay_screen.h"
#include "tests/identity/run_task.h"
#include "tests/ui/ui_support.h"

namespace vora {
namespace {

using testing::settle;

class KeyboardTest : public testing::ServiceFrameTest {
 protected:
  void SetUp() override {
    ServiceFrameTest::SetUp();
    frame_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
  }

  // Where keys go: the control with the focus, else the active window.
  static QWidget* keyTarget() {
    if (QWidget* w = QApplication::focusWidget()) return w;
    return QApplication::activeWindow();
  }
  static void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* to = keyTarget();
    ASSERT_NE(to, nullptr) << "no window takes keys";
    QTest::keyClick(to, key, mods);
    settle();
  }
  static void type(const QString& text) {
    QTest::keyClicks(keyTarget(), text);
    settle();
  }
  // Presses Tab until `wanted` says yes to the control with the focus; false after a round of
  // the window's controls.
  template <class Wanted>
  static bool tabTo(Wanted wanted, bool back = false) {
    for (int i = 0; i < 200; ++i) {
      if (QWidget* w = QApplication::focusWidget(); w && wanted(w)) return true;
      QTest::keyClick(keyTarget(), Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
    }
    return false;
  }
  static bool tabTo(const char* name, bool back = false) {
    return tabTo([name](QWidget* w) { return w->objectName() == QLatin1String(name); }, back);
  }

  Screen* top() const { return frame_->navigator().top(); }
  int depth() const { return frame_->navigator().depth(); }

  // Signs in through the service, as the sign-in screen would (its own keyboard use is its
  // journey below).
  void signIn() {
    static int n = 0;
    const std::string email = "keys" + std::to_string(::getpid()) + "_" + std::to_string(++n) + "@example.com";
    const Json answer = testing::run(AuthApi::post(
        "/v1/auth/email/register", Json{{"email", email}, {"password", "correct horse"}, {"name", "Keys"}}));
    ASSERT_TRUE(answer.contains("token")) << answer.dump();
    state().session = Session{answer["user"]["id"].get<std::string>(), "email", "Keys", email,
                              answer["token"].get<std::string>()};
    state().notifyListeners(Change::session);
    settle();
  }

  // Opens the home screen from the front gate's chat, by its market button.
  void openHome() {
    ASSERT_TRUE(tabTo("talk_market"));
    press(Qt::Key_Space);
    auto* home = qobject_cast<HomeScreen*>(top());
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([home] { return home->kitchens().phase() != KitchenList::Phase::loading; }, 5000));
    settle();
  }

  // Waits for the dialog `which` of `screen` to open and take the keys.
  static QDialog* awaitDialog(PayScreen* screen, QDialog* (PayScreen::*which)() const) {
    if (!QTest::qWaitFor([&] { return (screen->*which)() && QApplication::activeWindow() == (screen->*which)(); },
                         5000)) {
      return nullptr;
    }
    settle();
    return (screen->*which)();
  }
};

// Home, a kitchen, a dish, the order, the payment and its receipt, and back to the front gate.
TEST_F(KeyboardTest, OrderFoodAndPay) {
  signIn();
  openHome();
  ASSERT_TRUE(tabTo([](QWidget* w) { return qobject_cast<KitchenTile*>(w) != nullptr; }));
  press(Qt::Key_Return);
  auto* restaurant = qobject_cast<RestaurantScreen*>(top());
  ASSERT_NE(restaurant, nullptr);

  ASSERT_TRUE(tabTo([](QWidget* w) { return w->objectName().startsWith(QLatin1String("add_")); }));
  press(Qt::Key_Space);
  EXPECT_EQ(state().itemCount(), 1);
  // The dish's own + button follows, in the place of Add.
  ASSERT_TRUE(tabTo([](QWidget* w) { return w->objectName().startsWith(QLatin1String("plus_")); }));
  press(Qt::Key_Space);
  EXPECT_EQ(state().itemCount(), 2);

  ASSERT_TRUE(tabTo("summary_order"));
  press(Qt::Key_Space);
  auto* pay = qobject_cast<PayScreen*>(top());
  ASSERT_NE(pay, nullptr);
  ASSERT_TRUE(tabTo("rail_wingbank"));
  press(Qt::Key_Space);
  EXPECT_EQ(state().railId, "wingbank");
  ASSERT_TRUE(QTest::qWaitFor([pay] { return pay->findChild<QWidget*>(QStringLiteral("pay_paid"))->isVisible(); }, 5000));
  ASSERT_TRUE(tabTo("pay_paid"));
  press(Qt::Key_Space);

  // A tip question may come first; without a tip, then the receipt, closed with Enter.
  if (awaitDialog(pay, &PayScreen::tipQuestion)) {
    ASSERT_TRUE(tabTo("tip_continue"));
    press(Qt::Key_Space);
  }
  QDialog* receipt = awaitDialog(pay, &PayScreen::receipt);
  ASSERT_NE(receipt, nullptr) << "no receipt";
  ASSERT_TRUE(tabTo("receipt_close"));
  press(Qt::Key_Return);
  EXPECT_EQ(depth(), 1) << "the receipt closes everything above the first screen";
  EXPECT_EQ(state().itemCount(), 0);
}

// A motorcycle ride from the service row: its price bargained in the ride's panel, the ride
// ordered, and back out with Escape.
TEST_F(KeyboardTest, BookARideAndBargainItsPrice) {
  openHome();
  ASSERT_TRUE(tabTo("service_moto"));
  press(Qt::Key_Space);
  ASSERT_NE(qobject_cast<BookScreen*>(top()), nullptr);
  // The trip's road route comes first: it prices the ride anew, with a bargain panel of its own.
  auto* trip = top()->findChild<AutoTrip*>();
  ASSERT_NE(trip, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([trip] { return trip->board().routesPending() == 0; }, 5000));
  settle();

  ASSERT_TRUE(tabTo("fare_field"));
  FareNegotiate* fare = nullptr;
  for (QWidget* w = QApplication::focusWidget(); w && !fare; w = w->parentWidget())
    fare = qobject_cast<FareNegotiate*>(w);
  ASSERT_NE(fare, nullptr);
  const qsizetype bids = fare->bidLines().size();
  type(QStringLiteral("2"));
  press(Qt::Key_Return);
  ASSERT_GT(fare->bidLines().size(), bids) << "Enter in the price field asks that price";
  EXPECT_TRUE(fare->bidLines().back().endsWith(kit::usdText(2))) << fare->bidLines().back().toStdString();

  ASSERT_TRUE(tabTo("offer_order"));
  press(Qt::Key_Space);
  ASSERT_NE(qobject_cast<PayScreen*>(top()), nullptr);
  EXPECT_TRUE(state().booking.has_value());

  // Escape closes the pay, booking and home screens in turn.
  for (int expected : {3, 2, 1}) {
    press(Qt::Key_Escape);
    EXPECT_EQ(depth(), expected);
  }
  EXPECT_NE(qobject_cast<FrontGate*>(top()), nullptr);
}

// A long screen scrolls with Page Down and Page Up while the focus is on its title bar, and Tab
// brings the list along to the control it reaches.
TEST_F(KeyboardTest, PageKeysScrollALongScreen) {
  openHome();
  ASSERT_TRUE(tabTo("service_link"));
  press(Qt::Key_Space);
  Screen* link = top();
  ASSERT_NE(qobject_cast<Page*>(link), nullptr);
  auto* list = link->findChild<QScrollArea*>();
  ASSERT_NE(list, nullptr);
  QScrollBar* bar = list->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0) << "the screen fits the window";
  ASSERT_TRUE(tabTo("back_button"));
  press(Qt::Key_PageDown);
  EXPECT_GT(bar->value(), 0);
  press(Qt::Key_PageUp);
  EXPECT_EQ(bar->value(), 0);

  // Shift+Tab from the back button wraps round to the last control, at the bottom of the list.
  press(Qt::Key_Tab, Qt::ShiftModifier);
  QWidget* last = QApplication::focusWidget();
  ASSERT_NE(last, nullptr);
  ASSERT_TRUE(list->widget()->isAncestorOf(last));
  EXPECT_TRUE(list->viewport()->rect().contains(last->mapTo(list->viewport(), last->rect().center())))
      << "the list shows the control with the focus";

  press(Qt::Key_Escape);
  EXPECT_EQ(depth(), 2);
}

// The front gate's chat: a line typed and sent with Enter, one more with the Send button, and
// Shift+Tab back up to the title bar.
TEST_F(KeyboardTest, WriteInTheChat) {
  signIn();
  ASSERT_TRUE(tabTo("message_field"));
  type(QStringLiteral("hello from the keys"));
  press(Qt::Key_Return);
  // Through the room's relay when it is live: the line is kept when the service sends it back.
  auto lines = [this](size_t n) { return QTest::qWaitFor([this, n] { return state().thread("front").size() >= n; }, 5000); };
  ASSERT_TRUE(lines(1));
  EXPECT_EQ(state().thread("front").back().text, "hello from the keys");

  ASSERT_NE(QApplication::focusWidget(), nullptr);
  EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), "message_field") << "the field keeps the focus";
  type(QStringLiteral("and again"));
  EXPECT_EQ(qobject_cast<QLineEdit*>(QApplication::focusWidget())->text().toStdString(), "and again");
  ASSERT_TRUE(tabTo("send_button"));
  press(Qt::Key_Space);
  ASSERT_TRUE(lines(2));
  EXPECT_EQ(state().thread("front").back().text, "and again");

  ASSERT_TRUE(tabTo("talk_market", true));
}

}  // namespace
}  // namespace vora
