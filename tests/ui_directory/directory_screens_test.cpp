// The mobile and internet, travel, care and trade screens: what they list and the bookings they
// hand to checkout.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "app/directory/orders.h"
#include "app/market/market_config.h"
#include "app/ui/directory/directory_screens.h"
#include "app/ui/kit/cards.h"
#include "app/ui/kit/chips.h"
#include "app/ui/kit/qty_bar.h"
#include "tests/ui/ui_support.h"

namespace vora {
namespace {

using testing::named;
using testing::settle;

class DirectoryScreensTest : public ::testing::Test {
 protected:
  // Builds the app frame from the platform's registry at 1280×900 and fails setup unless the frame
  // reports loaded within 3000 ms. The spy is attached before show() so that a loaded signal
  // emitted while showing is still caught.
  void SetUp() override {
    testing::uiApp();
    frame_.reset(voraEntry(platform_.registry));
    frame_->resize(1280, 900);
    QSignalSpy loaded(frame_.get(), &AppFrame::loaded);
    frame_->show();
    ASSERT_TRUE(loaded.wait(3000));
  }

  VoraState& state() { return frame_->app().state(); }
  // Toggles at most once, so it relies on one toggle reaching `code` from any other locale.
  // settle() then lets the screens redraw their text.
  void setLocale(LocaleCode code) {
    if (state().lang() != code) state().toggleLocale();
    settle();
  }
  // Uses EXPECT rather than ASSERT so a failed open does not stop the test. In that case the
  // returned screen is whatever was already on top, not the requested one.
  Screen* open(const Route& route) {
    EXPECT_TRUE(frame_->context().open(route));
    settle();
    return frame_->navigator().top();
  }
  QString topName() const { return frame_->navigator().top()->objectName(); }
  void back() {
    frame_->navigator().pop();
    settle();
  }
  // Picks the entry by its item data rather than its visible text, so the same id works in both
  // locales. An unknown id makes findData return -1, which clears the selection instead of failing
  // here.
  static void choose(QWidget* root, const char* menu, const char* id) {
    auto* box = named<QComboBox>(root, menu);
    ASSERT_NE(box, nullptr);
    box->setCurrentIndex(box->findData(QString::fromLatin1(id)));
    settle();
  }
  // Types a quantity into the bar under `root` as a user would.
  static void typeQuantity(QWidget* root, const char* n) {
    auto* field = named<QLineEdit>(root, "qty_field");
    ASSERT_NE(field, nullptr);
    // Selecting first makes the typed digits replace the current value instead of being appended
    // to it.
    field->selectAll();
    QTest::keyClicks(field, QString::fromLatin1(n));
    settle();
  }
  // Collects the object names of descendants of `list` that start with `prefix`. It keeps only
  // those visible relative to `screen`, so rows hidden by a filter or route are left out. The
  // defaults fit the travel screen.
  static QStringList rowNames(QWidget* screen, const char* list = "travel_rows", const char* prefix = "hop_") {
    QStringList out;
    for (QWidget* w : named<QWidget>(screen, list)->findChildren<QWidget*>()) {
      if (w->objectName().startsWith(QLatin1String(prefix)) && w->isVisibleTo(screen)) out << w->objectName();
    }
    return out;
  }
  // Looks for a label first and then any button. If neither exists, it records a non-fatal failure
  // and returns an empty string so the caller's comparison fails too.
  static QString textOf(QWidget* root, const char* name) {
    if (auto* label = root->findChild<QLabel*>(QLatin1String(name))) return label->text();
    if (auto* button = root->findChild<QAbstractButton*>(QLatin1String(name))) return button->text();
    ADD_FAILURE() << "no " << name;
    return {};
  }
  // The pace and the mark of a network's row.
  static QString paceOf(QWidget* screen, const std::string& net) {
    // A missing row yields a readable "no row <net>" string, so the EXPECT shows which network was
    // absent instead of dereferencing null.
    auto* row = screen->findChild<QWidget*>(QString::fromStdString("pace_" + net));
    if (!row) return QStringLiteral("no row ") + QString::fromStdString(net);
    return textOf(row, "pace_mbps") + QStringLiteral(" ") + textOf(row, "pace_mark");
  }
  // Writes four screenshots, one for each locale and width, with names such as "link_km_1280". It
  // ends in English at 1280×900, which is also the size SetUp uses.
  void shoot(const char* name, int height = 900) {
    for (const LocaleCode code : {LocaleCode::km, LocaleCode::en}) {
      setLocale(code);
      for (const int width : {1280, 720}) {
        frame_->resize(width, height);
        settle();
        const std::string file = std::string(name) + (code == LocaleCode::km ? "_km_" : "_en_") + std::to_string(width);
        testing::screenshot(frame_.get(), file.c_str());
      }
    }
    frame_->resize(1280, 900);
    settle();
  }

  // Declared before frame_, so it is destroyed after the frame that was built from its registry.
  testing::TestPlatform platform_;
  std::unique_ptr<AppFrame> frame_;
};

// Fastest network holds the data: in Phnom Penh Metfone's 106 Mbps beats 100, 83 and 79, so only
// its row is marked Data and the others read Live.
TEST_F(DirectoryScreensTest, LinkPutsDataOnTheFastestNetworkAndProvisionsLines) {
  setLocale(LocaleCode::en);
  ASSERT_EQ(state().cityId, "phnom_penh");
  Screen* link = open(route::Link{});
  ASSERT_EQ(link->objectName(), QStringLiteral("link_screen"));
  EXPECT_EQ(paceOf(link, "cellcard"), QStringLiteral("100 Mbps Live"));
  EXPECT_EQ(paceOf(link, "smart"), QStringLiteral("83 Mbps Live"));
  EXPECT_EQ(paceOf(link, "metfone"), QStringLiteral("106 Mbps Data"));
  EXPECT_EQ(paceOf(link, "seatel"), QStringLiteral("79 Mbps Live"));
  EXPECT_EQ(textOf(link, "sim_on"), QStringLiteral("4 networks live. Data is on Metfone."));
  EXPECT_EQ(textOf(link, "sim_voice"), QStringLiteral("Voice $0.00 · 30 GB"));
  EXPECT_EQ(textOf(link, "sim_lines"), QStringLiteral("VORA-M30-000001 → VORA-M30-000001 · 1"));
  EXPECT_EQ(textOf(link, "provision_line"), QStringLiteral("Provision · $6.00"));
  EXPECT_TRUE(named<Chip>(link, "plan_m30")->selected());

  // Each recheck reads the networks again. The named network must then carry the data at the given
  // pace, and the summary line must name it.
  const auto reading = [&](const char* net, const char* name, const char* pace) {
    SCOPED_TRACE(net);
    named<QPushButton>(link, "sim_recheck")->click();
    settle();
    EXPECT_EQ(paceOf(link, net), QString::fromLatin1(pace) + QStringLiteral(" Data"));
    EXPECT_EQ(textOf(link, "sim_on"), QStringLiteral("4 networks live. Data is on %1.").arg(QLatin1String(name)));
  };
  reading("smart", "Smart", "123 Mbps");

  // Three lines of 100 GB with data on Smart.
  named<Chip>(link, "plan_m100")->click();
  settle();
  typeQuantity(named<QWidget>(link, "sim_qty"), "3");
  EXPECT_TRUE(named<Chip>(link, "plan_m100")->selected());
  EXPECT_FALSE(named<Chip>(link, "plan_m30")->selected());
  EXPECT_EQ(textOf(link, "sim_lines"), QStringLiteral("VORA-M100-000001 → VORA-M100-000003 · 3"));
  named<QPushButton>(link, "provision_line")->click();
  settle();
  EXPECT_EQ(topName(), QStringLiteral("pay_screen"));
  ASSERT_TRUE(state().booking);
  EXPECT_EQ(state().booking->detail, "mvno:m100:multi:smart VORA-M100-000001..VORA-M100-000003 x3");
  EXPECT_EQ(state().booking->title, "100 GB · Smart");
  // For three lines this total is 30, which works out to 10 per line.
  EXPECT_EQ(state().booking->amountUsd, 30);
  // Pops the pay screen, so the link screen is on top again with its state kept.
  back();

  // The unmetered plan changes the voice line, and later rechecks can still move the data to
  // another network.
  named<Chip>(link, "plan_munl")->click();
  settle();
  EXPECT_EQ(textOf(link, "sim_voice"), QStringLiteral("Voice $0.00 · unmetered data"));
  reading("metfone", "Metfone", "146 Mbps");
  reading("seatel", "SEATEL", "119 Mbps");

  // Another city reads its own networks again.
  state().cityId = "siem_reap";
  state().notifyListeners(Change::market);
  settle();
  EXPECT_EQ(paceOf(link, "cellcard"), QStringLiteral("111 Mbps Data"));
  EXPECT_EQ(textOf(link, "sim_on"), QStringLiteral("4 networks live. Data is on Cellcard."));

  // The Khmer strings check that the summary, voice line and plan chip are all retranslated
  // without reopening the screen.
  setLocale(LocaleCode::km);
  EXPECT_EQ(textOf(link, "sim_on"), QStringLiteral("4 បណ្តាញផ្ទាល់។ ទិន្នន័យនៅលើ សែលកាត។"));
  EXPECT_EQ(textOf(link, "sim_voice"), QStringLiteral("សំឡេង $0.00 · ទិន្នន័យមិនកំណត់"));
  EXPECT_EQ(named<Chip>(link, "plan_munl")->text(), QStringLiteral("មិនកំណត់ · $16.00"));
}

TEST_F(DirectoryScreensTest, LinkSellsHotspotsAndFixedLinesAndShowsCoverage) {
  setLocale(LocaleCode::en);
  Screen* link = open(route::Link{});
  ASSERT_EQ(link->objectName(), QStringLiteral("link_screen"));

  const struct {
    const char* bar;
    const char* quantity;
    const char* row;
    const char* price;
    const char* detail;
  } buys[] = {{"hotspot_qty", "2", "hotspot_cpe_out", "$238.00", "hotspot:cpe_out x2"},
              {"fiber_qty", "10", "fiber_angkor_cable", "$350.00", "fiber:angkor_cable x10"}};
  for (const auto& b : buys) {
    SCOPED_TRACE(b.row);
    typeQuantity(named<QWidget>(link, b.bar), b.quantity);
    auto* row = named<QWidget>(link, b.row);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(textOf(row, "row_price"), QString::fromLatin1(b.price));
    // Clicking the row itself, not a button, hands the booking to checkout.
    QTest::mouseClick(row, Qt::LeftButton);
    settle();
    EXPECT_EQ(topName(), QStringLiteral("pay_screen"));
    ASSERT_TRUE(state().booking);
    EXPECT_EQ(state().booking->detail, b.detail);
    EXPECT_EQ(moneyUsd(state().booking->amountUsd), b.price);
    back();
  }

  const struct {
    QString search;
    QStringList rows;  // empty: all of them
    const char* count;
  } searches[] = {
      {QStringLiteral("cable"), {"fiber_angkor_cable"}, "1 kinds"},
      {QStringLiteral("ម៉ិតហ្វូន"), {"fiber_metfone", "fiber_metfone_net"}, "2 kinds"},
      {QStringLiteral("zzz"), {}, "0 kinds"},
      {QString(), {}, "48 kinds"},
  };
  auto* search = named<QLineEdit>(link, "fiber_search");
  for (const auto& c : searches) {
    SCOPED_TRACE(c.search.toStdString());
    search->clear();
    search->insert(c.search);  // as typed; the test keyboard knows no Khmer keys
    settle();
    // Rows filtered out stay as children but are hidden, and rowNames ignores them.
    const QStringList shown = rowNames(link, "fiber_rows", "fiber_");
    EXPECT_EQ(textOf(link, "fiber_count"), QString::fromLatin1(c.count));
    if (c.search.isEmpty()) {
      // The empty search must show every plan, and the count label reads 48 for the same list.
      EXPECT_EQ(shown.size(), static_cast<qsizetype>(fiberPlans().size()));
    } else {
      EXPECT_EQ(shown, c.rows);
    }
  }
  // The quantity typed earlier in the fiber bar, 10, still applies here and in the Khmer check of
  // angkor_cable at $350.00.
  EXPECT_EQ(textOf(named<QWidget>(link, "fiber_ppctv"), "row_price"), QStringLiteral("$320.00"));

  EXPECT_EQ(textOf(link, "coverage_title"), QStringLiteral("25 populated centers · 10 Gbps · 5G+"));
  // The town list does not exist until coverage is first opened. After the click there are 25 town
  // rows, matching the count in the title.
  EXPECT_EQ(link->findChild<QWidget*>(QStringLiteral("coverage_towns")), nullptr);
  QTest::mouseClick(named<QWidget>(link, "coverage"), Qt::LeftButton);
  settle();
  EXPECT_EQ(rowNames(link, "coverage_towns", "town_").size(), 25);
  auto* kampot = named<QWidget>(link, "town_kampot");
  ASSERT_NE(kampot, nullptr);
  EXPECT_TRUE(kampot->isVisible());
  setLocale(LocaleCode::km);
  EXPECT_EQ(textOf(link, "coverage_title"), QStringLiteral("25 ទីប្រជាជន · 10 Gbps · 5G+"));
  EXPECT_EQ(textOf(named<QWidget>(link, "fiber_angkor_cable"), "row_price"), QStringLiteral("$350.00"));
  // The tall 2600 px height lets the screenshots capture the expanded town list.
  shoot("link", 2600);
  // A second click hides the list but keeps the widget, so the lookup still succeeds.
  QTest::mouseClick(named<QWidget>(link, "coverage"), Qt::LeftButton);
  settle();
  EXPECT_FALSE(named<QWidget>(link, "coverage_towns")->isVisible());
  shoot("link_top");
}

TEST_F(DirectoryScreensTest, TravelListsThePassagesAndSellsSeats) {
  setLocale(LocaleCode::en);
  Screen* travel = open(route::Travel{});
  ASSERT_EQ(travel->objectName(), QStringLiteral("travel_screen"));
  // The default route is Phnom Penh to Siem Reap, and seven operators are listed in this order.
  EXPECT_EQ(rowNames(travel),
            (QStringList{"hop_ibis_pp_sr", "hop_mekong_pp_sr", "hop_larryta_pp_sr", "hop_vet_pp_sr",
                         "hop_kimseng_pp_sr", "hop_k6_pp_sr", "hop_kr_pp_sr"}));
  // There is a single quantity bar for the whole screen, so three seats apply to every row. For
  // Giant Ibis that gives $48.00.
  typeQuantity(travel, "3");
  auto* ibis = named<QWidget>(travel, "hop_ibis_pp_sr");
  ASSERT_NE(ibis, nullptr);
  EXPECT_EQ(named<QLabel>(ibis, "passage_total")->text(), QStringLiteral("$48.00"));
  shoot("travel");

  // shoot() ends in English already, so this call leaves the locale unchanged.
  setLocale(LocaleCode::en);
  QTest::mouseClick(named<QWidget>(travel, "hop_ibis_pp_sr"), Qt::LeftButton);
  settle();
  EXPECT_EQ(topName(), QStringLiteral("pay_screen"));
  ASSERT_TRUE(state().booking);
  EXPECT_EQ(state().booking->detail, "bus:ibis_pp_sr x3");
  EXPECT_EQ(state().booking->title, "Giant Ibis × 3");
  EXPECT_EQ(moneyUsd(state().booking->amountUsd), "$48.00");
  back();
  // The booking prefix depends on the operator: the Ibis row books "bus:" while the k6 row books
  // "air:", both with x3.
  QTest::mouseClick(named<QWidget>(travel, "hop_k6_pp_sr"), Qt::LeftButton);
  settle();
  ASSERT_TRUE(state().booking);
  EXPECT_EQ(state().booking->detail, "air:k6_pp_sr x3");
  back();

  choose(travel, "travel_from", "siem_reap");
  choose(travel, "travel_to", "phnom_penh");
  // This local list named `back` hides the fixture's back() for the rest of this test body.
  const QStringList back = rowNames(travel);
  ASSERT_FALSE(back.isEmpty());
  // Reversing the route switches to the return passages, whose ids all end in "_back". The "no
  // ticket" label stays hidden while any row is shown.
  for (const QString& name : back) EXPECT_TRUE(name.endsWith(QStringLiteral("_back"))) << name.toStdString();
  EXPECT_FALSE(named<QWidget>(travel, "travel_none")->isVisible());

  // Kampot to Kep has no passages, so no rows remain and the "no ticket" label appears with its
  // message.
  choose(travel, "travel_from", "kampot");
  choose(travel, "travel_to", "kep");
  EXPECT_TRUE(rowNames(travel).isEmpty());
  auto* none = named<QLabel>(travel, "travel_none");
  EXPECT_TRUE(none->isVisible());
  EXPECT_EQ(none->text(), QStringLiteral("No ticket on this route yet."));
}

TEST_F(DirectoryScreensTest, CareSendsAmbulancesFromTheNearestOrTheChosenSite) {
  setLocale(LocaleCode::en);
  Screen* care = open(route::Care{});
  ASSERT_EQ(care->objectName(), QStringLiteral("care_screen"));
  auto* sites = named<QComboBox>(care, "care_site");
  // The site menu starts on calmette and has one entry for each care site.
  EXPECT_EQ(sites->currentData().toString(), QStringLiteral("calmette"));
  EXPECT_EQ(sites->count(), static_cast<int>(careSites().size()));
  shoot("care");
  setLocale(LocaleCode::en);

  choose(care, "care_site", "ref_kampot");
  // The expected line is built from the same helpers the screen uses. So this checks the assembly
  // and formatting of name, travel time and price, not the quote itself.
  const CareSite kampot = careSiteFor("ref_kampot", kDefaultLatitude, kDefaultLongitude);
  const TripQuote quote = ambulanceQuote(kDefaultLatitude, kDefaultLongitude, kampot.lat, kampot.lng);
  EXPECT_EQ(named<QLabel>(care, "care_site_line")->text().toStdString(),
            "To " + kampot.name + " · " + clock("en", quote.minutes) + " · " + moneyUsd(quote.cents / 100.0));

  // The bar stops at 12.
  typeQuantity(care, "20");
  EXPECT_EQ(named<QtyBar>(care, "qty_bar")->quantity(), 12);
  EXPECT_EQ(named<QLineEdit>(care, "qty_field")->text(), QStringLiteral("12"));
  typeQuantity(care, "3");
  QTest::keyClicks(named<QLineEdit>(care, "care_note"), QStringLiteral("Second floor, blue gate"));
  auto* send = named<QPushButton>(care, "send_ambulance");
  // The button price is bulkUsd for three ambulances at the quoted per-trip price.
  EXPECT_EQ(send->text().toStdString(), "Send an ambulance · " + moneyUsd(bulkUsd(3, quote.cents / 100.0)));
  send->click();
  settle();
  EXPECT_EQ(topName(), QStringLiteral("pay_screen"));
  ASSERT_TRUE(state().booking);
  // The whole booking must equal what ambulanceBooking builds for the chosen site, quote and
  // count. The typed note is stored on the state separately from the booking.
  EXPECT_EQ(*state().booking, ambulanceBooking("en", kampot, quote, 3));
  EXPECT_TRUE(state().booking->title.starts_with("3 ambulances · "));
  EXPECT_EQ(state().booking->detail, "ambulance:ref_kampot x3");
  EXPECT_EQ(state().note, "Second floor, blue gate");
  back();

  // The call button costs $0.00 and opens the phone screen instead of checkout.
  auto* call = named<QPushButton>(care, "care_call");
  EXPECT_EQ(call->text(), QStringLiteral("Call the crew · $0.00 · iroh"));
  call->click();
  settle();
  EXPECT_EQ(topName(), QStringLiteral("phone_screen"));
}

TEST_F(DirectoryScreensTest, TradeShipsGoodsInRunsAndSearches) {
  setLocale(LocaleCode::en);
  // A shop item whose business is gone, and one of a business in no city of the table.
  BusinessListing far;
  far.id = "b_far";
  far.name = "Far Shop";
  far.cityId = "atlantis";
  state().businesses.push_back(far);
  const auto item = [](const char* id, const char* business, const char* text, double usd, bool removed) {
    ShopItem i;
    i.id = id;
    i.businessId = business;
    i.description = text;
    i.usd = usd;
    i.removed = removed;
    return i;
  };
  state().items.push_back(item("item_1", "b_gone", "Rice sack", 20, false));
  state().items.push_back(item("item_2", "b_far", "Sea salt", 3, false));
  state().items.push_back(item("item_3", "b_far", "Taken down", 3, true));
  state().cityId = "siem_reap";
  // The notification is sent before the screen opens, and the trade city menu starts on the
  // state's city.
  state().notifyListeners(Change::listings | Change::market);
  Screen* trade = open(route::Trade{});
  ASSERT_EQ(trade->objectName(), QStringLiteral("trade_screen"));
  EXPECT_EQ(named<QComboBox>(trade, "trade_city")->currentData().toString(), QStringLiteral("siem_reap"));
  choose(trade, "trade_city", "phnom_penh");

  // The Kampot pepper shelf tile hides its quantity bar behind a toggle whose label flips.
  auto* pepper = named<QWidget>(trade, "shelf:kpt_pepper");
  ASSERT_NE(pepper, nullptr);
  QPushButton* toggle = named<QPushButton>(pepper, "tile_qty");
  EXPECT_EQ(toggle->text(), QStringLiteral("Quantity"));
  toggle->click();
  settle();
  EXPECT_EQ(toggle->text(), QStringLiteral("Hide quantity"));
  // Pepper ships from Kampot. Any run price shown on the tile must equal this quote.
  const TripQuote ship = *shipBetween("kampot", "phnom_penh");
  const QString run = QString::fromStdString(moneyUsd(ship.cents / 100.0));
  typeQuantity(pepper, "20");
  // The expectations fit 20 units per run: 20 needs one run, 21 needs two, and 45 needs
  // ceil(45/20) = 3.
  EXPECT_EQ(named<QLabel>(pepper, "tile_runs")->text(), QStringLiteral("1 run · %1 each").arg(run));
  typeQuantity(pepper, "21");
  EXPECT_EQ(named<QLabel>(pepper, "tile_runs")->text(), QStringLiteral("2 runs · %1 each").arg(run));
  typeQuantity(pepper, "45");
  EXPECT_EQ(named<QLabel>(pepper, "tile_runs")->text(), QStringLiteral("3 runs · %1 each").arg(run));
  named<QPushButton>(pepper, "tile_buy")->click();
  settle();
  EXPECT_EQ(topName(), QStringLiteral("pay_screen"));
  ASSERT_TRUE(state().booking);
  // The detail ties the booking to the quote through the first 12 characters of its proof.
  EXPECT_EQ(state().booking->detail, "shelf:kpt_pepper x45 ship:" + ship.proof.substr(0, 12));
  // The goods come to 31500 cents, or 700 per unit for 45 units, and each of the three runs adds
  // the ship quote.
  EXPECT_EQ(toCents(state().booking->amountUsd), 31500 + 3 * ship.cents);
  back();

  // The item of a business that is gone: no seller, shipped from the state's own city.
  auto* rice = named<QWidget>(trade, "shop:item_1");
  ASSERT_NE(rice, nullptr);
  EXPECT_NE(named<QPushButton>(rice, "tile_buy"), nullptr);
  // From a place outside the table: nothing to buy.
  auto* salt = named<QWidget>(trade, "shop:item_2");
  ASSERT_NE(salt, nullptr);
  EXPECT_EQ(named<QLabel>(salt, "tile_unknown")->text(), QStringLiteral("Unknown place"));
  EXPECT_EQ(salt->findChild<QPushButton*>(QStringLiteral("tile_buy")), nullptr);
  EXPECT_EQ(trade->findChild<QWidget*>(QStringLiteral("shop:item_3")), nullptr);

  // The search is typed in capitals but checked against goodMatches with "pepper", so matching is
  // expected to ignore case. Every shelf good must be shown exactly when it matches.
  QTest::keyClicks(named<QLineEdit>(trade, "trade_search"), QStringLiteral("PEPPER"));
  settle();
  int goods = 0;
  for (const ShelfGood& g : shelfGoods()) {
    auto* tile = trade->findChild<QWidget*>(QString::fromStdString("shelf:" + g.id));
    EXPECT_EQ(tile != nullptr, goodMatches(g, "pepper")) << g.id;
    goods += tile != nullptr;
  }
  EXPECT_GE(goods, 1);
  // The shop's own items show whatever the search.
  EXPECT_NE(trade->findChild<QWidget*>(QStringLiteral("shop:item_1")), nullptr);
  // The search is cleared so the screenshots show the unfiltered shelf.
  named<QLineEdit>(trade, "trade_search")->clear();
  settle();
  shoot("trade");
}

}  // namespace
}  // namespace vora
