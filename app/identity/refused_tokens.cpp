/*
 * Collects the service's refusals of session tokens on one shared QObject, and ends the local
 * session only when the refused token is the current one.
 */
#include "app/identity/refused_tokens.h"

#include "app/core/logging.h"
#include "app/core/vora_state.h"

namespace vora {

RefusedTokens& RefusedTokens::instance() {
  static RefusedTokens hub;
  return hub;
}

void RefusedTokens::report(const std::string& token) {
  if (!token.empty()) emit instance().refused(token);
}

bool endLostSession(VoraState& state, std::string_view token) {
  // An empty token, or a refusal of an older token that arrives late, leaves the current session
  // alone.
  if (token.empty() || token != state.token()) return false;
  qCInfo(lcIdentity) << "the service no longer knows the session: back to sign-in";
  state.session.reset();
  state.signInError = "session_lost";
  state.notifyListeners(Change::session);
  state.save();
  return true;
}

}  // namespace vora
