// Rings on the desktop: while a call rings and the window is in the background, a note names the
// caller with Accept and Decline, which answer or decline on the handset. The note goes when the
// ringing ends, however it ends.
#pragma once

#include <QObject>

#include <functional>

namespace vora {

class AppLocalizations;
class Handset;
class Notifier;

class CallAlerts : public QObject {
  Q_OBJECT

 public:
  inline static const QString kTag = QStringLiteral("call");

  // Whether the window is in the background; the language in effect; bringing the window up.
  using Away = std::function<bool()>;
  using Language = std::function<const AppLocalizations&()>;
  using Raise = std::function<void()>;

  CallAlerts(Handset& handset, Notifier& notifier, Away away, Language language, Raise raise,
             QObject* parent = nullptr);

 private:
  void onHandset();
  void onActivated(const QString& tag, const QString& action);

  Handset& handset_;
  Notifier& notifier_;
  Away away_;
  Language language_;
  Raise raise_;
  bool shown_ = false;
};

}  // namespace vora
