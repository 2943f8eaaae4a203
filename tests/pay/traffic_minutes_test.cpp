// The travel-time line against the real vora-service's road routes.
#include <QApplication>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

#include "app/market/market_config.h"
#include "app/market/service_pricing.h"
#include "app/ui/pay/traffic_minutes.h"
#include "tests/support/service_process.h"

namespace vora {
namespace {

// QApplication is created once for the suite because TrafficMinutes is a widget. TearDown clears
// VORA_API_URL so that a later test never reaches a service from an earlier one.
class TrafficMinutesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char arg0[] = "traffic_minutes_test";
    static char* argv[] = {arg0, nullptr};
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
  }
  void TearDown() override { qunsetenv("VORA_API_URL"); }

  // Siem Reap's coordinates from the city config are the destination; each test uses a default
  // TripFix as the origin.
  static TripFix siemReap() { return {city("siem_reap").latitude, city("siem_reap").longitude}; }
  // This is the formatter handed to the widget. The widget's text is expected to be exactly its
  // output for the minutes answered.
  static QString format(int64_t minutes) { return QStringLiteral("%1 min by road").arg(minutes); }
};

TEST_F(TrafficMinutesTest, ShowsTheCallersTextForTheRoadMinutesAskedOnce) {
  test::ServiceProcess service;
  ASSERT_TRUE(service.start()) << service.error();
  qputenv("VORA_API_URL", QByteArray::fromStdString(service.baseUrl()));
  // The same question is first asked directly, so the expected minutes come from the running
  // service rather than a fixed number.
  const std::optional<int64_t> expected = QCoro::waitFor(trafficMinutes(TripFix{}, siemReap(), ""));
  ASSERT_TRUE(expected);

  TrafficMinutes line(TripFix{}, siemReap(), &format, "");
  QSignalSpy answered(&line, &TrafficMinutes::answered);
  EXPECT_FALSE(line.asked());  // nothing is asked before it shows
  // Showing the widget is what sends the request, and its text stays empty until the answer
  // arrives.
  line.show();
  EXPECT_TRUE(line.text().isEmpty());
  ASSERT_TRUE(answered.wait(15000));
  EXPECT_EQ(line.text(), format(*expected));
  // Hiding and showing again must not ask a second time. The 200 ms wait gives any second answer
  // time to arrive before the count is checked.
  line.hide();
  line.show();
  QTest::qWait(200);
  EXPECT_EQ(answered.count(), 1);
}

TEST_F(TrafficMinutesTest, ShowsNothingWithoutAnAnswer) {
  // A port that was free a moment ago: nobody answers there.
  QTcpServer probe;
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
  const quint16 port = probe.serverPort();
  // Closing the listener leaves the port free, so a request to it is refused.
  probe.close();
  qputenv("VORA_API_URL", QByteArray("http://127.0.0.1:") + QByteArray::number(port));
  TrafficMinutes line(TripFix{}, siemReap(), &format, "");
  QSignalSpy answered(&line, &TrafficMinutes::answered);
  line.show();
  // answered is still emitted when no answer comes, and the text stays empty.
  ASSERT_TRUE(answered.wait(15000));
  EXPECT_TRUE(line.text().isEmpty());
}

}  // namespace
}  // namespace vora
