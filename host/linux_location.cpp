#include "host/linux_location.h"

#include <QCoroSignal>
#include <QObject>

#include <memory>

namespace vora {

namespace {

constexpr int kFixTimeoutMs = 15000;

// Turns the source's two outcomes into one signal a coroutine can wait for.
class FixWait : public QObject {
  Q_OBJECT

 public:
  explicit FixWait(QGeoPositionInfoSource* source) {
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

 signals:
  void done();

 private:
  void finish(std::optional<TripFix> result) {
    fix = result;
    disconnect();
    emit done();
  }
};

}  // namespace

GeoLocationProvider::GeoLocationProvider() = default;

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
  s->requestUpdate(kFixTimeoutMs);
  co_await qCoro(wait.get(), &FixWait::done);
  if (wait->accessRefused) accessRefused_ = true;
  co_return wait->fix;
}

}  // namespace vora

#include "linux_location.moc"
