// Notes through the desktop's notification server, org.freedesktop.Notifications on the session
// bus. Without a server the notes are dropped (logged once).
#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QSet>

#include "app/platform/notifier.h"

namespace vora {

class DBusNotifier : public Notifier {
  Q_OBJECT

 public:
  // `appName` is the name the server shows, `desktopEntry` the desktop file's id (its icon and
  // settings go with it).
  DBusNotifier(QString appName, QString desktopEntry, QDBusConnection bus = QDBusConnection::sessionBus());
  ~DBusNotifier() override;

  void show(const Note& note) override;
  void withdraw(const QString& tag) override;

 private slots:
  void onActionInvoked(uint id, const QString& action);
  void onClosed(uint id, uint reason);

 private:
  void forget(uint id);

  QString appName_;
  QString desktopEntry_;
  QDBusConnection bus_;
  // The server's id of each tag's note, once it answered; a tag whose Notify is on its way
  // maps to 0 until then.
  QHash<QString, uint> ids_;
  // Tags withdrawn while their Notify was on its way: closed as soon as the id comes.
  QSet<QString> dropOnArrival_;
  bool warned_ = false;
};

}  // namespace vora
