// The two-person map: the painter's picture, and the screen against the real service's road
// routes.
#include <QClipboard>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>

#include <QCoroTask>

#include <gtest/gtest.h>

#include "app/map/gap.h"
#include "app/market/market_config.h"
#include "app/market/service_pricing.h"
#include "app/ui/map/gap_painter.h"
#include "app/ui/map/map_screen.h"
#include "app/ui/theme.h"
#include "tests/support/service_process.h"
#include "tests/ui/ui_support.h"

namespace vora {
namespace {

using testing::named;
using testing::settle;

// Tests the map that shows the distance between two people. GapPainter is checked pixel by pixel
// against the same mapFrame and project it is drawn with, and for which input changes make it ask
// to repaint. MapScreen is opened inside a service-backed frame fixture; the tests first fetch the
// expected walk and drive routes themselves with roadRoute and gapWithRoutes, then wait on the
// screen's measured signal for that routed gap to replace the straight-line estimate. One test
// runs its own service process and counts the route calls in its log, to show that a route made
// stale by a new city choice is dropped. centre gives a city's centre from the market table as a
// TripFix.
TripFix centre(std::string_view id) { return {city(id).latitude, city(id).longitude}; }

// The expected colours are read at projected map positions, using the same frame built from both
// pins, so each check names a place rather than a fixed pixel. Only the water corner, the land
// edge and the scale bar use raw pixel positions.
TEST(GapPainterTest, PaintsSeaLandLakeAndBothPins) {
  testing::uiApp();
  const TripFix pp = centre("phnom_penh");
  const TripFix sr = centre("siem_reap");
  // A transparent fill means any pixel the painter leaves untouched matches none of the theme
  // colours.
  QImage image(720, 320, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    // The painter lives in its own scope so the QPainter is destroyed, and painting ends, before
    // the image is read.
    QPainter p(&image);
    GapPainter(pp, sr, QStringLiteral("Dara"), QStringLiteral("Siem Reap")).paint(p, image.size());
  }
  const MapFrame frame = mapFrame(pp.latitude, pp.longitude, sr.latitude, sr.longitude);
  // static_cast truncates the projected coordinates, so a point at x 100.9 is read from column
  // 100.
  const auto pixel = [&](double lat, double lng) {
    const MapPoint at = project(frame, lat, lng, image.width(), image.height());
    return image.pixel(static_cast<int>(at.x), static_cast<int>(at.y));
  };
  EXPECT_EQ(image.pixel(3, 3), theme::kMapWater);
  EXPECT_EQ(image.pixel(12, 100), theme::kMapLand);
  EXPECT_EQ(pixel(12.9, 103.8), theme::kMapLake);  // inside the great lake, away from the legs
  // The pin at each centre is checked by colour: kPrimary for the first person and kInk for the
  // second.
  EXPECT_EQ(pixel(pp.latitude, pp.longitude), theme::kPrimary);
  EXPECT_EQ(pixel(sr.latitude, sr.longitude), theme::kInk);
  // The scale bar along the bottom left.
  EXPECT_EQ(image.pixel(100, 320 - 22), theme::kInk);
}

// The baseline is compared with painters that each change one input. A true result shows that
// input takes part in shouldRepaint. The Khmer label shows that non-ASCII text is compared too.
TEST(GapPainterTest, RepaintsOnlyWhenAnInputChanges) {
  const TripFix a{11.5, 104.9};
  const TripFix b{13.3, 103.8};
  const GapPainter old(a, b, QStringLiteral("You"), QStringLiteral("Siem Reap"));
  const struct {
    const char* name;
    GapPainter now;
    bool repaint;
  } cases[] = {
      {"same", GapPainter(a, b, QStringLiteral("You"), QStringLiteral("Siem Reap")), false},
      {"first latitude", GapPainter({11.6, 104.9}, b, QStringLiteral("You"), QStringLiteral("Siem Reap")), true},
      {"first longitude", GapPainter({11.5, 105.0}, b, QStringLiteral("You"), QStringLiteral("Siem Reap")), true},
      {"second latitude", GapPainter(a, {13.4, 103.8}, QStringLiteral("You"), QStringLiteral("Siem Reap")), true},
      {"second longitude", GapPainter(a, {13.3, 103.9}, QStringLiteral("You"), QStringLiteral("Siem Reap")), true},
      {"first label", GapPainter(a, b, QStringLiteral("Dara"), QStringLiteral("Siem Reap")), true},
      {"second label", GapPainter(a, b, QStringLiteral("You"), QStringLiteral("សៀមរាប")), true},
  };
  for (const auto& c : cases) {
    // SCOPED_TRACE puts the case name into any failure, because every case goes through the same
    // EXPECT.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.now.shouldRepaint(old), c.repaint);
  }
}

// The frame is 1280 by 800, which is the size behind the screenshots whose names end in _1280.
class MapScreenTest : public testing::ServiceFrameTest {
 protected:
  QSize frameSize() const override { return {1280, 800}; }

  void setLocale(LocaleCode code) {
    // toggleLocale takes no target, so it is called only when the current language differs.
    // Calling setLocale with the language already in use changes nothing. settle then lets pending
    // UI work run.
    if (state().lang() != code) state().toggleLocale();
    settle();
  }
  // Opens the map the way the super rail's door does.
  MapScreen* open() {
    // The screen is reached through the context's route and the navigator's top rather than built
    // by hand. qobject_cast returns null when the top screen is not a MapScreen, and every caller
    // asserts against that.
    EXPECT_TRUE(frame_->context().open(route::Map{}));
    return qobject_cast<MapScreen*>(frame_->navigator().top());
  }
  static QString value(QWidget* screen, const char* key) {
    auto* label = named<QLabel>(screen, key);
    // A missing label gives an empty string, so a renamed row fails as a text mismatch instead of
    // a crash.
    return label ? label->text() : QString();
  }
  static void choose(QWidget* screen, const char* menu, const char* cityId) {
    auto* box = named<QComboBox>(screen, menu);
    // ASSERT_NE in a void helper returns only from choose. The test goes on afterwards.
    ASSERT_NE(box, nullptr);
    // Items are picked by their data, which is the city id. findData gives -1 for an unknown id,
    // and setCurrentIndex(-1) clears the selection.
    box->setCurrentIndex(box->findData(QString::fromLatin1(cityId)));
  }
  // Rows as the screen should show `gap`.
  static void expectRows(QWidget* screen, const Gap& gap, std::string_view lang) {
    // Each row is compared with the formatter output for the same gap, so no distance text is
    // hard-coded. Only the walk and drive lines depend on the language.
    EXPECT_EQ(value(screen, "map_crow_value").toStdString(), gapDistance(gap.crow.meters));
    EXPECT_EQ(value(screen, "map_walk_value").toStdString(), gapLegLine(lang, gap.walk));
    EXPECT_EQ(value(screen, "map_drive_value").toStdString(), gapLegLine(lang, gap.drive));
  }
  // The gap the service's routes give between two city centres.
  static Gap routed(std::string_view from, std::string_view to) {
    const TripFix a = centre(from);
    const TripFix b = centre(to);
    // Walk is asked first and drive second, both with an empty token, and QCoro::waitFor blocks on
    // each. This order makes the two route calls the later test waits for.
    const auto walk = QCoro::waitFor(roadRoute(a, b, "", "WALK"));
    const auto drive = QCoro::waitFor(roadRoute(a, b, ""));
    // A missing route only records a failure, and gapWithRoutes still runs on whatever came back.
    EXPECT_TRUE(walk && drive) << "the service gave no route";
    return gapWithRoutes(gapBetween(a.latitude, a.longitude, b.latitude, b.longitude), drive, walk);
  }
  // The road routes `service` has answered.
  static size_t routeRequests(test::ServiceProcess& service) {
    size_t n = 0;
    // Each service log line that holds the route path counts as one route call.
    for (const std::string& line : service.lines())
      if (line.find(R"("path":"/v1/route")") != std::string::npos) ++n;
    return n;
  }

};

TEST_F(MapScreenTest, ShowsTheEstimateThenTheServicesRoutes) {
  setLocale(LocaleCode::en);
  const Gap live = routed("phnom_penh", "siem_reap");
  const TripFix pp = centre("phnom_penh");
  const TripFix sr = centre("siem_reap");
  const Gap estimate = gapBetween(pp.latitude, pp.longitude, sr.latitude, sr.longitude);
  // The live drive must differ from the estimate, or the test could not tell the two states apart.
  ASSERT_NE(live.drive, estimate.drive);

  MapScreen* screen = open();
  ASSERT_NE(screen, nullptr);
  // The spy is attached before any event loop runs, so a measured signal emitted later is not
  // missed.
  QSignalSpy measured(screen, &MapScreen::measured);
  EXPECT_EQ(screen->firstCity(), "phnom_penh");
  EXPECT_EQ(screen->secondCity(), "siem_reap");
  // Before any answer: the estimate, and a note that says so.
  expectRows(screen, estimate, "en");
  EXPECT_EQ(value(screen, "map_note"), QStringLiteral("The walk and the drive are estimates. The straight line is exact."));

  // The live routes have up to 15 seconds to arrive.
  ASSERT_TRUE(measured.wait(15000));
  EXPECT_EQ(screen->gap(), live);
  EXPECT_TRUE(screen->gap().walk.routed && screen->gap().drive.routed);
  expectRows(screen, live, "en");
  EXPECT_EQ(value(screen, "map_note"), QStringLiteral("The walk and the drive are a live route."));
  settle();
  testing::screenshot(frame_.get(), "map_en_1280");
  // The same screen is captured again at a narrow width.
  frame_->resize(720, 900);
  settle();
  testing::screenshot(frame_.get(), "map_en_720");

  // The copied text is the gap shown, five lines.
  QGuiApplication::clipboard()->clear();
  named<QPushButton>(screen, "map_share")->click();
  const QStringList lines = QGuiApplication::clipboard()->text().split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 5);
  EXPECT_EQ(lines[0], QStringLiteral("Vora map"));
  EXPECT_EQ(lines[1], QStringLiteral("You · Phnom Penh → Siem Reap"));
  // Each copied row reuses the text shown in its label.
  EXPECT_EQ(lines[2], QStringLiteral("As the crow flies: ") + value(screen, "map_crow_value"));
  EXPECT_EQ(lines[3], QStringLiteral("Walking: ") + value(screen, "map_walk_value"));
  EXPECT_EQ(lines[4], QStringLiteral("Driving: ") + value(screen, "map_drive_value"));
  auto* toast = frame_->window()->findChild<QLabel*>(QStringLiteral("toast"));
  ASSERT_NE(toast, nullptr);
  EXPECT_EQ(toast->text(), QStringLiteral("Number copied"));
}

TEST_F(MapScreenTest, ACityChosenWhileARouteIsPendingNeverShowsTheOldRoute) {
  // A service of its own, so every route it answers is this test's.
  test::ServiceProcess own;
  ASSERT_TRUE(own.start()) << own.error();
  // The scope guard points the URL back at the fixture's shared service on every exit, including
  // an ASSERT failure.
  qputenv("VORA_API_URL", QByteArray::fromStdString(own.baseUrl()));
  const auto restore = qScopeGuard([] { qputenv("VORA_API_URL", QByteArray::fromStdString(service_->baseUrl())); });
  setLocale(LocaleCode::en);
  // These are the test's own walk and drive calls to its own service. The loop polls for up to 5
  // seconds until both are logged, so later counts start from 2.
  const Gap toKampot = routed("phnom_penh", "kampot");
  for (int i = 0; i < 500 && routeRequests(own) < 2; ++i) QTest::qWait(10);
  ASSERT_EQ(routeRequests(own), 2u);

  MapScreen* screen = open();
  ASSERT_NE(screen, nullptr);
  std::vector<Gap> shown;
  // screen is the connection's context, and every measured emission appends the gap shown at that
  // moment.
  QObject::connect(screen, &MapScreen::measured, screen, [&] { shown.push_back(screen->gap()); });
  // The first frame starts the route to Siem Reap; the other city is chosen before it answers.
  QCoreApplication::processEvents();
  ASSERT_EQ(screen->secondCity(), "siem_reap");
  choose(screen, "map_city_them", "kampot");
  EXPECT_EQ(screen->secondCity(), "kampot");
  const TripFix pp = centre("phnom_penh");
  const TripFix kampot = centre("kampot");
  // Right after the switch, the rows already show the straight-line estimate to Kampot.
  expectRows(screen, gapBetween(pp.latitude, pp.longitude, kampot.latitude, kampot.longitude), "en");

  // The loop polls for up to 15 seconds for the first measured emission.
  for (int i = 0; i < 1500 && shown.empty(); ++i) QTest::qWait(10);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], toKampot);
  // The Siem Reap answer that was under way is dropped: its drive is never even asked.
  for (int i = 0; i < 500 && routeRequests(own) < 5; ++i) QTest::qWait(10);
  settle();
  // The count stays at 5 and shown keeps one entry, so the stale answer produced no emission.
  EXPECT_EQ(routeRequests(own), 5u);
  EXPECT_EQ(shown.size(), 1u);
  expectRows(screen, toKampot, "en");
}

TEST_F(MapScreenTest, SiemReapLooksToPhnomPenhAndOnePlaceIsZero) {
  setLocale(LocaleCode::km);
  // The city is set directly and the market change is announced, so the screen opened next starts
  // from Siem Reap.
  state().cityId = "siem_reap";
  state().notifyListeners(Change::market);
  MapScreen* screen = open();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->firstCity(), "siem_reap");
  EXPECT_EQ(screen->secondCity(), "phnom_penh");
  auto* box = named<QComboBox>(screen, "map_city_them");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->currentText().toStdString(), city("phnom_penh").nameKm);
  // The menu lists every configured city, in table order, under its Khmer name.
  EXPECT_EQ(box->count(), static_cast<int>(marketConfig().cities.size()));
  EXPECT_EQ(box->itemText(0).toStdString(), marketConfig().cities[0].nameKm);
  // Without a fix the first person stands at the centre of their own city, not at the default
  // position in Phnom Penh.
  const TripFix sr = centre("siem_reap");
  const TripFix pp = centre("phnom_penh");
  expectRows(screen, gapBetween(sr.latitude, sr.longitude, pp.latitude, pp.longitude), "km");
  QSignalSpy measured(screen, &MapScreen::measured);
  // The routes are awaited before the screenshots, so these show the routed state.
  ASSERT_TRUE(measured.wait(15000));
  settle();
  testing::screenshot(frame_.get(), "map_km_1280");
  frame_->resize(720, 900);
  settle();
  testing::screenshot(frame_.get(), "map_km_720");

  // A fix of one's own is where the first person stands.
  state().fix = TripFix{13.40, 103.90};
  choose(screen, "map_city_them", "kampot");
  const TripFix kampot = centre("kampot");
  expectRows(screen, gapBetween(13.40, 103.90, kampot.latitude, kampot.longitude), "km");

  // Both in the same city with no fix: nothing between them.
  state().fix.reset();
  choose(screen, "map_city_them", "siem_reap");
  EXPECT_EQ(screen->gap(), Gap{});
  EXPECT_EQ(value(screen, "map_crow_value"), QStringLiteral("0 m"));
  EXPECT_EQ(value(screen, "map_walk_value"), QStringLiteral("0 m · 0 នាទី"));
  EXPECT_EQ(value(screen, "map_drive_value"), QStringLiteral("0 m · 0 នាទី"));
  EXPECT_EQ(value(screen, "map_note"), QStringLiteral("ការដើរ និងការបើកជាការប៉ាន់។ ចម្ងាយត្រង់គឺចម្ងាយពិត។"));
}

}  // namespace
}  // namespace vora
