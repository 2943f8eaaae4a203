#include "app/platform/linux/desktop_file_picker.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusServiceWatcher>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPointer>
#include <QRandomGenerator>
#include <QUrl>
#include <QWidget>

#include <QCoroDBusPendingCall>
#include <QCoroSignal>

#include <memory>

#include "app/core/logging.h"

namespace vora {

namespace {

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kFileChooser = QStringLiteral("org.freedesktop.portal.FileChooser");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");

// One rule of a portal filter: kind 0 is a glob pattern, 1 a MIME type.
struct FilterRule {
  uint kind = 0;
  QString pattern;
};
// A named filter, D-Bus type (sa(us)).
struct Filter {
  QString name;
  QList<FilterRule> rules;
};

QDBusArgument& operator<<(QDBusArgument& arg, const FilterRule& rule) {
  arg.beginStructure();
  arg << rule.kind << rule.pattern;
  arg.endStructure();
  return arg;
}
const QDBusArgument& operator>>(const QDBusArgument& arg, FilterRule& rule) {
  arg.beginStructure();
  arg >> rule.kind >> rule.pattern;
  arg.endStructure();
  return arg;
}
QDBusArgument& operator<<(QDBusArgument& arg, const Filter& filter) {
  arg.beginStructure();
  arg << filter.name << filter.rules;
  arg.endStructure();
  return arg;
}
const QDBusArgument& operator>>(const QDBusArgument& arg, Filter& filter) {
  arg.beginStructure();
  arg >> filter.name >> filter.rules;
  arg.endStructure();
  return arg;
}

}  // namespace
}  // namespace vora

Q_DECLARE_METATYPE(vora::FilterRule)
Q_DECLARE_METATYPE(vora::Filter)

namespace vora {

namespace picking {

// Where a pick ended; every way it can end (a portal answer, the portal going away, the dialog
// closing or being destroyed) comes through here once.
class PickEnd : public QObject {
  Q_OBJECT

 public:
  enum Outcome { chosen, cancelled };

 public slots:
  // The portal request's Response signal: 0 success, 1 cancelled, 2 ended otherwise.
  void portalResponse(uint code, const QVariantMap& results) {
    const QStringList uris = results.value(QStringLiteral("uris")).toStringList();
    if (code != 0 || uris.isEmpty()) finish(cancelled, {});
    else finish(chosen, QUrl(uris.first()).toLocalFile());
  }

 public:
  void finish(Outcome outcome, const QString& path) {
    if (done_) return;
    done_ = true;
    emit ended(outcome, path);
  }

 signals:
  void ended(int outcome, QString path);

 private:
  bool done_ = false;
};

}  // namespace picking

namespace {

using picking::PickEnd;

// "x11:<window id>" on X11, where the portal can place its dialog over ours; "" elsewhere.
QString parentWindowId(QWidget* parent) {
  if (!parent || QGuiApplication::platformName() != QLatin1String("xcb")) return {};
  return QStringLiteral("x11:") + QString::number(parent->window()->winId(), 16);
}

Filter portalFilter(const FileTypeGroup& types) {
  Filter f{types.name, {}};
  for (const QString& ext : types.extensions) f.rules.append({0, QStringLiteral("*.") + ext});
  for (const QString& mime : types.mimeTypes) f.rules.append({1, mime});
  return f;
}

// What the portal did: not `available` when no portal file chooser answers; else the path
// picked, none when the pick was cancelled.
struct PortalPick {
  bool available = false;
  std::optional<QString> path;
};

QCoro::Task<PortalPick> portalPick(QDBusConnection bus, const FileTypeGroup& types, const QString& title,
                                   QWidget* parent) {
  if (!bus.isConnected()) co_return PortalPick{};
  qDBusRegisterMetaType<FilterRule>();
  qDBusRegisterMetaType<QList<FilterRule>>();
  qDBusRegisterMetaType<Filter>();
  qDBusRegisterMetaType<QList<Filter>>();

  // The request's object path follows from our bus name and the token, so its Response is
  // listened for before the call that could answer at once.
  const QString token = QStringLiteral("vora%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
  const QString sender = bus.baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
  QString requestPath = kPortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
  auto end = std::make_unique<PickEnd>();
  const auto listen = [&](const QString& path) {
    return bus.connect(kPortal, path, kRequest, QStringLiteral("Response"), end.get(),
                       SLOT(portalResponse(uint, QVariantMap)));
  };
  const auto unlisten = [&](const QString& path) {
    bus.disconnect(kPortal, path, kRequest, QStringLiteral("Response"), end.get(),
                   SLOT(portalResponse(uint, QVariantMap)));
  };
  if (!listen(requestPath)) co_return PortalPick{};
  // A portal that goes away mid-pick answers no more.
  QDBusServiceWatcher watcher(kPortal, bus, QDBusServiceWatcher::WatchForUnregistration);
  QObject::connect(&watcher, &QDBusServiceWatcher::serviceUnregistered, end.get(),
                   [e = end.get()] { e->finish(PickEnd::cancelled, {}); });

  const Filter filter = portalFilter(types);
  QVariantMap options;
  options.insert(QStringLiteral("handle_token"), token);
  options.insert(QStringLiteral("modal"), true);
  options.insert(QStringLiteral("multiple"), false);
  options.insert(QStringLiteral("filters"), QVariant::fromValue(QList<Filter>{filter}));
  options.insert(QStringLiteral("current_filter"), QVariant::fromValue(filter));
  QDBusMessage call = QDBusMessage::createMethodCall(kPortal, kPortalPath, kFileChooser, QStringLiteral("OpenFile"));
  call << parentWindowId(parent) << title << options;
  const QDBusPendingCall pending = bus.asyncCall(call);
  const QDBusMessage reply = co_await pending;
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    // No portal, or one without a file chooser.
    qCInfo(lcHost) << "no portal file chooser:" << reply.errorName() << "- using Qt's dialog";
    unlisten(requestPath);
    co_return PortalPick{};
  }
  // Portals older than the handle token answer on a path of their own.
  const QString handle = qdbus_cast<QDBusObjectPath>(reply.arguments().first()).path();
  if (!handle.isEmpty() && handle != requestPath) {
    unlisten(requestPath);
    requestPath = handle;
    listen(requestPath);
  }
  const auto [outcome, path] = co_await qCoro(end.get(), &PickEnd::ended);
  unlisten(requestPath);
  if (outcome != PickEnd::chosen) co_return PortalPick{true, std::nullopt};
  co_return PortalPick{true, path};
}

QString dialogFilter(const FileTypeGroup& types) {
  QStringList globs;
  for (const QString& ext : types.extensions) globs << QStringLiteral("*.") + ext << QStringLiteral("*.") + ext.toUpper();
  return types.name + QStringLiteral(" (") + globs.join(QLatin1Char(' ')) + QLatin1Char(')');
}

QCoro::Task<std::optional<QString>> dialogPick(const FileTypeGroup& types, const QString& title, QWidget* parent) {
  auto* dialog = new QFileDialog(parent ? parent->window() : nullptr, title);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setNameFilter(dialogFilter(types));
  // Qt's own chooser: a platform theme's native one may be GTK's, which needs GLib's event loop,
  // and the app runs Qt's (prepareApplication).
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  auto end = std::make_unique<PickEnd>();
  QObject::connect(dialog, &QFileDialog::finished, end.get(), [dialog, e = end.get()](int result) {
    const QStringList files = dialog->selectedFiles();
    if (result == QDialog::Accepted && !files.isEmpty()) e->finish(PickEnd::chosen, files.first());
    else e->finish(PickEnd::cancelled, {});
  });
  // The window closing takes the dialog with it.
  QObject::connect(dialog, &QObject::destroyed, end.get(), [e = end.get()] { e->finish(PickEnd::cancelled, {}); });
  dialog->open();
  const auto [outcome, path] = co_await qCoro(end.get(), &PickEnd::ended);
  if (outcome != PickEnd::chosen) co_return std::nullopt;
  co_return path;
}

}  // namespace

QByteArray readPickedFile(const QString& path, qint64 maxBytes) {
  QFile file(path);
  if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) return {};
  if (file.size() > maxBytes) return {};
  // The size can grow under us; never read past the limit.
  QByteArray bytes = file.read(maxBytes + 1);
  if (bytes.size() > maxBytes) return {};
  return bytes;
}

DesktopFilePicker::DesktopFilePicker() : DesktopFilePicker(QDBusConnection::sessionBus()) {}

DesktopFilePicker::DesktopFilePicker(const QDBusConnection& bus)
    : bus_(std::make_unique<QDBusConnection>(bus)) {}

DesktopFilePicker::~DesktopFilePicker() = default;

QCoro::Task<std::optional<QByteArray>> DesktopFilePicker::pickOne(FileTypeGroup types, QString title,
                                                                  qint64 maxBytes, QWidget* parent) {
  QPointer<QWidget> owner(parent);
  const PortalPick viaPortal = co_await portalPick(*bus_, types, title, owner);
  std::optional<QString> path;
  if (viaPortal.available) path = viaPortal.path;
  else path = co_await dialogPick(types, title, owner);
  if (!path) co_return std::nullopt;
  co_return readPickedFile(*path, maxBytes);
}

}  // namespace vora

#include "desktop_file_picker.moc"
