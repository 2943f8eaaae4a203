// Becoming a driver and going on duty: the state's operations for the user's own partner profile.
// The profile carries personal documents; nothing here logs it.
#include <QPointer>

#include "app/core/logging.h"
#include "app/core/vora_state.h"
#include "app/driver/driver_rules.h"
#include "app/identity/auth_api.h"
#include "app/listings/cambodia_rules.h"

namespace vora {

// Works like the free submitDriver, but reads the service's answer as a DriverSubmitted record
// from AuthApi::submitDriver instead of picking JSON fields.
QCoro::Task<std::optional<std::string>> VoraState::submitDriver(DriverProfile profile) {
  const std::string token = this->token();
  // Without a session token no request is made and the caller is told to sign in.
  if (token.empty()) co_return std::string("sign_in");
  QPointer<VoraState> self(this);
  DriverSubmitted done;
  try {
    done = co_await AuthApi::submitDriver(driverSubmission(profile), token);
  } catch (const AuthApiException& e) {
    qCInfo(lcListings) << "the driver profile was not taken:" << e.code().c_str();
    co_return e.code();
  } catch (const std::exception& e) {
    qCInfo(lcListings) << "the driver profile was not sent:" << e.what();
    co_return std::string("failed");
  }
  // The coroutine may outlive the state; a destroyed state gets nothing stored and no error.
  if (!self) co_return std::nullopt;
  profile.staffId = done.staffId;
  profile.review = done.review;
  // A note from an earlier review no longer applies to the profile just sent.
  profile.reviewNote = "";
  profile.suspended = done.suspended;
  driver = std::move(profile);
  if (driving && !CambodiaRules::mayDrive(*driver, suspendedPartnerIds)) driving = false;
  syncRideMatch();
  notifyListeners(Change::trust | Change::drive | Change::booking);
  co_return std::nullopt;
}

bool VoraState::setDriving(bool on) {
  // Going off always succeeds; going on also needs an own profile that mayDrive accepts against
  // the suspended partner ids.
  const bool next = on && driver && CambodiaRules::mayDrive(*driver, suspendedPartnerIds);
  if (next != driving) {
    driving = next;
    notifyListeners(Change::drive);
  }
  return driving;
}

}  // namespace vora
