/*
 * Drives the whole app frame that voraEntry builds over in-memory test stores: the front gate
 * waiting for the restore, language switching and saving, the service row and rail, the navigator
 * stack, the route table, and which screens rebuild on which changes. loadedFrame shows a fresh
 * frame for each test, waits for AppFrame::loaded and, by default, taps the front chat's market
 * button to push the home screen. State changes reach screens through notifyListeners, and the
 * frame rebuilds on a later turn, so tests call settle() before checking widgets. SamplePage is a
 * small Page used to exercise the stack and the rebuild of shared pieces.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <variant>

#include "app/l10n/shell_texts.h"
#include "app/ui/app_frame.h"
#include "app/ui/art/vora_art.h"
#include "app/ui/chat/talk_list.h"
#include "app/ui/chat/talk_screen.h"
#include "app/ui/entry.h"
#include "app/ui/front_gate.h"
#include "app/ui/hero.h"
#include "app/ui/home_screen.h"
#include "app/ui/navigator.h"
#include "app/ui/page.h"
#include "app/ui/service_row.h"
#include "app/ui/spinner.h"
#include "app/ui/kit/stat.h"
#include "app/ui/kit/status.h"
#include "app/ui/super_rail.h"
#include "tests/ui/ui_support.h"

namespace vora {
namespace {

using testing::named;
using testing::settle;

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::uiApp(); }

  // A frame over the test stores, shown and loaded; with `home`, the home screen opened from
  // the front chat's title bar.
  AppFrame& loadedFrame(QSize size = {1024, 720}, bool home = true) {
    frame_.reset(voraEntry(platform.registry));
    frame_->resize(size);
    // The spy is made before show(), so the loaded signal cannot be missed.
    QSignalSpy loaded(frame_.get(), &AppFrame::loaded);
    frame_->show();
    EXPECT_TRUE(loaded.wait(3000));
    settle();
    if (home) {
      // If the market button is missing, no home screen is pushed, and a test that needs one fails
      // on its own checks.
      auto* market = named<QToolButton>(frame_.get(), "talk_market");
      if (market) QTest::mouseClick(market, Qt::LeftButton);
      settle();
    }
    return *frame_;
  }

  FrontGate* gate() { return qobject_cast<FrontGate*>(frame_->navigator().at(0)); }
  VoraState& state() { return frame_->app().state(); }
  // Polls because saves land after the change that caused them; it passes once the counter reaches
  // n.
  void waitForWrites(int n) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return platform.prefs->writes >= n; }, 3000));
  }
  // Reads the saved state blob; at() throws if nothing has been saved yet.
  Json savedBlob() { return Json::parse(platform.prefs->values.at(kStateKey)); }

  testing::TestPlatform platform;
  std::unique_ptr<AppFrame> frame_;
};

TEST_F(ShellTest, FrontGateWaitsForTheRestoreThenShowsTheFrontChat) {
  frame_.reset(voraEntry(platform.registry));
  frame_->resize(1024, 720);
  // Before show() the gate is already the only screen, waiting with no content.
  FrontGate* g = gate();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(frame_->navigator().depth(), 1);
  EXPECT_TRUE(g->waiting());
  EXPECT_EQ(g->content(), nullptr);

  // Notifications before the restore ends change nothing: only the progress ring shows.
  state().toggleLocale();
  frame_->rebuildNow();
  EXPECT_TRUE(g->waiting());
  EXPECT_EQ(frame_->findChild<HomeScreen*>(), nullptr);

  QSignalSpy loaded(frame_.get(), &AppFrame::loaded);
  frame_->show();  // starts the app; the restore runs on the next turn of the loop
  EXPECT_TRUE(g->waiting());
  auto* ring = named<Spinner>(frame_.get(), "front_gate_progress");
  ASSERT_NE(ring, nullptr);
  EXPECT_TRUE(ring->isVisible());
  EXPECT_TRUE(ring->spinning());
  testing::screenshot(frame_.get(), "front_gate_waiting");

  // loaded fires once the restore ends. The progress ring is then removed, and the gate holds the
  // front room's chat.
  ASSERT_TRUE(loaded.wait(3000));
  settle();
  EXPECT_TRUE(state().loaded);
  EXPECT_FALSE(g->waiting());
  EXPECT_EQ(frame_->findChild<Spinner*>(QStringLiteral("front_gate_progress")), nullptr);
  auto* chat = qobject_cast<TalkScreen*>(g->content());
  ASSERT_NE(chat, nullptr);
  EXPECT_TRUE(chat->isVisible());
  EXPECT_EQ(chat->room().options().room, "front");
  // Exactly one loaded signal for one restore.
  EXPECT_EQ(loaded.count(), 1);

  // The title bar's market button opens the home screen.
  QTest::mouseClick(named<QToolButton>(frame_.get(), "talk_market"), Qt::LeftButton);
  settle();
  auto* home = named<HomeScreen>(frame_.get(), "home_screen");
  ASSERT_NE(home, nullptr);
  EXPECT_TRUE(home->isVisible());
  // Depth 2 is the gate plus the home screen.
  EXPECT_EQ(frame_->navigator().depth(), 2);
}

TEST_F(ShellTest, FreshInstallShowsKhmerAndTheLanguageButtonSwitches) {
  AppFrame& frame = loadedFrame();
  auto* language = named<QPushButton>(&frame, "language_button");
  auto* care = named<QToolButton>(&frame, "service_care");
  auto* chat = named<QToolButton>(&frame, "front_chat");
  auto* account = named<QToolButton>(&frame, "account_button");
  ASSERT_TRUE(language && care && chat && account);

  // A fresh install has no stored locale, so the frame's QLocale is Khmer and the button offers
  // English, labelled "EN".
  EXPECT_EQ(frame.locale().language(), QLocale::Khmer);
  EXPECT_EQ(language->text(), QStringLiteral("EN"));
  EXPECT_EQ(care->toolTip(), QStringLiteral("សង្គ្រោះបន្ទាន់"));
  EXPECT_EQ(chat->toolTip(), QStringLiteral("ជជែក"));
  EXPECT_EQ(account->toolTip(), QStringLiteral("គណនី"));
  EXPECT_EQ(named<QLabel>(&frame, "vora_word")->text(), QStringLiteral("Vora"));
  testing::screenshot(&frame, "home_km");
  waitForWrites(1);  // the restore's own notification is saved too

  QTest::mouseClick(language, Qt::LeftButton);
  settle();
  EXPECT_EQ(state().locale, "en");
  EXPECT_EQ(frame.locale().language(), QLocale::English);
  EXPECT_EQ(language->text(), QStringLiteral("ខ្មែរ"));
  EXPECT_EQ(care->toolTip(), QStringLiteral("Emergency"));
  EXPECT_EQ(chat->toolTip(), QStringLiteral("Chat"));
  EXPECT_EQ(account->toolTip(), QStringLiteral("Account"));
  // The write count grows by one per toggle: 1 from the restore, 2 after this toggle, 3 after the
  // next.
  waitForWrites(2);
  EXPECT_EQ(savedBlob().at("locale"), "en");
  testing::screenshot(&frame, "home_en");

  QTest::mouseClick(language, Qt::LeftButton);
  settle();
  EXPECT_EQ(language->text(), QStringLiteral("EN"));
  waitForWrites(3);
  EXPECT_EQ(savedBlob().at("locale"), "km");
}

TEST_F(ShellTest, StoredEnglishStartsInEnglish) {
  // A stored English blob wins over the Khmer default, and the button then offers Khmer.
  platform.prefs->values[kStateKey] = R"({"v":1,"locale":"en"})";
  AppFrame& frame = loadedFrame();
  EXPECT_EQ(named<QPushButton>(&frame, "language_button")->text(), QStringLiteral("ខ្មែរ"));
  EXPECT_EQ(frame.locale().language(), QLocale::English);
}

TEST_F(ShellTest, AccountIconShowsTheCarWhileDriving) {
  AppFrame& frame = loadedFrame();
  auto* account = named<QToolButton>(&frame, "account_button");
  ASSERT_NE(account, nullptr);
  // Icons are compared as rendered 24×24 images, since QIcon has no equality operator.
  const QImage person = account->icon().pixmap(24, 24).toImage();
  // driving is set directly and published with notifyListeners; turning it off again must restore
  // the exact person image.
  state().driving = true;
  state().notifyListeners();
  settle();
  const QImage car = account->icon().pixmap(24, 24).toImage();
  EXPECT_NE(car, person);
  state().driving = false;
  state().notifyListeners();
  settle();
  EXPECT_EQ(account->icon().pixmap(24, 24).toImage(), person);
}

TEST_F(ShellTest, ServiceRowHasTwelveChipsWithFoodSelected) {
  AppFrame& frame = loadedFrame();
  auto* row = frame.findChild<ServiceRow*>();
  ASSERT_NE(row, nullptr);
  struct Expected {
    const char* km;
    const char* en;
    const char* id;
    // An empty dest marks the chip of the page the row sits on (Food), which is selected and
    // routes nowhere. An empty id means the chip has no object name.
    std::optional<Route> dest;
  } expected[] = {
      {"ទូរស័ព្ទ", "Phone", "service_phone", route::Phone{}},
      {"អាហារ", "Food", "", std::nullopt},
      {"ម៉ូតូ", "Motorcycle", "service_moto", route::Booking{BookKind::ride, "motorcycle"}},
      {"ជិះ", "Rides", "", route::Booking{BookKind::ride, ""}},
      {"ជួលយាន", "Rent", "", route::Booking{BookKind::rent, ""}},
      {"លក់យាន", "For sale", "service_sale", route::Sale{}},
      {"ផ្ញើអ្វីក៏បាន", "Send anything", "", route::Booking{BookKind::send, ""}},
      {"ទូរស័ព្ទ និងបណ្តាញ", "Mobile & net", "service_link", route::Link{}},
      {"ឡានក្រុង និងយន្តហោះ", "Bus & air", "service_travel", route::Travel{}},
      {"គ្រប់ទីកន្លែង", "Anywhere", "service_trade", route::Trade{}},
      {"កម្មវិធីខ្មែរ", "Khmer app", "service_charter", route::Charter{}},
      {"ផែនទី", "Map", "service_map", route::Map{}},
  };
  const auto& chips = row->chips();
  ASSERT_EQ(chips.size(), 12);
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(expected[i].en);
    EXPECT_EQ(chips[i]->text(), QString::fromUtf8(expected[i].km));
    EXPECT_EQ(chips[i]->objectName(), QString::fromLatin1(expected[i].id));
    EXPECT_EQ(chips[i]->selected(), !expected[i].dest);
    if (expected[i].dest) {
      // A chip is enabled exactly when the route table serves its route.
      EXPECT_EQ(chips[i]->isEnabled(), frame.context().routes.serves(*expected[i].dest));
    }
    if (i > 0) {
      // QRect::right() is x + width - 1, so next x - right - 1 is the gap. For example, right 107
      // and next x 116 give 116 - 107 - 1 = 8.
      EXPECT_EQ(chips[i]->x() - chips[i - 1]->geometry().right() - 1, 8);
    }
  }
  state().toggleLocale();
  settle();
  for (int i = 0; i < 12; ++i) EXPECT_EQ(chips[i]->text(), QString::fromUtf8(expected[i].en));

  // The selected chip is the page the row sits on: tapping it opens nothing.
  QTest::mouseClick(chips[1], Qt::LeftButton);
  settle();
  // Depth stays 2: tapping the selected chip pushes nothing.
  EXPECT_EQ(frame.navigator().depth(), 2);
  EXPECT_TRUE(chips[1]->selected());

  // The booking chips open the booking screen of their kind.
  for (int i : {2, 3, 4, 6}) {
    SCOPED_TRACE(expected[i].en);
    ASSERT_TRUE(chips[i]->isEnabled());
    QTest::mouseClick(chips[i], Qt::LeftButton);
    settle();
    ASSERT_EQ(frame.navigator().depth(), 3);
    EXPECT_EQ(frame.navigator().top()->objectName(), QStringLiteral("book_screen"));
    EXPECT_EQ(frame.navigator().top()->findChild<QLabel*>(QStringLiteral("title_text"))->text(),
              QString::fromUtf8(expected[i].en));
    frame.navigator().pop();
    settle();
  }
}

TEST_F(ShellTest, SuperRailHasSixDoorsWithTheirScenes) {
  AppFrame& frame = loadedFrame();
  auto* rail = frame.findChild<SuperRail*>();
  ASSERT_NE(rail, nullptr);
  // The rail has a fixed height of 118.
  EXPECT_EQ(rail->height(), 118);
  struct Expected {
    const char* km;
    const char* en;
    VoraScene scene;
    Route dest;
  } expected[] = {
      {"សង្គ្រោះ", "Care", VoraScene::care, route::Care{}},
      {"បណ្តាញ", "Link", VoraScene::fiber, route::Link{}},
      {"ធ្វើដំណើរ", "Travel", VoraScene::bus, route::Travel{}},
      {"ទិញ", "Trade", VoraScene::market, route::Trade{}},
      {"ខ្មែរ", "Charter", VoraScene::seal, route::Charter{}},
      {"ផែនទី", "Map", VoraScene::map, route::Map{}},
  };
  const auto& doors = rail->doors();
  ASSERT_EQ(doors.size(), 6);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(expected[i].en);
    EXPECT_EQ(doors[i]->text(), QString::fromUtf8(expected[i].km));
    EXPECT_EQ(doors[i]->art()->scene(), expected[i].scene);
    EXPECT_EQ(doors[i]->width(), 96);
    EXPECT_EQ(doors[i]->art()->size(), QSize(88, 72));
    EXPECT_EQ(doors[i]->art()->radius(), 12);
    EXPECT_EQ(doors[i]->isEnabled(), frame.context().routes.serves(expected[i].dest));
  }
  // The first door sits 16 px in, and the gap after it is 8 px, computed as for the chips.
  EXPECT_EQ(doors[0]->x(), 16);
  EXPECT_EQ(doors[1]->x() - doors[0]->geometry().right() - 1, 8);
  state().toggleLocale();
  settle();
  for (int i = 0; i < 6; ++i) EXPECT_EQ(doors[i]->text(), QString::fromUtf8(expected[i].en));
}

// A page with a field and the shared pieces, for the stack and rebuild tests.
class SamplePage : public Page {
 public:
  // The title, placeholder and pieces all take Khmer/English Text pairs. The placeholder is bound
  // once and follows the language by itself, while hero, stat and status are switched in the
  // onRebuild callback below.
  explicit SamplePage(AppContext& ctx) : Page(ctx, Text{"ទំព័រ", "Sample"}) {
    field = new QLineEdit(this);
    field->setObjectName(QStringLiteral("sample_field"));
    bindPlaceholder(field, Text{"ស្វែងរក", "Search"});
    hero = new Hero(VoraScene::bus, Text{"ឡានក្រុងទៅគ្រប់ខេត្ត", "Coaches to every province"});
    stat = new Stat(Text{"តម្លៃ", "Fare"}, QStringLiteral("$12.50"));
    status = new Status(Icon::wifiOff, Text{"មិនអាចផ្ទុកបានទេ។", "Could not load."},
                        Text{"សូមពិនិត្យបណ្តាញ។", "Check the network."},
                        Text{"ព្យាយាមម្ដងទៀត", "Try again"}, [this] { ++retries; });
    // Cast to QWidget so the initializer list has a single element type.
    for (auto* piece : {static_cast<QWidget*>(hero), static_cast<QWidget*>(stat), static_cast<QWidget*>(status)}) {
      addItem(piece);
    }
    addItem(field);
    // Called on each rebuild with the current localization, to retranslate the pieces that do not
    // follow the language by themselves.
    onRebuild(this, [this](const AppLocalizations& l) {
      hero->retranslate(l);
      stat->retranslate(l);
      status->retranslate(l);
    });
  }
  QLineEdit* field;
  Hero* hero;
  Stat* stat;
  Status* status;
  int retries = 0;
};

TEST_F(ShellTest, NavigationStackPushPopReplaceAndPopToFirst) {
  AppFrame& frame = loadedFrame({1024, 720}, false);
  Navigator& nav = frame.navigator();
  // topChanged is counted over every move; the final check expects six.
  QSignalSpy tops(&nav, &Navigator::topChanged);
  Screen* first = nav.top();

  // QPointer becomes null when the page is deleted, which is how the test sees that pop, replace
  // and popToFirst destroy the screens they remove.
  QPointer<SamplePage> a = new SamplePage(frame.context());
  nav.push(a);
  settle();
  EXPECT_EQ(nav.depth(), 2);
  EXPECT_EQ(nav.top(), a);
  EXPECT_TRUE(a->isVisible());
  auto* back = named<QToolButton>(a.data(), "back_button");
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(back->isVisible());
  // The tooltip is Khmer because the fresh-install locale is still in effect.
  EXPECT_EQ(back->toolTip(), QStringLiteral("ថយក្រោយ"));
  QTest::mouseClick(back, Qt::LeftButton);
  settle();
  EXPECT_EQ(nav.depth(), 1);
  EXPECT_EQ(nav.top(), first);
  EXPECT_TRUE(a.isNull());

  QPointer<SamplePage> b = new SamplePage(frame.context());
  QPointer<SamplePage> c = new SamplePage(frame.context());
  nav.push(b);
  nav.push(c);
  EXPECT_EQ(nav.indexOf(c), 2);
  QPointer<SamplePage> d = new SamplePage(frame.context());
  // replace swaps the top page (c) for d without changing the depth.
  nav.replace(d);
  settle();
  EXPECT_EQ(nav.depth(), 3);
  EXPECT_EQ(nav.top(), d);
  EXPECT_TRUE(c.isNull());
  EXPECT_EQ(nav.at(1), b);

  nav.popToFirst();
  settle();
  EXPECT_EQ(nav.depth(), 1);
  EXPECT_EQ(nav.top(), first);
  EXPECT_TRUE(b.isNull() && d.isNull());

  // pop at depth 1 does nothing and emits no topChanged, so the count stays at six.
  nav.pop();  // the first screen stays
  EXPECT_EQ(nav.depth(), 1);
  EXPECT_EQ(tops.count(), 6);  // push, pop, push, push, replace, pop to first
}

TEST_F(ShellTest, RegisteredDestinationOpensItsScreen) {
  AppFrame& frame = loadedFrame({1024, 720}, false);
  // Registers a Map route that makes a SamplePage. Once it is served, both the Map chip and the
  // rail's map door open it.
  frame.context().routes.add<route::Map>([](AppContext& c, const route::Map&) -> Screen* { return new SamplePage(c); });
  QTest::mouseClick(named<QToolButton>(&frame, "talk_market"), Qt::LeftButton);
  settle();
  auto* map = named<Chip>(&frame, "service_map");
  ASSERT_NE(map, nullptr);
  EXPECT_TRUE(map->isEnabled());
  QTest::mouseClick(map, Qt::LeftButton);
  settle();
  EXPECT_EQ(frame.navigator().depth(), 3);
  EXPECT_NE(dynamic_cast<SamplePage*>(frame.navigator().top()), nullptr);
  // Back to the home screen, where the rail's map door is tapped next.
  frame.navigator().pop();
  auto* door = named<Door>(&frame, "door_map");
  QTest::mouseClick(door, Qt::LeftButton);
  settle();
  EXPECT_EQ(frame.navigator().depth(), 3);
}

TEST_F(ShellTest, RebuildKeepsTheFieldBeingEditedAndItsFocus) {
  AppFrame& frame = loadedFrame();
  auto* page = new SamplePage(frame.context());
  frame.navigator().push(page);
  // Focus needs an active window, so the frame is activated and waited on first.
  QApplication::setActiveWindow(&frame);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
  page->field->setFocus();
  QTest::keyClicks(page->field, "bai sach");
  // Moves the cursor off the end, so the later check shows it is kept rather than reset to the
  // end.
  page->field->setCursorPosition(3);
  EXPECT_EQ(page->field->placeholderText(), QStringLiteral("ស្វែងរក"));

  state().toggleLocale();
  settle();
  EXPECT_EQ(page->field->text(), QStringLiteral("bai sach"));
  EXPECT_TRUE(page->field->hasFocus());
  EXPECT_EQ(page->field->cursorPosition(), 3);
  EXPECT_EQ(page->field->placeholderText(), QStringLiteral("Search"));
  EXPECT_EQ(named<QLabel>(page, "title_text")->text(), QStringLiteral("Sample"));
  EXPECT_EQ(named<QLabel>(page, "hero_text")->text(), QStringLiteral("Coaches to every province"));
  EXPECT_EQ(named<QLabel>(page, "stat_title")->text(), QStringLiteral("Fare"));
  EXPECT_EQ(named<QPushButton>(page, "status_button")->text(), QStringLiteral("Try again"));
  // The retry callback still works after the rebuild.
  QTest::mouseClick(page->status->button(), Qt::LeftButton);
  EXPECT_EQ(page->retries, 1);
  testing::screenshot(&frame, "pieces_en");
  state().toggleLocale();
  settle();
  testing::screenshot(&frame, "pieces_km");
}

TEST_F(ShellTest, NotificationsTogetherRebuildOnce) {
  AppFrame& frame = loadedFrame();
  Screen* gateScreen = frame.navigator().top();
  const int before = gateScreen->rebuilds();
  // Five notifications in one turn leave one rebuild pending and produce exactly one rebuild.
  for (int i = 0; i < 5; ++i) state().notifyListeners();
  EXPECT_TRUE(frame.rebuildPending());
  settle();
  EXPECT_EQ(gateScreen->rebuilds(), before + 1);
}

TEST_F(ShellTest, ClosingTheWindowWritesThePendingSave) {
  AppFrame& frame = loadedFrame();
  // Waits for the restore's save, so the write counter is stable before the change.
  waitForWrites(1);
  state().note = "gate";
  state().notifyListeners();
  const int before = platform.prefs->writes;
  // Closing writes the pending save at once: the count rises by one with no waiting, and the blob
  // holds the new note.
  frame.close();
  EXPECT_EQ(platform.prefs->writes, before + 1);
  EXPECT_EQ(savedBlob().at("note"), "gate");
}

TEST_F(ShellTest, NarrowWindowKeepsTheHomeUsable) {
  AppFrame& frame = loadedFrame({420, 760});
  auto* row = frame.findChild<ServiceRow*>();
  ASSERT_NE(row, nullptr);
  // The service row must fit inside the 420-pixel width.
  EXPECT_LE(row->width(), 420);
  testing::screenshot(&frame, "home_narrow");
}

// Every route alternative, and whether a screen serves it today. A new alternative without its
// row here, or a screen that forgets to add itself to the routes, fails.
TEST_F(ShellTest, RouteTableSaysWhichRoutesHaveAScreen) {
  AppFrame& frame = loadedFrame({1024, 720}, false);
  const struct Row {
    const char* name;
    Route route;
    const char* screen;  // the object name of the screen it opens; nullptr for none yet
  } rows[] = {
      {"home", route::Home{}, "home_screen"},
      {"front chat", route::FrontChat{}, "talk_screen"},
      {"account", route::Account{}, "account_screen"},
      {"sign-in", route::SignIn{}, "sign_in_screen"},
      {"phone", route::Phone{}, "phone_screen"},
      {"care", route::Care{}, "care_screen"},
      {"booking", route::Booking{BookKind::ride, "motorcycle"}, "book_screen"},
      {"sale", route::Sale{}, "vehicle_sale_screen"},
      {"sell vehicle", route::SellVehicle{}, "sell_vehicle_screen"},
      {"link", route::Link{}, "link_screen"},
      {"travel", route::Travel{}, "travel_screen"},
      {"trade", route::Trade{}, "trade_screen"},
      {"charter", route::Charter{}, "charter_screen"},
      {"map", route::Map{}, "map_screen"},
      {"pay", route::Pay{}, "pay_screen"},
      {"business", route::Business{}, "open_business_screen"},
      {"vehicle listing", route::VehicleListing{}, "list_vehicle_screen"},
      {"add item", route::AddItem{"b_1"}, "add_item_screen"},
      {"shop", route::Shop{"b_1", "Sokha Books"}, "shop_screen"},
      {"place chat", route::PlaceChat{"b_1", "Sokha Books"}, "chat_screen"},
      {"kitchen", route::Kitchen{"pork_rice"}, "restaurant_screen"},
      {"kitchen chat", route::KitchenChat{"pork_rice"}, "chat_screen"},
      {"drive", route::Drive{}, "drive_screen"},
      {"driver room", route::DriverRoom{"ride:motorcycle", "Ride customers · Motorcycle"}, "chat_screen"},
  };
  const RouteTable& routes = frame.context().routes;
  std::set<size_t> alternatives;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // index() is the variant alternative; a second row for the same alternative fails the insert.
    EXPECT_TRUE(alternatives.insert(row.route.index()).second) << "one row per alternative";
    EXPECT_EQ(routes.serves(row.route), row.screen != nullptr);
    // Wrapped so any screen made is deleted at the end of the iteration.
    std::unique_ptr<Screen> made(routes.make(frame.context(), row.route));
    if (row.screen) {
      ASSERT_NE(made, nullptr);
      EXPECT_EQ(made->objectName(), QString::fromLatin1(row.screen));
    } else {
      EXPECT_EQ(made, nullptr);
      // A route with no screen cannot be opened either.
      EXPECT_FALSE(frame.context().open(row.route));
    }
  }
  // Comparing against variant_size_v makes the test fail once Route gains an alternative without a
  // row.
  EXPECT_EQ(alternatives.size(), std::variant_size_v<Route>);
}

// The home screen watches only what it shows: a phone-log entry leaves it (and the front room's
// chat below it) alone; a chat line may change its kitchens' reply times; driving changes its
// account button.
TEST_F(ShellTest, AChangeAScreenDoesNotWatchLeavesItAlone) {
  AppFrame& frame = loadedFrame();
  // loadedFrame pushed the home screen, so it is the top, with the chat under it inside the gate.
  Screen* home = frame.navigator().top();
  ASSERT_NE(qobject_cast<HomeScreen*>(home), nullptr);
  auto* chat = qobject_cast<TalkScreen*>(gate()->content());
  ASSERT_NE(chat, nullptr);
  const int homeBefore = home->rebuilds();
  const int chatBefore = chat->rebuilds();

  // A phone-log entry changes nothing either screen shows, so neither rebuilds.
  state().logPhone(CallRecord{std::string(52, 'y'), "", "Dara", CallWay::outgoing, 42, nowInstant()});
  settle();
  EXPECT_EQ(home->rebuilds(), homeBefore);
  // A front-room line rebuilds the home screen once, but not the chat beneath it, which is not on
  // top.
  state().sendMessage(false, MessageKind::text, "Dara", "front", "anyone near the market?", state().who());
  settle();
  EXPECT_EQ(home->rebuilds(), homeBefore + 1);
  EXPECT_EQ(chat->rebuilds(), chatBefore);

  state().driving = true;
  // Change::drive names what changed, so only screens that watch driving rebuild.
  state().notifyListeners(Change::drive);
  settle();
  EXPECT_EQ(home->rebuilds(), homeBefore + 2);
  EXPECT_EQ(chat->rebuilds(), chatBefore);

  // Back on top, the chat catches up with the line said meanwhile.
  frame.navigator().pop();
  settle();
  EXPECT_GT(chat->rebuilds(), chatBefore);
  EXPECT_EQ(chat->messages()->rowCount(), 1);
}

// The front room's chat lives inside the front gate: each change it shows refreshes it once
// (not once for the gate and once more for itself), and one it does not show not at all.
TEST_F(ShellTest, FrontChatInTheGateRefreshesOncePerChange) {
  frame_.reset(voraEntry(platform.registry));
  frame_->resize(1024, 720);
  QSignalSpy loaded(frame_.get(), &AppFrame::loaded);
  frame_->show();
  ASSERT_TRUE(loaded.wait(3000));
  auto* chat = qobject_cast<TalkScreen*>(gate()->content());
  ASSERT_NE(chat, nullptr);
  // The room opens on the next turn; its own news ends with the opening.
  QSignalSpy opened(&chat->room(), &TalkRoom::openEnded);
  ASSERT_TRUE(opened.wait(15000));
  // A first line, so the list has had its first paint (which refreshes once more, to check the
  // chain it shows).
  state().sendMessage(false, MessageKind::text, "Dara", "front", "first", state().who());
  settle();
  ASSERT_TRUE(chat->messageList()->paintedRows());

  // Each case pairs a change with the number of chat rebuilds it must cause after settle. Two
  // changes in one turn still count once, and changes the chat does not show count zero.
  const struct {
    const char* name;
    std::function<void(VoraState&)> change;
    int refreshes;
  } cases[] = {
      {"a line said", [](VoraState& s) { s.sendMessage(false, MessageKind::text, "Dara", "front", "hello", s.who()); }, 1},
      {"a line in another room", [](VoraState& s) { s.sendMessage(false, MessageKind::text, "Dara", "b_9", "hi", s.who()); }, 1},
      {"the chat face", [](VoraState& s) { s.setChatFace(ChatFace::name); }, 1},
      {"a fare offer", [](VoraState& s) { s.proposeFare("front", FareSide::customer, 0, 2); }, 1},
      {"the language", [](VoraState& s) { s.toggleLocale(); }, 1},
      {"two changes in one turn", [](VoraState& s) { s.setChatRadius(30); s.setTip(1); }, 1},
      {"a phone-log entry", [](VoraState& s) {
         s.logPhone(CallRecord{std::string(52, 'y'), "", "Dara", CallWay::missed, 0, nowInstant()});
       }, 0},
      {"the city", [](VoraState& s) { s.deliverToCity("siem_reap"); }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = chat->rebuilds();
    c.change(state());
    settle();
    EXPECT_EQ(chat->rebuilds(), before + c.refreshes);
  }
  // The front room holds only "first" and "hello"; the b_9 line is not listed here.
  EXPECT_EQ(chat->messages()->rowCount(), 2);
}

}  // namespace
}  // namespace vora
