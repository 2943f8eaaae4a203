// Chat lines on the desktop: a line someone else says while the window is in the background
// raises a note per room (a newer line replaces the room's note); clicking it brings the window
// up, where the room's screen is open (lines only come in while it is).
#pragma once

#include <QObject>

#include <functional>
#include <string>

#include "app/core/json_read.h"

namespace vora {

class AppLocalizations;
struct ChatMessage;
class Notifier;
class VoraState;

class ChatAlerts : public QObject {
  Q_OBJECT

 public:
  using Away = std::function<bool()>;
  using Language = std::function<const AppLocalizations&()>;
  // Brings the window up on `room`.
  using Open = std::function<void(const std::string& room)>;

  // The note's tag for `room`.
  static QString tagOf(const std::string& room);

  ChatAlerts(VoraState& state, Notifier& notifier, Away away, Language language, Open open,
             QObject* parent = nullptr);

 private:
  void onStored(const ChatMessage& message);
  void onActivated(const QString& tag, const QString& action);

  VoraState& state_;
  Notifier& notifier_;
  Away away_;
  Language language_;
  Open open_;
  // Lines stamped before the start (a room's history) are never news.
  Instant since_;
};

}  // namespace vora
