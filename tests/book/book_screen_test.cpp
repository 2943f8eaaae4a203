// The booking screens on a loaded frame: which offers they list, the trip line with and without
// a road route from the real vora-service, the driver choice and its bargain, the rent and sale
// board, and the booking each order stores before the pay screen opens.
#include <QAbstractItemView>
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>

#include <gtest/gtest.h>

#include "app/identity/auth_api.h"
#include "app/market/booking_board.h"
#include "app/market/cart.h"
#include "app/market/service_pricing.h"
#include "app/ui/book/auto_trip.h"
#include "app/ui/book/book_screen.h"
#include "app/ui/book/dropoff.h"
#include "app/ui/book/offer_tile.h"
#include "app/ui/book/trade_board.h"
#include "app/ui/chat/fare_negotiate.h"
#include "app/ui/kit/chips.h"
#include "app/ui/kit/money.h"
#include "app/ui/kit/text_stack.h"
#include "app/ui/pay/pay_screen.h"
#include "app/ui/theme.h"
#include "tests/identity/run_task.h"
#include "tests/support/service_process.h"
#include "tests/ui/ui_support.h"

namespace vora {

// Lets gtest print a RoadRoute as distance and minutes when an assertion on two routes fails.
void PrintTo(const RoadRoute& r, std::ostream* os) {
  *os << r.distanceMeters << " m, " << r.minutes << " min";
}

namespace {

using testing::named;
using testing::screenshot;
using testing::settle;

// A loopback port nobody answers on: every route request fails.
QByteArray deadUrl() {
  // Listening on port 0 lets the system pick a free loopback port. Closing the probe leaves that
  // port unanswered, so every route request made to it fails.
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost);
  const quint16 port = probe.serverPort();
  probe.close();
  return QByteArray("http://127.0.0.1:") + QByteArray::number(port);
}

std::string textOf(const QObject* root, const char* name) {
  const auto* label = named<QLabel>(root, name);
  return label ? label->text().toStdString() : std::string();
}

// A line of the text stack `name` under `root`; empty when it does not show.
std::string lineOf(const QObject* root, const char* name, int line) {
  const auto* text = named<kit::TextStack>(root, name);
  // A missing stack yields an empty string. A line index past the stack's end makes at() throw.
  return text ? text->lines().at(static_cast<size_t>(line)).text.toStdString() : std::string();
}

// A line of an offer tile's text.
std::string lineOf(const QObject* tile, OfferTile::TextLine line) {
  // The tile is itself the text stack, so it is cast rather than searched for by name.
  const auto* stack = qobject_cast<const kit::TextStack*>(tile);
  return stack ? stack->lines().at(static_cast<size_t>(line)).text.toStdString() : std::string();
}

class BookScreenTest : public testing::PageTest {
 protected:
  void SetUp() override {
    // The plain tests keep url_ empty and get the dead address. BookRouteTest fills url_ before
    // calling this.
    if (url_.isEmpty()) url_ = deadUrl();
    // The address is set before PageTest::SetUp, so anything that set-up makes already sees it.
    qputenv("VORA_API_URL", url_);
    PageTest::SetUp();
  }
  void TearDown() override {
    // The frame is destroyed while the address is still set, and only then is the variable
    // removed.
    frame_.reset();
    qunsetenv("VORA_API_URL");
  }

  BookScreen* open(route::Booking booking) {
    // Uses EXPECT rather than ASSERT, so a failed open still returns, possibly a null screen.
    EXPECT_TRUE(frame_->context().open(booking));
    settle();
    auto* screen = qobject_cast<BookScreen*>(frame_->navigator().top());
    EXPECT_NE(screen, nullptr);
    return screen;
  }
  // Waits until the board has its route answers (or failures) back.
  static void routed(BookingBoard& board) {
    // Gives the route requests up to 20 seconds. settle() then lets the screen repaint with the
    // answers.
    EXPECT_TRUE(QTest::qWaitFor([&] { return board.routesPending() == 0; }, 20000));
    settle();
  }
  static std::vector<std::string> tileNames(const QWidget* root) {
    std::vector<std::string> names;
    for (const OfferTile* tile : root->findChildren<OfferTile*>())
      if (tile->isVisibleTo(root)) names.push_back(tile->objectName().toStdString());
    return names;
  }
  void english() {
    // toggleLocale flips the language, so each test calls this at most once to go from the Khmer
    // it starts in to English.
    state().toggleLocale();
    settle();
  }
  void order(QWidget* tile) {
    QTest::mouseClick(named<QAbstractButton>(tile, "offer_order"), Qt::LeftButton);
    settle();
  }

  QByteArray url_;
};

TEST_F(BookScreenTest, MotorcycleScreenLeadsToAllRides) {
  BookScreen* moto = open({BookKind::ride, "motorcycle"});
  // The depth is kept to show that "Other rides" replaces the screen instead of pushing a new one
  // on top.
  const int depth = frame_->navigator().depth();
  EXPECT_EQ(moto->titleBar()->findChild<QLabel*>(QStringLiteral("title_text"))->text(), QStringLiteral("ម៉ូតូ"));
  EXPECT_EQ(tileNames(moto), std::vector<std::string>{"ride_offer_motorcycle"});
  EXPECT_EQ(lineOf(named<QWidget>(moto, "ride_offer_motorcycle"), OfferTile::kNoteLine), "");
  // The radius line reads "10 km" in Khmer.
  EXPECT_EQ(lineOf(moto, "book_header", BookScreen::kRadiusLine), "10 គីឡូម៉ែត្រ");
  screenshot(frame_.get(), "motorcycle_km_wide");

  // "Other rides" puts the plain ride screen in its place.
  QTest::mouseClick(named<QAbstractButton>(moto, "other_rides"), Qt::LeftButton);
  settle();
  auto* rides = qobject_cast<BookScreen*>(frame_->navigator().top());
  ASSERT_NE(rides, nullptr);
  EXPECT_NE(rides, moto);
  // Same depth with a different top screen: the motorcycle screen was replaced.
  EXPECT_EQ(frame_->navigator().depth(), depth);
  EXPECT_EQ(rides->booking().vehicle, "");
  EXPECT_EQ(rides->findChild<QAbstractButton*>(QStringLiteral("other_rides")), nullptr);
  EXPECT_EQ(tileNames(rides), (std::vector<std::string>{"ride_offer_motorcycle", "ride_offer_tuktuk",
                                                        "ride_offer_bicycle", "ride_offer_remorque",
                                                        "ride_offer_car", "ride_offer_van6"}));
  // Notes are checked in English. The motorcycle has a note here, while on its own screen its note
  // line was empty.
  english();
  EXPECT_EQ(lineOf(named<QWidget>(rides, "ride_offer_motorcycle"), OfferTile::kNoteLine),
            "No trailer. The passenger sits behind the driver.");
  EXPECT_EQ(lineOf(named<QWidget>(rides, "ride_offer_car"), OfferTile::kNoteLine), "");
  frame_->resize(420, 900);
  settle();
  screenshot(frame_.get(), "rides_en_narrow");
}

// No service answers: the line is the road estimate, nothing claims traffic, and the tiles
// still price and prove their fares.
TEST_F(BookScreenTest, WithoutARouteTheTripLineIsTheRoadEstimate) {
  // Switched before opening, so the screen is built in English.
  english();
  BookScreen* screen = open({BookKind::send, ""});
  BookingBoard& board = screen->findChild<AutoTrip*>()->board();
  routed(board);
  EXPECT_FALSE(board.route());
  // Computes the quote the screen should show with no road route: `std::nullopt` in place of a
  // route.
  const TripQuote estimate = routeQuote(state(), state().cityId, "delivery", std::nullopt, "");
  EXPECT_FALSE(estimate.routed);
  EXPECT_EQ(lineOf(screen, "trip_lines", AutoTrip::kLengthLine), tripLengthText(estimate, "en"));
  EXPECT_EQ(lineOf(screen, "trip_lines", AutoTrip::kTrafficLine), "");

  QWidget* tile = named<QWidget>(screen, "offer_send");
  EXPECT_EQ(tileNames(screen), std::vector<std::string>{"offer_send"});
  EXPECT_EQ(lineOf(tile, OfferTile::kTitleLine), "Send now");
  EXPECT_EQ(lineOf(tile, OfferTile::kNoteLine), "No category bans except the law.");
  EXPECT_EQ(lineOf(tile, OfferTile::kModeLine), "With a driver · App price");
  EXPECT_EQ(lineOf(tile, OfferTile::kFixedModeLine), "With a driver");
  EXPECT_EQ(tile->findChild<QCheckBox*>(), nullptr);
  // The amount line is the estimate's cents turned to dollars, shown in USD and KHR.
  EXPECT_EQ(lineOf(tile, OfferTile::kAmountLine), kit::usdKhrText(static_cast<double>(estimate.cents) / 100).toStdString());
  // Only the first 12 characters of the proof are shown on the tile.
  EXPECT_EQ(textOf(tile, "fare_proof_send"), "Proof " + estimate.proof.substr(0, 12));
  screenshot(frame_.get(), "send_en_wide");
}

// The drop-off picker lists the cities in the language shown and keeps the choice. Its pop-up
// list is made when it first pops up, not with the screen.
TEST_F(BookScreenTest, DropoffListsTheCitiesInTheLanguageShown) {
  BookScreen* screen = open({BookKind::ride, ""});
  auto* combo = named<QComboBox>(screen, "dropoff");
  // No child widgets means the pop-up list has not been made yet.
  EXPECT_TRUE(combo->findChildren<QWidget*>().isEmpty());
  EXPECT_GE(combo->height(), combo->fontMetrics().height());
  combo->showPopup();
  settle();
  ASSERT_NE(combo->view(), nullptr);
  EXPECT_TRUE(combo->view()->isVisible());
  EXPECT_EQ(combo->view()->model()->rowCount(), 25);
  combo->hidePopup();
  ASSERT_EQ(combo->count(), 25);
  EXPECT_EQ(combo->currentText(), QStringLiteral("ភ្នំពេញ"));
  EXPECT_EQ(combo->accessibleName(), QStringLiteral("ទម្លាក់"));
  // Row 1 of the city list is Siem Reap, which the board stores as "siem_reap".
  combo->setCurrentIndex(1);
  settle();
  EXPECT_EQ(screen->findChild<AutoTrip*>()->board().dropoff(), "siem_reap");
  english();
  // After the language switch the list keeps 25 rows and the chosen row, and its texts are
  // re-translated.
  EXPECT_EQ(combo->count(), 25);
  EXPECT_EQ(combo->currentText(), QStringLiteral("Siem Reap"));
  EXPECT_EQ(combo->itemText(0), QStringLiteral("Phnom Penh"));
  EXPECT_EQ(combo->accessibleName(), QStringLiteral("Drop off"));
  EXPECT_EQ(screen->findChild<Dropoff*>()->caption(), QStringLiteral("Drop off"));
}

// The drop-off paints as a style-sheet drop-down of the same text and state does, chevron aside,
// and anew when its text or focus changes.
TEST_F(BookScreenTest, TheDropoffPaintsAsAStyleSheetDropDownDoes) {
  BookScreen* screen = open({BookKind::ride, ""});
  auto* combo = named<QComboBox>(screen, "dropoff");
  // Shares the parent and object name, so the same style-sheet rules apply to both drop-downs.
  QComboBox plain(combo->parentWidget());
  plain.setObjectName(QStringLiteral("dropoff"));
  for (int i = 0; i < combo->count(); ++i) plain.addItem(combo->itemText(i));
  plain.setFixedSize(combo->size());
  plain.show();
  // Converts both grabs to one format so their pixels can be compared directly.
  const auto grabbed = [](QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_ARGB32); };
  const struct {
    const char* name;
    std::function<void(QComboBox&)> set;
  } states[] = {
      {"as opened", [&](QComboBox& c) { c.setCurrentIndex(combo->currentIndex()); }},
      {"another city", [](QComboBox& c) { c.setCurrentIndex(3); }},
      {"focused", [](QComboBox& c) { c.setFocus(Qt::TabFocusReason); }},
  };
  QImage before = grabbed(*combo);
  for (const auto& state : states) {
    SCOPED_TRACE(state.name);
    state.set(*combo);
    settle();
    const QImage ours = grabbed(*combo);
    // Each state must paint differently from the state before it, unless the size changed. "as
    // opened" is skipped because it sets the index already shown.
    if (ours.size() == before.size() && state.name != std::string("as opened")) {
      EXPECT_NE(ours, before) << "painted from the picture of before";
    }
    state.set(plain);
    settle();
    // Left of the chevron's place.
    EXPECT_LE(testing::largestChannelDifference(ours, grabbed(plain), ours.width() - 36), 2);
    before = ours;
  }

  // Its caption, under it, paints as a faint label in the caption's font does there.
  auto* dropoff = screen->findChild<Dropoff*>();
  // The caption starts 4 pixels below the combo's last row.
  const int top = combo->geometry().bottom() + 1 + 4;
  const QRect room(0, top, dropoff->width(), dropoff->height() - top);
  ASSERT_GT(room.height(), 0);
  QLabel* label = theme::makeFaint(theme::textLabel(dropoff->parentWidget(), theme::kSmallPixels));
  label->setWordWrap(false);
  label->setText(dropoff->caption());
  label->setFixedSize(room.size());
  label->show();
  settle();
  // The label's own height must match the room, or the two pictures would be laid out differently.
  EXPECT_EQ(label->sizeHint().height(), room.height());
  EXPECT_LE(testing::largestChannelDifference(grabbed(*label), dropoff->grab(room).toImage()), 1);
}

// An agreed price belongs to one ride key: switching to self-drive shows the app price again,
// and each order carries what its tile showed.
TEST_F(BookScreenTest, SelfDriveIsAnotherRideKey) {
  english();
  BookScreen* screen = open({BookKind::rent, ""});
  auto* tile = named<OfferTile>(screen, "offer_rent:car");
  ASSERT_TRUE(tile->withDriver());
  const std::string driverKey = tile->rideKey();
  EXPECT_NE(driverKey.find("rent:car:driver:"), std::string::npos);
  // The driver proposes $30 against an app price of 1. The amount line below shows $30 as ៛123000,
  // which is 4100 riel per dollar, and the sale car's $12000 gives ៛49200000 at the same rate.
  state().proposeFare(driverKey, FareSide::driver, 1, 30);
  state().allowFare(driverKey);
  settle();
  EXPECT_EQ(lineOf(tile, OfferTile::kModeLine), "With a driver · Agreed price");
  EXPECT_EQ(lineOf(tile, OfferTile::kAmountLine), "$30.00 · ៛123000");
  order(tile);
  ASSERT_TRUE(state().booking);
  EXPECT_EQ(state().booking->amountUsd, 30.0);
  EXPECT_EQ(state().booking->detail, "rent · with-driver");
  EXPECT_EQ(frame_->navigator().top()->objectName(), QStringLiteral("pay_screen"));
  // Goes back to the book screen so the same tile can be switched and ordered again.
  frame_->navigator().pop();
  settle();

  auto* driver = named<QCheckBox>(tile, "driver_switch");
  EXPECT_EQ(driver->text(), QStringLiteral("With a driver"));
  // Turning the driver off changes the ride key. The price agreed under the driver key then no
  // longer applies, and the tile shows the app price again.
  driver->click();
  settle();
  EXPECT_FALSE(tile->withDriver());
  EXPECT_NE(tile->rideKey(), driverKey);
  EXPECT_NE(tile->rideKey().find("rent:car:self:"), std::string::npos);
  EXPECT_EQ(driver->text(), QStringLiteral("Self-drive"));
  EXPECT_EQ(lineOf(tile, OfferTile::kModeLine), "Self-drive · App price");
  // Asks the board for the self-drive quote (`false`: no driver) to get the amount the tile should
  // show.
  const std::optional<TripQuote> self = screen->findChild<TradeBoard*>()->board().quote(tile->offer(), false);
  ASSERT_TRUE(self);
  EXPECT_EQ(self->kind, "rent-self");
  const double selfUsd = static_cast<double>(self->cents) / 100;
  EXPECT_EQ(lineOf(tile, OfferTile::kAmountLine), kit::usdKhrText(selfUsd).toStdString());
  order(tile);
  EXPECT_EQ(state().booking->amountUsd, selfUsd);
  EXPECT_EQ(state().booking->detail, "rent · self-drive");
}

TEST_F(BookScreenTest, RentalLengthsAndSaleMode) {
  english();
  BookScreen* screen = open({BookKind::rent, ""});
  screenshot(frame_.get(), "rent_en_wide");
  TradeBoard* trade = screen->findChild<TradeBoard*>();
  std::vector<std::string> lengths;
  // Each chip is named after its length in hours from kRentalHours.
  for (int64_t h : kRentalHours)
    lengths.push_back(named<Chip>(screen, ("rent_hours_" + std::to_string(h)).c_str())->text().toStdString());
  EXPECT_EQ(lengths, (std::vector<std::string>{"1 h", "4 h", "1 day", "3 day", "1 week"}));
  // A new rent screen starts at 24 hours.
  EXPECT_TRUE(named<Chip>(screen, "rent_hours_24")->selected());
  EXPECT_EQ(textOf(screen, "trade_heading"), "Regular vehicles");

  QTest::mouseClick(named<Chip>(screen, "rent_hours_72"), Qt::LeftButton);
  settle();
  EXPECT_TRUE(named<Chip>(screen, "rent_hours_72")->selected());
  EXPECT_FALSE(named<Chip>(screen, "rent_hours_24")->selected());
  order(named<QWidget>(screen, "offer_rent:tuktuk"));
  ASSERT_TRUE(state().booking);
  // The chosen chip, not the default, goes into the booking.
  EXPECT_EQ(state().booking->hours, 72);
  frame_->navigator().pop();
  settle();

  // Sale: no drop-off, no lengths, prices without quotes.
  QTest::mouseClick(named<Chip>(screen, "for_sale"), Qt::LeftButton);
  settle();
  EXPECT_TRUE(named<Chip>(screen, "for_sale")->selected());
  EXPECT_FALSE(named<QComboBox>(screen, "dropoff")->isVisible());
  EXPECT_FALSE(named<Chip>(screen, "rent_hours_24")->isVisible());
  EXPECT_EQ(textOf(screen, "trade_heading"), "For sale");
  EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("offer_rent:car")), nullptr);
  QWidget* car = named<QWidget>(screen, "offer_sale:car");
  EXPECT_EQ(lineOf(car, OfferTile::kAmountLine), "$12000.00 · ៛49200000");
  EXPECT_EQ(lineOf(car, OfferTile::kLengthLine), "");
  EXPECT_FALSE(named<QLabel>(car, "fare_proof_sale:car")->isVisible());
  order(car);
  // The whole booking is compared. A sale carries no trip length, minutes or proof.
  Booking sale;
  sale.kind = BookKind::rent;
  sale.title = "Car";
  sale.amountUsd = 12000;
  sale.detail = "sale · with-driver";
  sale.vehicleId = "car";
  EXPECT_EQ(state().booking, sale);
  EXPECT_FALSE(trade->board().route());
}

// What each order stores: the offer, the amount shown and the trip shown with its proof.
TEST_F(BookScreenTest, EveryOrderStoresItsBookingAndOpensPay) {
  // Two copies of one self-drive tuk-tuk listing: v_1 at the default position and v_2 moved to
  // Siem Reap.
  ListedVehicle near;
  near.id = "v_1";
  near.kind = "Tuk-Tuk";
  near.withDriver = false;
  ListedVehicle far = near;
  far.id = "v_2";
  far.latitude = city("siem_reap").latitude;
  far.longitude = city("siem_reap").longitude;
  state().vehicles = {near, far};
  // Tells the screens the listings changed, as a real update would.
  state().notifyListeners(Change::listings);
  english();

  struct Row {
    const char* name;
    route::Booking route;
    bool sale;
    const char* tile;
    BookKind kind;
    const char* title;
    const char* detail;
    const char* vehicle;
    // Rows with no proof name are sale rows, which are not quoted.
    const char* proof;  // nullptr: not quoted
  } rows[] = {
      {"send", {BookKind::send, ""}, false, "offer_send", BookKind::send, "Send anything", "open-delivery", "",
       "fare_proof_send"},
      {"ride", {BookKind::ride, ""}, false, "ride_offer_van6", BookKind::ride, "6-person car", "with-driver", "van6",
       "fare_proof_ride:van6"},
      {"motorcycle", {BookKind::ride, "motorcycle"}, false, "ride_offer_motorcycle", BookKind::ride, "Motorcycle",
       "with-driver", "motorcycle", "fare_proof_ride:motorcycle"},
      {"rent", {BookKind::rent, ""}, false, "offer_rent:bicycle", BookKind::rent, "Bicycle", "rent · with-driver",
       "bicycle", "fare_proof_rent:bicycle"},
      {"own vehicle for rent", {BookKind::rent, ""}, false, "offer_rent:listed:v_1", BookKind::rent, "Tuk-Tuk",
       "rent · self-drive", "tuk-tuk", "fare_proof_rent:listed:v_1"},
      {"own vehicle for sale", {BookKind::rent, ""}, true, "offer_sale:listed:v_1", BookKind::rent, "Tuk-Tuk",
       "sale · self-drive", "tuk-tuk", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row starts from an empty cart.
    state().clearCart();
    BookScreen* screen = open(row.route);
    if (row.sale) QTest::mouseClick(named<Chip>(screen, "for_sale"), Qt::LeftButton);
    settle();
    // On rent screens, v_2 sits in Siem Reap and must not get a tile, in either mode.
    if (row.route.kind == BookKind::rent) {
      // Only the own vehicle within the market radius is offered.
      EXPECT_TRUE(named<QLabel>(screen, "my_vehicles")->isVisible());
      EXPECT_EQ(screen->findChild<QWidget*>(QString::fromLatin1(row.sale ? "offer_sale:listed:v_2"
                                                                            : "offer_rent:listed:v_2")),
                nullptr);
    }
    QWidget* tile = named<QWidget>(screen, row.tile);
    ASSERT_NE(tile, nullptr);
    // The tile's texts are read before ordering, so the booking can be checked against what was
    // shown.
    const std::string shownAmount = lineOf(tile, OfferTile::kAmountLine);
    const std::string shownLength = lineOf(tile, OfferTile::kLengthLine);
    const std::string shownProof = row.proof ? textOf(tile, row.proof) : std::string();
    order(tile);
    EXPECT_EQ(frame_->navigator().top()->objectName(), QStringLiteral("pay_screen"));
    ASSERT_TRUE(state().booking);
    const Booking& b = *state().booking;
    EXPECT_EQ(b.kind, row.kind);
    EXPECT_EQ(b.title, row.title);
    EXPECT_EQ(b.detail, row.detail);
    EXPECT_EQ(b.vehicleId, row.vehicle);
    EXPECT_EQ(kit::usdKhrText(b.amountUsd).toStdString(), shownAmount);
    // For quoted rows, the booking's meters and minutes must rebuild the shown length line. Rent
    // rows keep the default 24 hours, and other kinds have 0.
    if (row.proof) {
      TripQuote trip;
      trip.meters = b.meters;
      trip.minutes = b.minutes;
      EXPECT_EQ(tripLengthText(trip, "en"), shownLength);
      EXPECT_EQ("Proof " + b.proof.substr(0, 12), shownProof);
      EXPECT_EQ(b.hours, row.kind == BookKind::rent ? 24 : 0);
    } else {
      // Unquoted rows store no trip or proof.
      EXPECT_EQ(b.meters, 0);
      EXPECT_EQ(b.proof, "");
      EXPECT_EQ(b.card, "zwhv-sq-2");
    }
    // Returns to the first screen so the next row opens from the same place.
    frame_->navigator().popToFirst();
    settle();
  }
}

// The road routes of the real service.
class BookRouteTest : public BookScreenTest {
 protected:
  // One service process serves the whole suite, started once and deleted after the last test.
  static void SetUpTestSuite() {
    service_ = new test::ServiceProcess;
    ASSERT_TRUE(service_->start()) << service_->error();
  }
  static void TearDownTestSuite() {
    delete service_;
    service_ = nullptr;
  }
  void SetUp() override {
    // Fills url_ before the base SetUp, so the app points at the running service instead of the
    // dead port.
    url_ = QByteArray::fromStdString(service_->baseUrl());
    BookScreenTest::SetUp();
  }
  // Blocks on the roadTo coroutine, giving the route the service returns for the drop-off city.
  std::optional<RoadRoute> roadFor(const std::string& cityId) { return QCoro::waitFor(roadTo(state(), cityId)); }

  static test::ServiceProcess* service_;
};

test::ServiceProcess* BookRouteTest::service_ = nullptr;

TEST_F(BookRouteTest, ARoutedTripFollowsTheRoad) {
  const std::optional<RoadRoute> road = roadFor("siem_reap");
  ASSERT_TRUE(road);
  BookScreen* screen = open({BookKind::ride, "motorcycle"});
  BookingBoard& board = screen->findChild<AutoTrip*>()->board();
  routed(board);
  named<QComboBox>(screen, "dropoff")->setCurrentIndex(1);
  // Choosing a new drop-off drops the old route before the new answer arrives.
  EXPECT_FALSE(board.route());  // cleared at once
  // An ask typed while the route is on its way stays in the field, which keeps the focus.
  auto* fare = named<FareNegotiate>(named<OfferTile>(screen, "ride_offer_motorcycle"), "fare_negotiate");
  QLineEdit* field = fare->field();
  field->setFocus();
  // Types while the route request is still in flight.
  QTest::keyClicks(field, "3.5");
  routed(board);
  EXPECT_EQ(board.route(), road);
  // The field is found again under the tile, so the check holds even if the route's arrival
  // rebuilt it.
  field = named<QLineEdit>(named<OfferTile>(screen, "ride_offer_motorcycle"), "fare_field");
  EXPECT_EQ(field->text(), "3.5");
  EXPECT_EQ(QApplication::focusWidget(), field);
  const TripQuote quote = routeQuote(state(), "siem_reap", "ride", road, "motorcycle");
  ASSERT_TRUE(quote.routed);
  // The screen is in Khmer here, and the traffic line now states that the distance is by road with
  // today's traffic.
  EXPECT_EQ(lineOf(screen, "trip_lines", AutoTrip::kLengthLine), tripLengthText(quote, "km"));
  EXPECT_EQ(lineOf(screen, "trip_lines", AutoTrip::kTrafficLine), "ចម្ងាយតាមផ្លូវ និងចរាចរណ៍ថ្ងៃនេះ។");
  auto* tile = named<OfferTile>(screen, "ride_offer_motorcycle");
  EXPECT_EQ(lineOf(tile, OfferTile::kLengthLine), tripLengthText(quote, "km"));
  // The ride key includes the routed quote, so bids made on an estimate and bids made on a road
  // route are kept apart.
  EXPECT_EQ(tile->rideKey(), rideKey("ride:motorcycle", true, quote));
  // Proposing records one bid, under the routed trip's key.
  QTest::keyClick(field, Qt::Key_Return);
  const std::optional<FareAsk> ask = state().askFor(tile->rideKey());
  ASSERT_TRUE(ask);
  ASSERT_EQ(ask->bids.size(), 1u);
  EXPECT_EQ(ask->bids[0].usd, 3.5);
  EXPECT_TRUE(field->text().isEmpty());
  frame_->resize(420, 900);
  settle();
  screenshot(frame_.get(), "motorcycle_km_narrow_routed");
}

// Each drop-off asks again; an answer for the one before is dropped however late it comes.
TEST_F(BookRouteTest, ARouteForAnEarlierDropoffIsNotShown) {
  // Both routes are fetched first and must differ, so a late Kampot answer could be told apart.
  const std::optional<RoadRoute> kampot = roadFor("kampot");
  const std::optional<RoadRoute> siemReap = roadFor("siem_reap");
  ASSERT_TRUE(kampot && siemReap);
  ASSERT_NE(kampot, siemReap);
  state().cityId = "kampot";
  // Repeated three times, since the order in which the two answers arrive may vary from run to
  // run.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    BookingBoard board(state(), BookingBoard::Kind::rides);
    std::vector<std::pair<std::string, std::optional<RoadRoute>>> seen;
    // Records the drop-off and route the board holds at each change signal.
    QObject::connect(&board, &BookingBoard::changed, [&] { seen.emplace_back(board.dropoff(), board.route()); });
    board.appear();
    // A second appear while the first request is pending does not ask again, so only one request
    // is counted.
    board.appear();  // asked once
    EXPECT_EQ(board.routesPending(), 1);
    // The new drop-off sends a second request while the Kampot one is still pending, giving 2.
    board.setDropoff("siem_reap");
    EXPECT_EQ(board.routesPending(), 2);
    routed(board);
    EXPECT_EQ(board.route(), siemReap);
    // Every change seen has Siem Reap as its drop-off, and any route seen is Siem Reap's. The
    // Kampot answer never shows, early or late.
    for (const auto& [dropoff, route] : seen) {
      EXPECT_EQ(dropoff, "siem_reap");
      if (route) {
        EXPECT_EQ(route, siemReap);
      }
    }
  }
}

// The superapp's main job: a tuk-tuk ride offered at the app's price, bargained down with the
// driver, ordered, paid by KHQR and recorded in the service's ledger under the screen's order.
TEST_F(BookRouteTest, ARideIsBargainedOrderedPaidAndRecorded) {
  // The process id makes the e-mail unique, so repeated runs against one store do not collide.
  const std::string email = "rider" + std::to_string(::getpid()) + "@example.com";
  const Json signedUp = testing::run(
      AuthApi::post("/v1/auth/email/register", Json{{"email", email}, {"password", "correct horse"}, {"name", "Dara"}}));
  state().session = Session{signedUp["user"]["id"].get<std::string>(), "email", "Dara", email,
                            signedUp["token"].get<std::string>()};
  english();
  BookScreen* screen = open({BookKind::ride, ""});
  BookingBoard& board = screen->findChild<AutoTrip*>()->board();
  routed(board);
  named<QComboBox>(screen, "dropoff")->setCurrentIndex(1);  // Siem Reap, by road
  routed(board);
  ASSERT_TRUE(board.route());
  auto* tile = named<OfferTile>(screen, "ride_offer_tuktuk");
  ASSERT_NE(tile, nullptr);
  // substr(1) drops the "$", and stod stops at the first character that is not part of a number,
  // so the riel part is ignored.
  const double appUsd = std::stod(lineOf(tile, OfferTile::kAmountLine).substr(1));
  // Ninety per cent of the app price, rounded to cents. For example, 5.25 gives 4.725, then 472.5
  // cents rounds to 473, so 4.73.
  const double agreedUsd = std::round((appUsd * 0.9) * 100) / 100;

  // The driver's counter-offer arrives in the ride's chat; the rider allows it on the tile.
  state().proposeFare(tile->rideKey(), FareSide::driver, appUsd, agreedUsd);
  settle();
  QTest::mouseClick(named<QAbstractButton>(tile, "fare_allow"), Qt::LeftButton);
  settle();
  // Once allowed, the payable amount for this ride key is the agreed fare instead of the app
  // price.
  ASSERT_DOUBLE_EQ(state().payable(tile->rideKey(), appUsd), agreedUsd);
  EXPECT_EQ(lineOf(tile, OfferTile::kAmountLine), kit::usdKhrText(agreedUsd).toStdString());
  order(tile);

  auto* pay = qobject_cast<PayScreen*>(frame_->navigator().top());
  ASSERT_NE(pay, nullptr);
  // The pay flow fetches its code asynchronously, so the test waits up to 10 seconds for it to be
  // ready.
  ASSERT_TRUE(QTest::qWaitFor([&] { return pay->flow().phase() == PayFlow::Phase::ready; }, 10000));
  settle();
  EXPECT_EQ(textOf(pay, "pay_agreed_price"), ("Agreed price  " + kit::usdText(agreedUsd)).toStdString());
  EXPECT_EQ(textOf(pay, "pay_app_price"), ("App price  " + kit::usdText(appUsd)).toStdString());
  // The code asks for the total: the agreed fare and the service fee.
  const std::string code = pay->flow().payload()->text;
  std::string amount;
  // Walks the code's fields: a two-digit tag, a two-digit length, then that many characters. For
  // example, "5404" followed by "4.73" is field 54 with value 4.73. The walk stops at field 54 or
  // at the end of the text.
  for (size_t i = 0; i + 4 <= code.size() && amount.empty(); i += 4 + std::stoul(code.substr(i + 2, 2)))
    if (code.compare(i, 2, "54") == 0) amount = code.substr(i + 4, std::stoul(code.substr(i + 2, 2)));
  // The code's amount is the cart total with two decimals, which is the agreed fare plus the fee
  // checked next.
  EXPECT_EQ(amount, QString::number(state().totalUsd(), 'f', 2).toStdString());
  EXPECT_NEAR(state().totalUsd(), agreedUsd + state().feeUsd(), 1e-9);
  screenshot(pay, "pay_ride_agreed_en_wide");

  // The order id is read before paying. It is the key the ledger proof is fetched by.
  const std::string orderId = pay->flow().orderId();
  QTest::mouseClick(named<QAbstractButton>(pay, "pay_paid"), Qt::LeftButton);
  settle();
  // Marking the order as paid first asks about a tip. Continuing leads on to the receipt.
  ASSERT_NE(pay->tipQuestion(), nullptr);
  QTest::mouseClick(named<QAbstractButton>(pay->tipQuestion(), "tip_continue"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return pay->receipt() != nullptr; }, 10000));
  // The ledger line comes back as JSON text inside the proof, so it is parsed again.
  const Json proof = testing::run(AuthApi::get("/v1/ledger/proof?id=" + orderId, state().token()));
  const Json line = Json::parse(proof["line"].get<std::string>());
  EXPECT_EQ(line["kind"], "ride");
  // The ledger records the agreed fare in whole cents, without the fee.
  EXPECT_EQ(line["cents"], std::llround(agreedUsd * 100));
  EXPECT_EQ(line["memo"], "with-driver");
  QTest::mouseClick(named<QAbstractButton>(pay->receipt(), "receipt_close"), Qt::LeftButton);
  settle();
  // Closing the receipt leaves only the first screen and clears the booking.
  EXPECT_EQ(frame_->navigator().depth(), 1);
  EXPECT_FALSE(state().booking);
}

}  // namespace
}  // namespace vora
