/*
 * Free functions over VoraState for the user's partner profile. submitDriver sends the profile
 * and, when the service takes it, stores it with the service's staff id and review, then turns
 * driving off if the profile may no longer drive. setDriving lets driving go on only when
 * CambodiaRules::mayDrive accepts the own profile.
 */
#include "app/driver/driving.h"

#include <QPointer>

#include "app/core/logging.h"
#include "app/core/vora_state.h"
#include "app/driver/driver_rules.h"
#include "app/identity/auth_api.h"
#include "app/listings/cambodia_rules.h"

namespace vora {

QCoro::Task<std::optional<std::string>> submitDriver(VoraState& state, DriverProfile profile) {
  const std::string token = state.token();
  if (token.empty()) co_return std::string("sign_in");
  QPointer<VoraState> self(&state);
  Json answer;
  try {
    answer = co_await AuthApi::post("/v1/driver/profile", driverSubmission(profile), token);
  } catch (const AuthApiException& e) {
    qCInfo(lcListings) << "the driver profile was not taken:" << e.code().c_str();
    co_return e.code();
  } catch (const std::exception& e) {
    qCInfo(lcListings) << "the driver profile was not sent:" << e.what();
    co_return std::string("failed");
  }
  // If the state was destroyed during the request, nothing is stored and no error is answered.
  if (!self) co_return std::nullopt;
  profile.staffId = jr::textOr(answer, "staffId", "");
  if (profile.staffId.empty()) co_return std::string("failed");
  profile.review = jr::textOr(answer, "review", "pending");
  profile.reviewNote = "";
  profile.suspended = jr::flag(answer, "suspended");
  state.driver = std::move(profile);
  if (state.driving && !CambodiaRules::mayDrive(*state.driver, state.suspendedPartnerIds))
    state.driving = false;
  state.syncRideMatch();
  state.notifyListeners(Change::trust | Change::drive | Change::booking);
  co_return std::nullopt;
}

bool setDriving(VoraState& state, bool on) {
  const bool next = on && state.driver && CambodiaRules::mayDrive(*state.driver, state.suspendedPartnerIds);
  // Listeners hear of drive only on a real change, so asking for the current value again emits
  // nothing.
  if (next != state.driving) {
    state.driving = next;
    state.notifyListeners(Change::drive);
  }
  return state.driving;
}

}  // namespace vora
