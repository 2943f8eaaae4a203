// The desk home, the kitchen tiles and the restaurant screen driven by object name, and a food
// order paid end to end against the real service.
#include <QAbstractButton>
#include <QCoroTimer>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QToolButton>

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/identity/auth_api.h"
#include "app/market/catalog_load.h"
#include "app/ui/food/desk_home.h"
#include "app/ui/food/restaurant_screen.h"
#include "app/ui/home_screen.h"
#include "app/ui/icons.h"
#include "app/ui/kit/growing_column.h"
#include "app/ui/kit/money.h"
#include "app/ui/kit/status.h"
#include "app/ui/kit/text_stack.h"
#include "app/ui/pay/pay_screen.h"
#include "tests/identity/run_task.h"
#include "tests/support/service_process.h"
#include "tests/ui/ui_support.h"

namespace vora {
namespace {

using namespace std::chrono_literals;
using testing::named;
using testing::settle;

// Gives an empty string when no QLabel has that name, so a missing label fails the comparison
// instead of crashing.
QString labelText(const QObject* root, const char* name) {
  auto* l = named<QLabel>(root, name);
  return l ? l->text() : QString();
}

// Whether the named widget is there and visible.
bool shown(const QObject* root, const char* name) {
  // findChild searches all descendants, and isVisible is false when any ancestor is hidden.
  auto* w = root->findChild<QWidget*>(QString::fromLatin1(name));
  return w && w->isVisible();
}

// The kitchen tiles shown, by object name, in order.
QStringList tiles(const HomeScreen* home) {
  // shownRows may include rows that exist but are hidden, so only visible ones count; this assumes
  // the kitchen_tiles column exists.
  QStringList out;
  for (QWidget* w : home->findChild<kit::GrowingColumn*>(QStringLiteral("kitchen_tiles"))->shownRows())
    if (w->isVisible()) out << w->objectName();
  return out;
}

// The texts of a status pane.
QStringList statusTexts(const QObject* root, const char* name) {
  QStringList out;
  // Empty when no Status of that name exists, which the tests use to check that a pane is absent.
  if (auto* s = root->findChild<Status*>(QString::fromLatin1(name)))
    for (QLabel* l : s->findChildren<QLabel*>()) out << l->text();
  return out;
}

// Waits until the home screen's catalog load has ended.
void awaitKitchens(const HomeScreen* home) {
  // Waits up to 5000 ms for the phase to leave loading, then settles so the widgets show the final
  // phase.
  EXPECT_TRUE(QTest::qWaitFor([home] { return home->kitchens().phase() != KitchenList::Phase::loading; }, 5000));
  settle();
}

// Each test builds a fresh AppFrame on the test platform's registry and waits for it to load
// before touching widgets.
class FoodScreensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::uiApp();
    frame_.reset(voraEntry(platform_.registry));
    frame_->resize(900, 760);
    // The spy is made before show() so that a loaded signal emitted during show is not missed.
    QSignalSpy loaded(frame_.get(), &AppFrame::loaded);
    frame_->show();
    ASSERT_TRUE(loaded.wait(3000));
    settle();
  }

  VoraState& state() { return frame_->app().state(); }
  AppContext& ctx() { return frame_->context(); }
  void english() {
    // Toggles only when the language isn't English, so repeated calls stay in English; tests that
    // skip this start in Khmer, as the tile test shows.
    if (state().lang() != LocaleCode::en) state().toggleLocale();
    settle();
  }

  // A home screen on top of the stack, its catalog fetched by `load`.
  HomeScreen* openHome(KitchenList::Loader load = {}) {
    // Callers passing no loader still get the catalog kitchens, as the radius test's five tiles
    // show.
    auto* home = new HomeScreen(ctx(), std::move(load), &frame_->navigator());
    frame_->navigator().push(home);
    settle();
    return home;
  }

  testing::TestPlatform platform_;
  std::unique_ptr<AppFrame> frame_;
};

// The catalog load shows its status until it ends; a load that throws shows the failure, and
// Try again loads anew.
TEST_F(FoodScreensTest, KitchenLoadFailsAndIsTriedAgain) {
  english();
  // The first load fails once the test lets it end.
  bool released = false;
  int loads = 0;
  // loads and released are captured by reference; they stay alive because the test waits for each
  // load to end before returning.
  HomeScreen* home = openHome([&loads, &released]() -> QCoro::Task<std::span<const Kitchen>> {
    if (++loads == 1) {
      while (!released) co_await QCoro::sleepFor(5ms);
      throw std::runtime_error("catalog unreadable");
    }
    co_return co_await Catalog::load();
  });
  // Checked while the first load is still held, so the pane can't have been replaced yet.
  EXPECT_TRUE(statusTexts(home, "kitchens_loading").contains(QStringLiteral("Loading kitchens…")));
  released = true;
  awaitKitchens(home);
  // ASSERT rather than EXPECT, because the retry button below exists only in the failed phase.
  ASSERT_EQ(home->kitchens().phase(), KitchenList::Phase::failed);
  EXPECT_TRUE(statusTexts(home, "kitchens_failed").contains(QStringLiteral("Could not load kitchens.")));
  testing::screenshot(frame_.get(), "desk_home_failed_en");

  auto* retry = named<QPushButton>(home, "kitchens_retry");
  ASSERT_NE(retry, nullptr);
  EXPECT_EQ(retry->text(), QStringLiteral("Try again"));
  retry->click();
  settle();
  // Right after the click the loading pane is back, before the second load has ended.
  EXPECT_NE(home->findChild<Status*>(QStringLiteral("kitchens_loading")), nullptr);
  awaitKitchens(home);
  // Exactly one extra load per retry.
  EXPECT_EQ(loads, 2);
  // Fewer than the five tiles shown at the widest radius in the next test, so the starting radius
  // or city already filters the list.
  EXPECT_EQ(tiles(home), (QStringList{"kitchen_nom_banh_chok", "kitchen_pork_rice", "kitchen_kampot_grill"}));
}

// The radius label and slider, and the three ways to an empty list: an empty catalog, nothing
// within the radius, and a search that matches nothing.
TEST_F(FoodScreensTest, RadiusSearchAndNothingMatches) {
  english();
  HomeScreen* home = openHome();
  awaitKitchens(home);
  auto* slider = named<QSlider>(home, "radius_slider");
  ASSERT_NE(slider, nullptr);
  // The range tops out at 101, which the label shows as the whole country instead of a distance.
  EXPECT_EQ(slider->minimum(), 1);
  EXPECT_EQ(slider->maximum(), 101);
  slider->setValue(101);
  settle();
  // Moving the slider writes through to state().radiusKm.
  EXPECT_EQ(state().radiusKm, 101);
  EXPECT_EQ(labelText(home, "search_radius"), QStringLiteral("All of Cambodia"));
  EXPECT_EQ(tiles(home).size(), 5);
  // Setting the state moves the slider back: 3.6 is shown as "4 km" with the slider at 4, so the
  // value is rounded to the nearest kilometre.
  state().setRadius(3.6);
  settle();
  EXPECT_EQ(labelText(home, "search_radius"), QStringLiteral("4 km"));
  EXPECT_EQ(slider->value(), 4);

  auto* search = named<QLineEdit>(home, "kitchen_search");
  ASSERT_NE(search, nullptr);
  EXPECT_EQ(search->placeholderText(), QStringLiteral("Search dishes or kitchens"));
  // Search text is trimmed and case-folded: "  CURRY " at 101 km finds two kitchens, while "curry"
  // within 10 km finds one. Results also depend on the delivery city.
  struct Case {
    QString typed;
    double radius;
    std::string city;
    QStringList shown;
  } cases[] = {
      {"curry", 10, "phnom_penh", {"kitchen_nom_banh_chok"}},
      {"  CURRY ", 101, "phnom_penh", {"kitchen_nom_banh_chok", "kitchen_angkor_khmer"}},
      {"", 1, "kampot", {}},                // nothing within a kilometre of Kampot
      {"kafe", 101, "phnom_penh", {}},      // matches no name
      {"កាហ្វេ", 5, "siem_reap", {"kitchen_old_market_cafe"}},
  };
  // City, radius and text are all set before a single settle, so the list reflects the three
  // together.
  for (const Case& c : cases) {
    state().deliverToCity(c.city);
    state().setRadius(c.radius);
    search->setText(c.typed);
    settle();
    EXPECT_EQ(tiles(home), c.shown) << c.typed.toStdString() << " " << c.city;
    const QStringList none = statusTexts(home, "kitchens_none");
    // Whatever the cause, the empty pane shows the same icon, title and radius hint, even for a
    // search that matches no name.
    if (c.shown.isEmpty()) {
      EXPECT_EQ(none, (QStringList{glyph(Icon::restaurant), "Nothing matches",
                                   "Nothing in this radius. Increase the kilometres."}))
          << c.typed.toStdString();
    } else {
      EXPECT_TRUE(none.isEmpty()) << c.typed.toStdString();
    }
  }

  // An empty catalog lists nothing either.
  HomeScreen* empty = openHome([]() -> QCoro::Task<std::span<const Kitchen>> { co_return std::span<const Kitchen>{}; });
  awaitKitchens(empty);
  EXPECT_EQ(empty->kitchens().phase(), KitchenList::Phase::loaded);
  EXPECT_TRUE(statusTexts(empty, "kitchens_none").contains(QStringLiteral("Nothing matches")));
}

// Without businesses the list says so and goes on to the delivery section; a business shows
// its card, whose Add item opens its shop when a screen serves it.
TEST_F(FoodScreensTest, BusinessesAndTheDeliverySection) {
  english();
  HomeScreen* home = openHome();
  EXPECT_EQ(labelText(home, "desk_no_businesses"), QStringLiteral("No businesses yet."));
  EXPECT_TRUE(named<QWidget>(home, "get_delivery")->isVisible());
  EXPECT_TRUE(named<QWidget>(home, "deliver_to")->isVisible());
  EXPECT_TRUE(named<QWidget>(home, "kitchen_search")->isVisible());
  for (const char* name : {"open_business", "list_vehicle"}) {
    auto* b = named<QPushButton>(home, name);
    ASSERT_NE(b, nullptr);
    // Enabled state follows whether the routes serve the matching route, so the test holds
    // whichever routes the platform registers.
    EXPECT_EQ(b->isEnabled(), name == std::string("open_business") ? ctx().routes.serves(route::Business{})
                                                                    : ctx().routes.serves(route::VehicleListing{}));
  }

  BusinessListing b;
  b.id = "biz_1";
  b.kind = "Restaurant";
  b.name = "Dara's noodles";
  // businesses is changed directly, so notifyListeners is called by hand for the screen to
  // rebuild.
  state().businesses.push_back(b);
  state().notifyListeners(Change::listings);
  settle();
  // The placeholder is removed, not just hidden, since findChild no longer finds it.
  EXPECT_EQ(home->findChild<QLabel*>(QStringLiteral("desk_no_businesses")), nullptr);
  // Each card's Add item button is named after the business id.
  auto* addItem = named<QPushButton>(home, "desk_add_item_biz_1");
  ASSERT_NE(addItem, nullptr);
  EXPECT_EQ(addItem->text(), QStringLiteral("Add item"));
  EXPECT_EQ(addItem->isEnabled(), ctx().routes.serves(route::Shop{b.id, b.name}));
  // The desk stays at most 840 wide inside the 900-wide frame.
  EXPECT_LE(home->desk()->width(), 840);
}

// A tile shows the first letter of the name in the language shown, the kitchen line and the
// rating; tapping it opens the restaurant.
TEST_F(FoodScreensTest, KitchenTileOpensTheRestaurant) {
  // No english() call, so the tile first appears in the fixture's starting language, with the
  // Khmer first letter.
  HomeScreen* home = openHome();
  awaitKitchens(home);
  auto* tile = named<QWidget>(home, "kitchen_nom_banh_chok");
  ASSERT_NE(tile, nullptr);
  EXPECT_EQ(labelText(tile, "kitchen_initial"), QStringLiteral("ន"));
  testing::screenshot(frame_.get(), "desk_home_km");
  english();
  // Looked up again instead of reusing the pointer, since the language switch may rebuild the
  // tiles.
  tile = named<QWidget>(home, "kitchen_nom_banh_chok");
  ASSERT_NE(tile, nullptr);
  EXPECT_EQ(labelText(tile, "kitchen_initial"), QStringLiteral("M"));
  EXPECT_EQ(labelText(tile, "kitchen_name"), QStringLiteral("Morning Nom Banh Chok"));
  const Kitchen& k = *findKitchen("nom_banh_chok");
  // The price comes from deliveryQuoteOf in cents, divided by 100; for example, 150 cents would
  // show as usdText(1.5).
  EXPECT_EQ(labelText(tile, "kitchen_line"),
            QStringLiteral("Toul Tom Poung · 22 min · Delivery ") +
                kit::usdText(static_cast<double>(state().deliveryQuoteOf(k).cents) / 100.0));
  EXPECT_EQ(labelText(tile, "kitchen_rating"), QStringLiteral("4.8"));
  EXPECT_EQ(named<QToolButton>(tile, "kitchen_chat")->toolTip(), QStringLiteral("Chat"));
  testing::screenshot(frame_.get(), "desk_home_en");

  // Clicking the name label opens the restaurant, which holds the very catalog Kitchen object; its
  // address is compared below.
  QTest::mouseClick(named<QWidget>(tile, "kitchen_name"), Qt::LeftButton);
  settle();
  auto* restaurant = qobject_cast<RestaurantScreen*>(frame_->navigator().top());
  ASSERT_NE(restaurant, nullptr);
  EXPECT_EQ(&restaurant->kitchen(), &k);
  EXPECT_EQ(restaurant->titleBar()->titleLabel()->text(), QStringLiteral("Morning Nom Banh Chok"));
}

// A long menu: its later dishes are made as the list scrolls to them, and one already in the cart
// comes with its count instead of Add.
TEST_F(FoodScreensTest, ALongMenuShowsItsLaterDishesWithTheirCounts) {
  english();
  // Static, and held in a deque: the dishes are set from these elements, and a deque never moves
  // earlier elements as it grows, so they stay put for the whole run.
  static std::deque<std::string> texts;
  static std::vector<Dish> menu;
  static Kitchen kitchen = *findKitchen("pork_rice");
  // Built once per process, so a repeated run of the test reuses the same 40 dishes.
  if (menu.empty()) {
    for (int i = 0; i < 40; ++i) {
      Dish d;
      d.id = texts.emplace_back("long_" + std::to_string(i));
      d.nameEn = d.nameKm = texts.emplace_back("Dish " + std::to_string(i));
      d.priceUsd = 2;
      menu.push_back(d);
    }
    kitchen.dishes = menu;
  }
  // Added twice, so dish 35 should show a count of 2.
  state().addDish(menu[35], kitchen);
  state().addDish(menu[35], kitchen);
  auto* screen = new RestaurantScreen(ctx(), kitchen, &frame_->navigator());
  frame_->navigator().push(screen);
  settle();
  // Rows are made lazily, so dish 35 doesn't exist until the list scrolls near it.
  EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("dish_long_35")), nullptr) << "made once the list reaches it";
  auto* scroll = screen->findChild<QScrollArea*>();
  // Scrolls to the bottom up to 20 times until the last dish exists; each settle lets more rows be
  // made and can extend the maximum.
  for (int i = 0; i < 20 && !screen->findChild<QWidget*>(QStringLiteral("dish_long_39")); ++i) {
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    settle();
  }
  ASSERT_EQ(screen->dishList()->shownRows().size(), menu.size());
  EXPECT_EQ(labelText(screen, "count_long_35"), QStringLiteral("2"));
  // Once a dish has a count, its Add button is hidden.
  EXPECT_FALSE(named<QAbstractButton>(screen, "add_long_35")->isVisible());
  EXPECT_TRUE(named<QAbstractButton>(screen, "add_long_39")->isVisible());
}

// A dish reads as its name, description and price, in the language shown.
TEST_F(FoodScreensTest, ADishShowsItsNameDescriptionAndPriceInTheLanguageShown) {
  english();
  ASSERT_TRUE(ctx().open(route::Kitchen{"nom_banh_chok"}));
  settle();
  auto* screen = frame_->navigator().top();
  const Dish& dish = *findDish("nbc_khmer");
  // Name, description and price on three lines, taken from the dish itself, so the test follows
  // the catalog text.
  auto expected = [&dish](std::string_view lang) {
    return QString::fromUtf8(dish.nameFor(lang).data(), static_cast<qsizetype>(dish.nameFor(lang).size())) +
           QLatin1Char('\n') +
           QString::fromUtf8(dish.descriptionFor(lang).data(), static_cast<qsizetype>(dish.descriptionFor(lang).size())) +
           QLatin1Char('\n') + kit::usdKhrText(dish.priceUsd);
  };
  auto* text = named<kit::TextStack>(screen, "dish_nbc_khmer");
  EXPECT_EQ(text->text(), expected("en"));
  EXPECT_TRUE(text->text().contains(QStringLiteral("$")));
  state().toggleLocale();
  settle();
  EXPECT_EQ(text->text(), expected("km"));
  // Guards against both languages giving the same text, which would let the comparison above pass
  // trivially.
  EXPECT_NE(expected("km"), expected("en"));
}

// Two dishes: on a wide window the bill beside the dishes and no dark bar, on a narrow one the
// dark bar; a cart of another kitchen shows neither.
TEST_F(FoodScreensTest, TheOrderBarFollowsTheWindowAndTheCart) {
  english();
  ASSERT_TRUE(ctx().open(route::Kitchen{"nom_banh_chok"}));
  settle();
  auto* screen = qobject_cast<RestaurantScreen*>(frame_->navigator().top());
  ASSERT_NE(screen, nullptr);
  EXPECT_FALSE(shown(screen, "checkout_summary"));
  EXPECT_FALSE(shown(screen, "order_bar"));
  named<QAbstractButton>(screen, "add_nbc_khmer")->click();
  settle();
  EXPECT_FALSE(named<QAbstractButton>(screen, "add_nbc_khmer")->isVisible());
  EXPECT_EQ(labelText(screen, "count_nbc_khmer"), QStringLiteral("1"));
  // Plus then minus brings the count back to 1, so after orange the cart holds 2 items.
  named<QPushButton>(screen, "plus_nbc_khmer")->click();
  named<QPushButton>(screen, "minus_nbc_khmer")->click();
  named<QAbstractButton>(screen, "add_orange")->click();
  settle();
  EXPECT_EQ(state().itemCount(), 2);
  // At 900 wide, the bill sits beside the dishes and the dark bar stays hidden.
  EXPECT_TRUE(shown(screen, "checkout_summary"));
  EXPECT_FALSE(shown(screen, "order_bar"));
  testing::screenshot(frame_.get(), "restaurant_wide_en");

  // At 600 wide, the layout switches to the dark bar.
  frame_->resize(600, 760);
  settle();
  EXPECT_FALSE(shown(screen, "checkout_summary"));
  EXPECT_TRUE(shown(screen, "order_bar"));
  EXPECT_TRUE(labelText(screen, "order_bar_text").startsWith(QStringLiteral("2 items · ")));
  EXPECT_EQ(labelText(screen, "order_bar_text"), QStringLiteral("2 items · ") + kit::usdText(state().totalUsd()));
  testing::screenshot(frame_.get(), "restaurant_narrow_en");
  state().toggleLocale();
  settle();
  // The bar text follows the language shown, using the Khmer unit word.
  EXPECT_TRUE(labelText(screen, "order_bar_text").startsWith(QStringLiteral("2 មុខ · ")));
  testing::screenshot(frame_.get(), "restaurant_narrow_km");

  // The cart now holds another kitchen's dish, so this screen drops its count and shows Add again.
  state().addDish(*findDish("crab"), *findKitchen("kampot_grill"));
  settle();
  EXPECT_FALSE(shown(screen, "order_bar"));
  EXPECT_TRUE(named<QAbstractButton>(screen, "add_nbc_khmer")->isVisible());
  // The bar is hidden by hand before widening, so the check below covers the summary alone.
  named<QWidget>(screen, "order_bar")->setVisible(false);
  frame_->resize(900, 760);
  settle();
  EXPECT_FALSE(shown(screen, "checkout_summary"));
}

// From the home screen to the ledger: a kitchen, two dishes, Order, the pay screen's bill,
// "I have paid" without a tip, the ledger line, and back home with an empty cart.
class FoodOrderTest : public FoodScreensTest {
 protected:
  // One service process per suite; a start failure is stored and reported by every test's SetUp
  // rather than aborting the suite, and VORA_API_URL points the app at the service.
  static void SetUpTestSuite() {
    testing::uiApp();
    service_ = std::make_unique<test::ServiceProcess>();
    if (!service_->start()) startError_ = service_->error();
    else qputenv("VORA_API_URL", QByteArray::fromStdString(service_->baseUrl()));
  }
  static void TearDownTestSuite() {
    qunsetenv("VORA_API_URL");
    service_.reset();
  }
  void SetUp() override {
    // Checked before the base SetUp, so no frame is built without a running service.
    ASSERT_TRUE(service_ && service_->running()) << startError_;
    FoodScreensTest::SetUp();
  }

  void signIn() {
    // The process id makes the address differ between runs in separate processes.
    const std::string email = "eater" + std::to_string(::getpid()) + "@example.com";
    const Json answer = testing::run(AuthApi::post(
        "/v1/auth/email/register", Json{{"email", email}, {"password", "correct horse"}, {"name", "Eater"}}));
    // The session is built from the register answer, and listeners are notified so the screens see
    // the sign-in.
    state().session = Session{answer["user"]["id"].get<std::string>(), "email", "Eater", email,
                              answer["token"].get<std::string>()};
    state().notifyListeners(Change::session);
  }

  static void click(QWidget* root, const char* name) {
    auto* b = named<QAbstractButton>(root, name);
    ASSERT_NE(b, nullptr);
    // Refuses hidden or disabled buttons, so a flow that skips a step fails here, with the
    // button's name in the message.
    ASSERT_TRUE(b->isVisible() && b->isEnabled()) << name;
    b->click();
    settle();
  }

  static inline std::unique_ptr<test::ServiceProcess> service_;
  static inline std::string startError_;
};

TEST_F(FoodOrderTest, AFoodOrderEndToEnd) {
  english();
  signIn();
  auto* market = named<QToolButton>(frame_.get(), "talk_market");
  ASSERT_NE(market, nullptr);
  market->click();
  settle();
  auto* home = qobject_cast<HomeScreen*>(frame_->navigator().top());
  ASSERT_NE(home, nullptr);
  awaitKitchens(home);
  const int homeDepth = frame_->navigator().depth();
  named<QLineEdit>(home, "kitchen_search")->setText(QStringLiteral("curry"));
  settle();
  QTest::mouseClick(named<QWidget>(home, "kitchen_nom_banh_chok"), Qt::LeftButton, {}, QPoint(80, 20));
  settle();
  auto* restaurant = qobject_cast<RestaurantScreen*>(frame_->navigator().top());
  ASSERT_NE(restaurant, nullptr);
  click(restaurant, "add_nbc_khmer");
  click(restaurant, "add_nbc_coco");
  // The prices of the two dishes added, 2.5 + 3.0 = 5.5.
  const double food = 2.5 + 3.0;
  EXPECT_DOUBLE_EQ(state().subtotalUsd(), food);
  // Delivery and fee are read from the state before ordering, to compare against the pay screen
  // and the ledger line.
  const double delivery = state().deliveryUsd();
  const double fee = state().feeUsd();
  click(restaurant, "summary_order");

  auto* pay = qobject_cast<PayScreen*>(frame_->navigator().top());
  ASSERT_NE(pay, nullptr);
  // Waits up to 5000 ms for the pay flow to leave its loading phase.
  EXPECT_TRUE(QTest::qWaitFor([pay] { return pay->flow().phase() != PayFlow::Phase::loading; }, 5000));
  settle();
  EXPECT_EQ(labelText(pay, "pay_food"), QStringLiteral("Food  ") + kit::usdText(food));
  EXPECT_EQ(labelText(pay, "pay_delivery"), QStringLiteral("Delivery  ") + kit::usdText(delivery));
  EXPECT_EQ(labelText(pay, "pay_fee"), QStringLiteral("Service fee  ") + kit::usdText(fee));
  EXPECT_TRUE(labelText(pay, "pay_amount").contains(kit::usdText(state().totalUsd())))
      << labelText(pay, "pay_amount").toStdString();
  testing::screenshot(frame_.get(), "food_pay_en");

  // Read before paying; it is the key for fetching the ledger proof afterwards.
  const std::string orderId = pay->flow().orderId();
  click(pay, "pay_paid");
  ASSERT_NE(pay->tipQuestion(), nullptr);
  // Continuing without picking a tip is why tipCents is expected to be 0.
  click(pay->tipQuestion(), "tip_continue");
  ASSERT_TRUE(QTest::qWaitFor([pay] { return pay->receipt() != nullptr; }, 5000));
  click(pay->receipt(), "receipt_close");

  // The service logs a request once it has answered.
  const auto posted = [] {
    for (const std::string& l : service_->lines())
      if (l.find(R"("path":"/v1/ledger")") != std::string::npos) return true;
    return false;
  };
  ASSERT_TRUE(QTest::qWaitFor(posted, 5000));
  const Json proof = testing::run(AuthApi::get("/v1/ledger/proof?id=" + orderId, state().token()));
  // The proof carries its line as a JSON string, so it is parsed again.
  const Json line = Json::parse(proof["line"].get<std::string>());
  EXPECT_EQ(line["id"], orderId);
  // llround turns dollars into whole cents; for example, food 5.5 with a 1.25 delivery gives 675.
  EXPECT_EQ(line["cents"], std::llround((food + delivery) * 100));
  EXPECT_EQ(line["feeCents"], std::llround(fee * 100));
  EXPECT_EQ(line["tipCents"], 0);
  settle();
  EXPECT_EQ(state().itemCount(), 0) << "the cart is cleared";
  // Closing the receipt leaves only the first screen, while home had been opened above it.
  EXPECT_EQ(frame_->navigator().depth(), 1) << "the receipt closes everything above the first screen";
  EXPECT_GT(homeDepth, 1);
}

}  // namespace
}  // namespace vora
