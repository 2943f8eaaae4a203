// The travel, care and trade screens: what they list and the bookings they hand to checkout.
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
#include "app/ui/kit/qty_bar.h"
#include "tests/ui/ui_support.h"

namespace vora {
namespace {

using testing::named;
using testing::settle;

class DirectoryScreensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::uiApp();
    frame_.reset(voraEntry(platform_.registry));
    frame_->resize(1280, 900);
    QSignalSpy loaded(frame_.get(), &AppFrame::loaded);
    frame_->show();
    ASSERT_TRUE(loaded.wait(3000));
  }

  VoraState& state() { return frame_->app().state(); }
  void setLocale(LocaleCode code) {
    if (state().lang() != code) state().toggleLocale();
    settle();
  }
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
    field->selectAll();
    QTest::keyClicks(field, QString::fromLatin1(n));
    settle();
  }
  static QStringList rowNames(QWidget* screen) {
    QStringList out;
    for (QWidget* w : named<QWidget>(screen, "travel_rows")->findChildren<QWidget*>()) {
      if (w->objectName().startsWith(QStringLiteral("hop_")) && w->isVisibleTo(screen)) out << w->objectName();
    }
    return out;
  }
  void shoot(const char* name) {
    for (const LocaleCode code : {LocaleCode::km, LocaleCode::en}) {
      setLocale(code);
      for (const int width : {1280, 720}) {
        frame_->resize(width, 900);
        settle();
        const std::string file = std::string(name) + (code == LocaleCode::km ? "_km_" : "_en_") + std::to_string(width);
        testing::screenshot(frame_.get(), file.c_str());
      }
    }
    frame_->resize(1280, 900);
    settle();
  }

  testing::TestPlatform platform_;
  std::unique_ptr<AppFrame> frame_;
};

TEST_F(DirectoryScreensTest, TravelListsThePassagesAndSellsSeats) {
  setLocale(LocaleCode::en);
  Screen* travel = open(route::Travel{});
  ASSERT_EQ(travel->objectName(), QStringLiteral("travel_screen"));
  EXPECT_EQ(rowNames(travel),
            (QStringList{"hop_ibis_pp_sr", "hop_mekong_pp_sr", "hop_larryta_pp_sr", "hop_vet_pp_sr",
                         "hop_kimseng_pp_sr", "hop_k6_pp_sr", "hop_kr_pp_sr"}));
  typeQuantity(travel, "3");
  auto* ibis = named<QWidget>(travel, "hop_ibis_pp_sr");
  ASSERT_NE(ibis, nullptr);
  EXPECT_EQ(named<QLabel>(ibis, "passage_total")->text(), QStringLiteral("$48.00"));
  shoot("travel");

  setLocale(LocaleCode::en);
  QTest::mouseClick(named<QWidget>(travel, "hop_ibis_pp_sr"), Qt::LeftButton);
  settle();
  EXPECT_EQ(topName(), QStringLiteral("pay_screen"));
  ASSERT_TRUE(state().booking);
  EXPECT_EQ(state().booking->detail, "bus:ibis_pp_sr x3");
  EXPECT_EQ(state().booking->title, "Giant Ibis × 3");
  EXPECT_EQ(moneyUsd(state().booking->amountUsd), "$48.00");
  back();
  QTest::mouseClick(named<QWidget>(travel, "hop_k6_pp_sr"), Qt::LeftButton);
  settle();
  ASSERT_TRUE(state().booking);
  EXPECT_EQ(state().booking->detail, "air:k6_pp_sr x3");
  back();

  choose(travel, "travel_from", "siem_reap");
  choose(travel, "travel_to", "phnom_penh");
  const QStringList back = rowNames(travel);
  ASSERT_FALSE(back.isEmpty());
  for (const QString& name : back) EXPECT_TRUE(name.endsWith(QStringLiteral("_back"))) << name.toStdString();
  EXPECT_FALSE(named<QWidget>(travel, "travel_none")->isVisible());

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
  EXPECT_EQ(sites->currentData().toString(), QStringLiteral("calmette"));
  EXPECT_EQ(sites->count(), static_cast<int>(careSites().size()));
  shoot("care");
  setLocale(LocaleCode::en);

  choose(care, "care_site", "ref_kampot");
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
  EXPECT_EQ(send->text().toStdString(), "Send an ambulance · " + moneyUsd(bulkUsd(3, quote.cents / 100.0)));
  send->click();
  settle();
  EXPECT_EQ(topName(), QStringLiteral("pay_screen"));
  ASSERT_TRUE(state().booking);
  EXPECT_EQ(*state().booking, ambulanceBooking("en", kampot, quote, 3));
  EXPECT_TRUE(state().booking->title.starts_with("3 ambulances · "));
  EXPECT_EQ(state().booking->detail, "ambulance:ref_kampot x3");
  EXPECT_EQ(state().note, "Second floor, blue gate");
  back();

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
  state().notifyListeners(Change::listings | Change::market);
  Screen* trade = open(route::Trade{});
  ASSERT_EQ(trade->objectName(), QStringLiteral("trade_screen"));
  EXPECT_EQ(named<QComboBox>(trade, "trade_city")->currentData().toString(), QStringLiteral("siem_reap"));
  choose(trade, "trade_city", "phnom_penh");

  auto* pepper = named<QWidget>(trade, "shelf:kpt_pepper");
  ASSERT_NE(pepper, nullptr);
  QPushButton* toggle = named<QPushButton>(pepper, "tile_qty");
  EXPECT_EQ(toggle->text(), QStringLiteral("Quantity"));
  toggle->click();
  settle();
  EXPECT_EQ(toggle->text(), QStringLiteral("Hide quantity"));
  const TripQuote ship = *shipBetween("kampot", "phnom_penh");
  const QString run = QString::fromStdString(moneyUsd(ship.cents / 100.0));
  typeQuantity(pepper, "20");
  EXPECT_EQ(named<QLabel>(pepper, "tile_runs")->text(), QStringLiteral("1 run · %1 each").arg(run));
  typeQuantity(pepper, "21");
  EXPECT_EQ(named<QLabel>(pepper, "tile_runs")->text(), QStringLiteral("2 runs · %1 each").arg(run));
  typeQuantity(pepper, "45");
  EXPECT_EQ(named<QLabel>(pepper, "tile_runs")->text(), QStringLiteral("3 runs · %1 each").arg(run));
  named<QPushButton>(pepper, "tile_buy")->click();
  settle();
  EXPECT_EQ(topName(), QStringLiteral("pay_screen"));
  ASSERT_TRUE(state().booking);
  EXPECT_EQ(state().booking->detail, "shelf:kpt_pepper x45 ship:" + ship.proof.substr(0, 12));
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
  named<QLineEdit>(trade, "trade_search")->clear();
  settle();
  shoot("trade");
}

}  // namespace
}  // namespace vora
