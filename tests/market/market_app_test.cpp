/*
 * Tests the app's service calls and its trip-location lookup without a real service. FaultyServer
 * listens on a loopback port, records the request bytes, and once the headers end either sends a
 * fixed raw reply or never answers. ServiceUrl sets VORA_API_URL for its own lifetime, which
 * points fetchRateCard, roadRoute, trafficMinutes, roadTo and callService at that server. Each
 * fault must give std::nullopt. Other tests check the shape of the route request, the quotes built
 * from the state's position, and the permission steps of TripLocation::current. A QCoreApplication
 * is created once per suite, so the Qt sockets and QCoro::waitFor have an application to run
 * under.
 */
#include <stdexcept>

#include <QCoreApplication>
#include <QCoroTask>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include "app/core/vora_state.h"
#include "app/market/catalog_load.h"
#include "app/market/service_call.h"
#include "app/market/service_pricing.h"
#include "app/market/trip_location.h"
#include "app/platform/location.h"
#include "tests/support/fake_location.h"
#include "tests/support/fake_stores.h"

namespace vora {
namespace {

void ensureApp() {
  // argc and argv are static because QCoreApplication keeps references to them. The application is
  // never deleted, so it lasts the whole run.
  static int argc = 1;
  static char arg0[] = "market_app_test";
  static char* argv[] = {arg0, nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

// A faulty peer on a loopback port: it answers every request with the given raw bytes, or never
// answers when there are none.
class FaultyServer {
 public:
  explicit FaultyServer(QByteArray answer = {}) : answer_(std::move(answer)) {
    // Listening on port 0 picks a free port, which url then reads back.
    server_.listen(QHostAddress::LocalHost);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
          // Bytes add up across reads, so a request split over several packets is still seen
          // whole. The reply goes out only after the blank line that ends the headers.
          request_ += s->readAll();
          if (!answer_.isEmpty() && request_.contains("\r\n\r\n")) {
            s->write(answer_);
            s->disconnectFromHost();
          }
        });
      }
    });
  }
  QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
  const QByteArray& request() const { return request_; }

 private:
  QTcpServer server_;
  QByteArray answer_;
  QByteArray request_;
};

// The reply has an exact Content-Length and Connection: close, with X as the reason phrase.
QByteArray httpAnswer(int status, const QByteArray& body) {
  return "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: application/json\r\n" +
         "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" +
         body;
}

// Points the service base URL somewhere for one test.
class ServiceUrl {
 public:
  explicit ServiceUrl(const QString& url) { qputenv("VORA_API_URL", url.toUtf8()); }
  ~ServiceUrl() { qunsetenv("VORA_API_URL"); }
};

QString closedPortUrl() {
  // The port was free a moment ago and is closed again, so connecting to it is refused.
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost);
  QString url = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
  probe.close();
  return url;
}

class MarketApp : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ensureApp(); }
};

TEST_F(MarketApp, ServiceFaultsGiveNothing) {
  // The built-in rate card is a valid body. Each case wraps it in one fault: a bad status, half
  // the body, extra bytes past kMaxServiceReplyBytes, or no HTTP at all.
  const QByteArray card = QByteArray::fromStdString(RateCard::builtIn().toJson().dump());
  struct Case {
    const char* what;
    QByteArray answer;
  } cases[] = {
      {"wrong status", httpAnswer(500, card)},
      {"not found", httpAnswer(404, "{}")},
      {"not JSON", httpAnswer(200, "<html>card</html>")},
      {"truncated JSON", httpAnswer(200, card.left(card.size() / 2))},
      {"card the reader rejects", httpAnswer(200, R"({"id":"x","kinds":{},"scales":{}})")},
      {"oversized body", httpAnswer(200, QByteArray(kMaxServiceReplyBytes + 10, ' ') + card)},
      {"not HTTP", "garbage\r\n\r\n"},
  };
  for (const auto& c : cases) {
    FaultyServer server(c.answer);
    ServiceUrl url(server.url());
    EXPECT_EQ(QCoro::waitFor(fetchRateCard()), std::nullopt) << c.what;
    EXPECT_EQ(QCoro::waitFor(roadRoute(TripFix{}, TripFix{13.36, 103.86}, "")), std::nullopt)
        << c.what;
  }
}

TEST_F(MarketApp, NoServiceGivesNothing) {
  ServiceUrl url(closedPortUrl());
  // Both a refused port and a URL that cannot be parsed give nothing.
  EXPECT_EQ(QCoro::waitFor(fetchRateCard()), std::nullopt);
  EXPECT_EQ(QCoro::waitFor(trafficMinutes(TripFix{}, TripFix{13.36, 103.86}, "t")), std::nullopt);
  ServiceUrl bad(QStringLiteral("not a url"));
  EXPECT_EQ(QCoro::waitFor(fetchRateCard()), std::nullopt);
}

TEST_F(MarketApp, SilentServiceTimesOut) {
  FaultyServer silent;
  ServiceUrl url(silent.url());
  ServiceCall call;
  call.path = QStringLiteral("/v1/card");
  call.limit = std::chrono::milliseconds(300);
  // The 300 ms limit ends the wait. The recorded GET line shows the request was sent, so this is a
  // timeout on the reply, not a failed connection.
  EXPECT_EQ(QCoro::waitFor(callService(std::move(call))), std::nullopt);
  EXPECT_TRUE(silent.request().startsWith("GET /v1/card HTTP/1.1"));
}

TEST_F(MarketApp, RouteRequestShape) {
  // The faulty server records the request; its reply is irrelevant here.
  FaultyServer server(httpAnswer(500, "{}"));
  ServiceUrl url(server.url());
  QCoro::waitFor(roadRoute(TripFix{11.5, 104.9}, TripFix{13.25, 103.5}, "tok-1", "WALK"));
  const QByteArray& r = server.request();
  EXPECT_TRUE(r.startsWith("POST /v1/route HTTP/1.1")) << r.toStdString();
  EXPECT_TRUE(r.toLower().contains("\r\ncontent-type: application/json\r\n"));
  EXPECT_TRUE(r.toLower().contains("\r\nauthorization: bearer tok-1\r\n"));
  // The body holds the origin, the destination and the mode as JSON numbers and a string.
  EXPECT_TRUE(r.endsWith(
      R"({"originLat":11.5,"originLng":104.9,"destLat":13.25,"destLng":103.5,"mode":"WALK"})"));

  FaultyServer anonymous(httpAnswer(500, "{}"));
  ServiceUrl url2(anonymous.url());
  // With an empty token no Authorization header is sent, and the mode defaults to DRIVE.
  QCoro::waitFor(roadRoute(TripFix{}, TripFix{}, ""));
  EXPECT_FALSE(anonymous.request().toLower().contains("authorization"));
  EXPECT_TRUE(anonymous.request().endsWith(R"("mode":"DRIVE"})"));
}

TEST_F(MarketApp, RouteQuoteFromTheStatePosition) {
  testing::MemoryStore prefs, secrets;
  // A new state starts at Phnom Penh's centre.
  VoraState state(prefs, secrets);
  // Phnom Penh's centre to Siem Reap's: 232.18 km straight, 301,838 m by the road factor.
  TripQuote estimate = routeQuote(state, "siem_reap", "ride", std::nullopt, "car");
  EXPECT_FALSE(estimate.routed);
  EXPECT_EQ(estimate.meters, 301'838);
  EXPECT_EQ(estimate.minutes, 906);
  EXPECT_TRUE(estimate.checksOut());

  // A route with zero metres keeps the estimated distance and stays unrouted, but takes the
  // route's 250 minutes.
  TripQuote noDistance = routeQuote(state, "siem_reap", "ride", RoadRoute{250, 0}, "car");
  EXPECT_FALSE(noDistance.routed);
  EXPECT_EQ(noDistance.meters, 301'838);
  EXPECT_EQ(noDistance.minutes, 250);

  // Any route with metres is used as given and marked routed.
  TripQuote routed = routeQuote(state, "siem_reap", "rent", RoadRoute{250, 310'000}, "car", 5);
  EXPECT_TRUE(routed.routed);
  EXPECT_EQ(routed.meters, 310'000);
  EXPECT_EQ(routed.hours, 5);

  state.deliverToCity("siem_reap");
  EXPECT_EQ(routeQuote(state, "siem_reap", "ride", std::nullopt, "").meters, 500);
}

TEST_F(MarketApp, RoadToCarriesTheSessionToken) {
  testing::MemoryStore prefs, secrets;
  VoraState state(prefs, secrets);
  {
    FaultyServer server(httpAnswer(503, "{}"));
    ServiceUrl url(server.url());
    EXPECT_EQ(QCoro::waitFor(roadTo(state, "kampot")), std::nullopt);
    // Without a session no token is sent. The body runs from the state's default position to
    // Kampot's centre.
    EXPECT_FALSE(server.request().toLower().contains("authorization"));
    EXPECT_TRUE(server.request().endsWith(
        R"({"originLat":11.5564,"originLng":104.9282,"destLat":10.6104,"destLng":104.1815,)"
        R"("mode":"DRIVE"})"));
  }
  Session session;
  session.id = "u1";
  session.token = "tok-9";
  state.session = session;
  FaultyServer server(httpAnswer(503, "{}"));
  ServiceUrl url(server.url());
  QCoro::waitFor(roadTo(state, "kampot"));
  EXPECT_TRUE(server.request().toLower().contains("\r\nauthorization: bearer tok-9\r\n"));
}

using testing::FakeLocation;

TEST_F(MarketApp, TripLocation) {
  using P = LocationProvider::Permission;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    bool enabled;
    P current, afterRequest;
    std::optional<TripFix> position;
    bool throws;
    std::optional<TripFix> expected;
    int requests;
  } cases[] = {
      {"granted", true, P::granted, P::granted, TripFix{13.36, 103.86}, false,
       TripFix{13.36, 103.86}, 0},
      {"service off", false, P::granted, P::granted, TripFix{1, 2}, false, std::nullopt, 0},
      {"denied, then allowed", true, P::denied, P::granted, TripFix{1, 2}, false, TripFix{1, 2}, 1},
      {"denied twice", true, P::denied, P::denied, TripFix{1, 2}, false, std::nullopt, 1},
      {"denied, then forever", true, P::denied, P::deniedForever, TripFix{1, 2}, false,
       std::nullopt, 1},
      {"denied forever is not asked", true, P::deniedForever, P::granted, TripFix{1, 2}, false,
       std::nullopt, 0},
      {"no fix", true, P::granted, P::granted, std::nullopt, false, std::nullopt, 0},
      {"provider error", true, P::granted, P::granted, TripFix{1, 2}, true, std::nullopt, 0},
      {"impossible fix", true, P::granted, P::granted, TripFix{nan, 2}, false, std::nullopt, 0},
      {"latitude past the pole", true, P::granted, P::granted, TripFix{91, 2}, false,
       std::nullopt, 0},
  };
  // The permission is asked for at most once, and only when it was denied but not denied forever.
  // A disabled service, no fix, a provider exception, a NaN or a latitude past 90 all give
  // nothing.
  for (const auto& c : cases) {
    FakeLocation loc;
    loc.enabled = c.enabled;
    loc.current = c.current;
    loc.afterRequest = c.afterRequest;
    loc.position = c.position;
    loc.throws = c.throws;
    EXPECT_EQ(QCoro::waitFor(TripLocation::current(&loc)), c.expected) << c.what;
    EXPECT_EQ(loc.requests, c.requests) << c.what;
  }
  // A null provider gives nothing as well.
  EXPECT_EQ(QCoro::waitFor(TripLocation::current(nullptr)), std::nullopt);
}

TEST_F(MarketApp, CatalogLoadWaitsOnTheLoop) {
  auto task = Catalog::load();
  // The task is not ready until the event loop runs, and waitFor is what runs it.
  EXPECT_FALSE(task.isReady());
  auto loaded = QCoro::waitFor(task);
  ASSERT_EQ(loaded.size(), 5u);
  EXPECT_EQ(loaded.front().id, "nom_banh_chok");
}

}  // namespace
}  // namespace vora
