// The account screen driven by object name.
#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "app/ui/account/account_screen.h"
#include "app/ui/app_frame.h"
#include "app/ui/entry.h"
#include "app/ui/navigator.h"
#include "app/ui/reply_mark_view.h"
#include "app/ui/shop/shop_screen.h"
#include "tests/ui/ui_support.h"

namespace vora {
namespace {

using testing::named;
using testing::settle;

// Where the business buttons lead; records what it was opened with.
struct PlaceProbe {
  // Filled in by the PlaceChat route handler that the session test installs, so the test can read
  // back which business the chat button opened. It is global and never reset, so each test that
  // checks it must trigger the route first.
  std::string id;
  std::string title;
};
PlaceProbe lastChat;

class AccountScreenTest : public ::testing::Test {
 protected:
  // Each test builds a fresh frame from the test platform's registry and waits up to five seconds
  // for it to finish loading before any screen is opened.
  void SetUp() override {
    testing::uiApp();
    frame_.reset(voraEntry(platform.registry));
    frame_->resize(1000, 1100);
    // The spy is made before show() so that it also catches a loaded signal emitted while the
    // window is being shown.
    QSignalSpy loaded(frame_.get(), &AppFrame::loaded);
    frame_->show();
    ASSERT_TRUE(loaded.wait(5000));
    settle();
  }

  VoraState& state() { return frame_->app().state(); }
  Navigator& nav() { return frame_->navigator(); }
  QString textOf(const char* name) {
    auto* l = named<QLabel>(frame_.get(), name);
    return l ? l->text() : QString();
  }
  bool visible(const char* name) {
    auto* w = named<QWidget>(frame_.get(), name);
    return w && w->isVisible();
  }
  // Toggles only when the shown locale differs, so asking for the current one changes nothing. The
  // settle() after it lets the screens redraw their texts before they are read.
  void setLocale(const char* code) {
    if (state().locale != code) state().toggleLocale();
    settle();
  }
  // Seeds one shop, open 07 to 23 and with reply samples, plus a self-driving car and a tuk-tuk
  // with a driver, by writing straight into the state. notifyListeners() is what makes the open
  // screens rebuild from these fields.
  void fill() {
    BusinessListing shop;
    shop.id = "b_1";
    shop.kind = "shop";
    shop.name = "Sokha Books";
    shop.cityId = "siem_reap";
    shop.openHour = 7;
    shop.closeHour = 23;
    state().businesses.push_back(shop);
    state().replySamples["b_1"] = {100, 201};
    ListedVehicle car;
    car.id = "v_1";
    car.kind = "car";
    car.autonomous = true;
    ListedVehicle tuk;
    tuk.id = "v_2";
    tuk.kind = "tuk_tuk";
    tuk.withDriver = true;
    state().vehicles = {car, tuk};
    state().notifyListeners();
    settle();
  }

  testing::TestPlatform platform;
  std::unique_ptr<AppFrame> frame_;
};

TEST_F(AccountScreenTest, SignedOutShowsTheLineAndStillTheEarnSectionAndLists) {
  setLocale("en");
  ASSERT_TRUE(frame_->context().open(route::Account{}));
  settle();
  ASSERT_NE(qobject_cast<AccountScreen*>(nav().top()), nullptr);
  EXPECT_TRUE(visible("account_signed_out"));
  EXPECT_EQ(textOf("account_signed_out"), "Could not sign in.");
  EXPECT_FALSE(visible("account_name"));
  EXPECT_TRUE(visible("account_earn"));
  EXPECT_EQ(named<QPushButton>(frame_.get(), "open_business")->text(), "Open a business");
  EXPECT_EQ(named<QPushButton>(frame_.get(), "list_vehicle")->text(), "List a vehicle");
  EXPECT_EQ(textOf("account_no_businesses"), "No businesses yet.");
  EXPECT_EQ(textOf("account_no_vehicles"), "No vehicles listed yet.");
  testing::screenshot(frame_.get(), "account_signed_out_en");
  setLocale("km");
  EXPECT_EQ(textOf("account_signed_out"), "មិនអាចចូលបានទេ។");
  EXPECT_EQ(textOf("account_no_vehicles"), "មិនទាន់មានយានដាក់។");
}

TEST_F(AccountScreenTest, SessionBusinessesAndVehicles) {
  // Replaces the place-chat route with a bare Page titled after the business, so a click on Chat
  // can be checked through lastChat without a real chat room.
  frame_->context().routes.add<route::PlaceChat>([](AppContext& c, const route::PlaceChat& r) -> Screen* {
    lastChat = {r.placeId, r.title};
    auto* page = new Page(c, {"ជជែក", "Chat"});
    page->setTitleText(QString::fromStdString(r.title));
    return page;
  });
  // A signed-in email session. The name and the method plus address are what the account header
  // shows.
  state().session = Session{"acc_1", "email", "Sokha", "sokha@example.com", "tok"};
  fill();
  setLocale("en");
  ASSERT_TRUE(frame_->context().open(route::Account{}));
  settle();
  EXPECT_FALSE(visible("account_signed_out"));
  EXPECT_EQ(textOf("account_name"), "Sokha");
  EXPECT_EQ(textOf("account_method"), "email · sokha@example.com");

  auto* business = named<QWidget>(frame_.get(), "business_b_1");
  ASSERT_NE(business, nullptr);
  QStringList lines;
  for (auto* l : business->findChildren<QLabel*>()) lines << l->text();
  EXPECT_TRUE(lines.contains("Sokha Books"));
  EXPECT_TRUE(lines.contains("shop · siem_reap"));
  auto* mark = business->findChild<ReplyMarkView*>();
  ASSERT_NE(mark, nullptr);
  EXPECT_EQ(mark->text(), "Fast reply · 3 min · Working hours 07–23");

  // Returns an empty string when either the vehicle card or its line is missing. The equality
  // check then fails instead of the test crashing on a null pointer.
  auto vehicleLine = [&](const char* name) {
    auto* v = named<QWidget>(frame_.get(), name);
    auto* l = v ? v->findChild<QLabel*>(QStringLiteral("vehicle_line")) : nullptr;
    return l ? l->text() : QString();
  };
  EXPECT_EQ(vehicleLine("vehicle_v_1"), "Self-drive · No driver — the vehicle drives itself.");
  EXPECT_EQ(vehicleLine("vehicle_v_2"), "With a driver");
  testing::screenshot(frame_.get(), "account_en");

  // Chat opens the business's room under its name.
  auto* chat = named<QPushButton>(business, "chat_b_1");
  ASSERT_TRUE(chat->isEnabled());
  QTest::mouseClick(chat, Qt::LeftButton);
  settle();
  EXPECT_EQ(lastChat.id, "b_1");
  EXPECT_EQ(lastChat.title, "Sokha Books");
  // Three screens deep: the first screen, the account, and the probe page the chat route returned.
  EXPECT_EQ(nav().depth(), 3);
  nav().pop();
  settle();

  // Add item opens the business's shop (the cards were made again when the account came back).
  auto* addItem = named<QAbstractButton>(frame_.get(), "add_item_b_1");
  // The English label is checked here, after the account screen was rebuilt.
  EXPECT_EQ(addItem->text(), "Add item");
  QTest::mouseClick(addItem, Qt::LeftButton);
  settle();
  auto* shop = qobject_cast<ShopScreen*>(nav().top());
  ASSERT_NE(shop, nullptr);
  EXPECT_EQ(shop->businessId(), "b_1");
  EXPECT_EQ(shop->titleBar()->titleLabel()->text(), "Sokha Books");
  nav().pop();
  settle();

  setLocale("km");
  EXPECT_EQ(vehicleLine("vehicle_v_2"), "មានអ្នកបើក");
  EXPECT_EQ(named<QPushButton>(frame_.get(), "sign_out")->text(), "ចាកចេញ");
  testing::screenshot(frame_.get(), "account_km");
}

TEST_F(AccountScreenTest, SignOutClearsTheUserAndReturnsToTheFirstScreen) {
  // A key-based session with no token. Sign-out must still clear it.
  state().session = Session{"acc_2", "key", "Dara", "key:abc", std::nullopt};
  fill();
  // An extra page under the account makes the stack three deep. Landing on depth 1 then shows that
  // sign-out pops every screen above the first, not just the account.
  nav().push(new Page(frame_->context(), {"ទំព័រ", "Page"}));
  ASSERT_TRUE(frame_->context().open(route::Account{}));
  settle();
  ASSERT_EQ(nav().depth(), 3);
  QTest::mouseClick(named<QPushButton>(frame_.get(), "sign_out"), Qt::LeftButton);
  settle();
  // Sign-out also empties the businesses and vehicles that fill() seeded.
  EXPECT_FALSE(state().session);
  EXPECT_TRUE(state().businesses.empty());
  EXPECT_TRUE(state().vehicles.empty());
  EXPECT_EQ(nav().depth(), 1);
}

}  // namespace
}  // namespace vora
