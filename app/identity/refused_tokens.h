// Where the service's refusals of a session token meet: the API client and the room relay report
// every bearer token the service answered "unauthorized" to, and the app frame ends the session
// it stands for (endLostSession) and shows the sign-in screen.
#pragma once

#include <QObject>

#include <string>
#include <string_view>

namespace vora {

class VoraState;

class RefusedTokens : public QObject {
  Q_OBJECT

 public:
  static RefusedTokens& instance();
  // Tells the listeners that the service refused `token`; nothing for an empty token.
  static void report(const std::string& token);

 signals:
  void refused(const std::string& token);
};

// The service no longer knows the session of `token`: forgets the session, keeping the user's
// data for when they sign in again, saves at once and leaves "session_lost" as the sign-in error.
// False, and nothing changes, when `token` is not the state's current session's.
bool endLostSession(VoraState& state, std::string_view token);

}  // namespace vora
