// Becoming a driver and going on duty: the operations on the state for the user's own partner
// profile. The profile carries personal documents; nothing here logs it.
#pragma once

#include <QCoroTask>

#include <optional>
#include <string>

#include "app/core/records.h"

namespace vora {

class VoraState;

// Sends `profile` for review (POST /v1/driver/profile) with the session's token. When the service
// takes it, it becomes the state's own profile under the staff id the service issued, with the
// review the service gives ("pending"), and driving stops until the review is through. Answers
// nothing then, else the error code: "sign_in" without a session, the service's code, or
// "failed" (no answer, or one without a staff id).
QCoro::Task<std::optional<std::string>> submitDriver(VoraState& state, DriverProfile profile);

// Driving goes on only while the own profile may drive (CambodiaRules::mayDrive); it always goes
// off. Answers whether driving is on afterwards.
bool setDriving(VoraState& state, bool on);

}  // namespace vora
