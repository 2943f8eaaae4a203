// The location plug-in over a scripted position source: every way a source can answer (or not)
// ends the wait, and a second request works like the first.
#include <QCoroTask>
#include <QGeoPositionInfoSource>
#include <QTimer>

#include <gtest/gtest.h>

#include "host/linux_location.h"

namespace vora {
namespace {

// Each value scripts how requestUpdate answers: a position after a 5 ms timer, a position emitted
// before requestUpdate returns, an access or timeout error after the timer, or nothing at all.
enum class Answer { fixLater, fixAtOnce, accessErrorLater, timeoutErrorLater, silent };

// The only behaviour that varies is requestUpdate; every other override returns a fixed value, so
// the provider can only learn a position through positionUpdated.
class ScriptedSource : public QGeoPositionInfoSource {
 public:
  explicit ScriptedSource(Answer answer) : QGeoPositionInfoSource(nullptr), answer_(answer) {}

  QGeoPositionInfo lastKnownPosition(bool) const override { return {}; }
  PositioningMethods supportedPositioningMethods() const override { return AllPositioningMethods; }
  int minimumUpdateInterval() const override { return 0; }
  Error error() const override { return NoError; }
  void startUpdates() override {}
  void stopUpdates() override {}
  // The timers use this as their context object, so a pending answer is dropped if the source is
  // destroyed first. With fixAtOnce the signal fires inside this call, so the provider must
  // already be listening before it asks.
  void requestUpdate(int) override {
    ++requests;
    switch (answer_) {
      case Answer::fixAtOnce: return sendFix();
      case Answer::fixLater: return QTimer::singleShot(5, this, [this] { sendFix(); });
      case Answer::accessErrorLater:
        return QTimer::singleShot(5, this, [this] { emit errorOccurred(AccessError); });
      case Answer::timeoutErrorLater:
        return QTimer::singleShot(5, this, [this] { emit errorOccurred(UpdateTimeoutError); });
      case Answer::silent: return;
    }
  }
  // Counts calls so the test can check that each round asked the source exactly once.
  int requests = 0;

 private:
  void sendFix() {
    emit positionUpdated(QGeoPositionInfo(QGeoCoordinate(11.5564, 104.9282), QDateTime::currentDateTimeUtc()));
  }
  Answer answer_;
};

TEST(LocationPlugin, EveryAnswerEndsTheWaitAndTheNextRequestWorksToo) {
  struct Case {
    const char* name;
    Answer answer;
    bool fix;
    LocationProvider::Permission permission;
  };
  using P = LocationProvider::Permission;
  const Case cases[] = {
      {"fix later", Answer::fixLater, true, P::granted},
      {"fix inside the request", Answer::fixAtOnce, true, P::granted},
      {"access refused", Answer::accessErrorLater, false, P::deniedForever},
      {"source timed out", Answer::timeoutErrorLater, false, P::granted},
      {"source never answers", Answer::silent, false, P::granted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* source = new ScriptedSource(c.answer);
    // The source is created with no parent and handed over as a raw pointer, and the test still
    // reads source->requests after both rounds.
    GeoLocationProvider provider(source, 200);
    ASSERT_TRUE(provider.serviceEnabled());
    // Two rounds check that a finished, failed or unanswered request leaves the provider ready for
    // the next one; with two rounds, requests must end at 2.
    for (int round = 0; round < 2; ++round) {
      std::optional<TripFix> fix = QCoro::waitFor(provider.currentPosition());
      EXPECT_EQ(fix.has_value(), c.fix);
      if (fix) {
        EXPECT_DOUBLE_EQ(fix->latitude, 11.5564);
        EXPECT_DOUBLE_EQ(fix->longitude, 104.9282);
      }
    }
    EXPECT_EQ(source->requests, 2);
    // Only the access error moves the permission, to deniedForever; a timeout error or a silent
    // source leaves it granted.
    EXPECT_EQ(provider.permission(), c.permission);
  }
}

}  // namespace
}  // namespace vora
