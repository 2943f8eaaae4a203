#include "host/linux_location.h"

#include <QCoroSignal>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace vora {

namespace {


// Turns the source's two outcomes into one signal a coroutine can wait for.
class FixWait : public QObject {
  Q_OBJECT

 public:
  explicit FixWait(QGeoPositionInfoSource* source) : source_(source) {
    connect(source, &QGeoPositionInfoSource::positionUpdated, this,
            [this](const QGeoPositionInfo& info) {
              if (!info.isValid()) return finish(std::nullopt);
              const QGeoCoordinate c = info.coordinate();
              finish(TripFix{c.latitude(), c.longitude()});
            });
    connect(source, &QGeoPositionInfoSource::errorOccurred, this,
            [this](QGeoPositionInfoSource::Error error) {
              accessRefused = error == QGeoPositionInfoSource::AccessError;
              finish(std::nullopt);
            });
  }

  std::optional<TripFix> fix;
  bool accessRefused = false;
  bool finished = false;

 signals:
  void done();

 private:
  void finish(std::optional<TripFix> result) {
    if (finished) return;
    finished = true;
    fix = result;
    // Only the source's connections: the waiting coroutine's own connection to done() stays.
    if (source_) disconnect(source_, nullptr, this, nullptr);
    guard_.stop();
    emit done();
  }

 public:
  // A source that never answers still ends the wait a little after its own time-out.
  void startGuard(int ms) {
    guard_.setSingleShot(true);
    connect(&guard_, &QTimer::timeout, this, [this] { finish(std::nullopt); });
    guard_.start(ms);
  }

 private:
  QPointer<QGeoPositionInfoSource> source_;
  QTimer guard_;
};

}  // namespace

GeoLocationProvider::GeoLocationProvider() = default;

GeoLocationProvider::GeoLocationProvider(QGeoPositionInfoSource* source, int fixTimeoutMs)
    : source_(source), sourceLooked_(true), fixTimeoutMs_(fixTimeoutMs) {}

GeoLocationProvider::~GeoLocationProvider() { delete source_.data(); }

QGeoPositionInfoSource* GeoLocationProvider::source() {
  if (!sourceLooked_) {
    sourceLooked_ = true;
    source_ = QGeoPositionInfoSource::createDefaultSource(nullptr);
  }
  return source_;
}

bool GeoLocationProvider::serviceEnabled() { return source() != nullptr; }

LocationProvider::Permission GeoLocationProvider::permission() {
  return accessRefused_ ? Permission::deniedForever : Permission::granted;
}

QCoro::Task<LocationProvider::Permission> GeoLocationProvider::requestPermission() {
  co_return permission();
}

QCoro::Task<std::optional<TripFix>> GeoLocationProvider::currentPosition() {
  QGeoPositionInfoSource* s = source();
  if (!s) co_return std::nullopt;
  auto wait = std::make_unique<FixWait>(s);
  wait->startGuard(fixTimeoutMs_ + fixTimeoutMs_ / 8);
  s->requestUpdate(fixTimeoutMs_);
  // A source may answer inside requestUpdate, before there is anything to wait on.
  if (!wait->finished) co_await qCoro(wait.get(), &FixWait::done);
  if (wait->accessRefused) accessRefused_ = true;
  co_return wait->fix;
}

}  // namespace vora

#include "linux_location.moc"
