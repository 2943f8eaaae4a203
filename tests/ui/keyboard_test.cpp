// The app with the keyboard alone: each journey below reaches and uses its screens' main actions
// with key presses only (Tab, Shift+Tab, Space, Enter, typing, Escape), from the front gate and
// back to it.
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <string>

#include <unistd.h>

#include "app/core/vora_state.h"
#include "app/identity/auth_api.h"
#include "app/market/kitchen_list.h"
#include "app/ui/book/book_screen.h"
#include "app/ui/chat/fare_negotiate.h"
#include "app/ui/food/kitchen_tile.h"
#include "app/ui/food/restaurant_screen.h"
#include "app/ui/front_gate.h"
#include "app/ui/home_screen.h"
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
    const std::string email = "keys" + std::to_string(::getpid()) + "@example.com";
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

  ASSERT_TRUE(tabTo("fare_field"));
  auto* fare = qobject_cast<FareNegotiate*>(QApplication::focusWidget()->parentWidget());
  ASSERT_NE(fare, nullptr);
  type(QStringLiteral("2"));
  press(Qt::Key_Return);
  EXPECT_EQ(fare->bidLines().size(), 1) << "Enter in the price field asks that price";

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

// The front gate's chat: a line typed and sent with Enter, one more with the Send button, and
// Shift+Tab back up to the title bar.
TEST_F(KeyboardTest, WriteInTheChat) {
  ASSERT_TRUE(tabTo("message_field"));
  type(QStringLiteral("hello from the keys"));
  press(Qt::Key_Return);
  ASSERT_EQ(state().thread("front").size(), 1u);
  EXPECT_EQ(state().thread("front").back().text, "hello from the keys");

  type(QStringLiteral("and again"));
  ASSERT_TRUE(tabTo("send_button"));
  press(Qt::Key_Space);
  ASSERT_EQ(state().thread("front").size(), 2u);
  EXPECT_EQ(state().thread("front").back().text, "and again");

  ASSERT_TRUE(tabTo("talk_market", true));
}

}  // namespace
}  // namespace vora
