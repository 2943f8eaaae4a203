/*
 * Shows the app's notes through the freedesktop notification server over D-Bus and tracks, for
 * each tag, the id the server gave. With that id, showing the same tag again replaces the note,
 * and withdraw can close it. Notify is asynchronous: a tag maps to 0 until the reply comes, a
 * withdraw in that window is recorded in dropOnArrival_, and the reply handler closes the note as
 * soon as its id arrives. The server's ActionInvoked and NotificationClosed signals remove the tag
 * by id; an action also emits activated with the tag.
 */
#include "app/platform/linux/dbus_notifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QSet>
#include <QStringList>
#include <QVariantMap>

#include "app/core/logging.h"

namespace vora {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

QDBusMessage call(const QString& method) {
  return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}

}  // namespace

DBusNotifier::DBusNotifier(QString appName, QString desktopEntry, QDBusConnection bus)
    : appName_(std::move(appName)), desktopEntry_(std::move(desktopEntry)), bus_(std::move(bus)) {
  // Connected here and disconnected in the destructor, so the bus stops delivering these signals
  // to this object once it is gone.
  bus_.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
               SLOT(onActionInvoked(uint, QString)));
  bus_.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
               SLOT(onClosed(uint, uint)));
}

DBusNotifier::~DBusNotifier() {
  bus_.disconnect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
  bus_.disconnect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onClosed(uint, uint)));
}

void DBusNotifier::show(const Note& note) {
  QStringList actions;
  // The server expects one flat list: key, label, key, label.
  for (const NoteAction& a : note.actions) actions << a.key << a.label;
  QVariantMap hints;
  hints.insert(QStringLiteral("desktop-entry"), desktopEntry_);
  hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(note.urgency == NoteUrgency::critical ? 2 : 1));
  if (!note.category.isEmpty()) hints.insert(QStringLiteral("category"), note.category);
  // A critical note (a call ringing) stays until it is answered or withdrawn.
  const int timeout = note.urgency == NoteUrgency::critical ? 0 : -1;

  QDBusMessage notify = call(QStringLiteral("Notify"));
  // A known id asks the server to replace that note in place; 0 asks for a new one.
  notify << appName_ << ids_.value(note.tag, 0u) << desktopEntry_ << note.summary << note.body << actions
         << hints << timeout;
  // Showing a tag again cancels a withdraw still waiting on an earlier Notify.
  dropOnArrival_.remove(note.tag);
  // An id already known is kept rather than reset to 0, so a withdraw during this call closes the
  // old note directly.
  if (!ids_.contains(note.tag)) ids_.insert(note.tag, 0u);

  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(notify), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, tag = note.tag](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    QDBusPendingReply<uint> reply = *w;
    if (reply.isError()) {
      if (!warned_) qCWarning(lcHost) << "no desktop notification:" << reply.error().message();
      warned_ = true;
      // Only a placeholder 0 is removed; an id from an earlier show stays.
      if (ids_.value(tag) == 0u) ids_.remove(tag);
      return;
    }
    const uint id = reply.value();
    // The tag was withdrawn while Notify was under way, so the new note is closed at once and its
    // id is not recorded.
    if (dropOnArrival_.remove(tag)) {
      QDBusMessage close = call(QStringLiteral("CloseNotification"));
      close << id;
      bus_.asyncCall(close);
      return;
    }
    ids_.insert(tag, id);
  });
}

void DBusNotifier::withdraw(const QString& tag) {
  auto it = ids_.find(tag);
  if (it == ids_.end()) return;
  if (it.value() == 0u) {
    dropOnArrival_.insert(tag);
    ids_.erase(it);
    return;
  }
  QDBusMessage close = call(QStringLiteral("CloseNotification"));
  close << it.value();
  ids_.erase(it);
  bus_.asyncCall(close);
}

void DBusNotifier::onActionInvoked(uint id, const QString& action) {
  for (auto it = ids_.cbegin(); it != ids_.cend(); ++it) {
    // 0 is the placeholder for a pending Notify and never matches a real note.
    if (it.value() != id || id == 0u) continue;
    const QString tag = it.key();
    forget(id);
    emit activated(tag, action);
    return;
  }
}

void DBusNotifier::onClosed(uint id, uint) { forget(id); }

void DBusNotifier::forget(uint id) {
  for (auto it = ids_.begin(); it != ids_.end(); ++it) {
    if (it.value() == id && id != 0u) {
      ids_.erase(it);
      return;
    }
  }
}

}  // namespace vora
