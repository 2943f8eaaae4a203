// Turning a typed text into someone to call: a pasted full number, saved contacts, or the
// service's phone directory.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QCoroTask>

#include "app/core/records.h"
#include "app/phone/phone_numbers.h"

namespace vora {

class VoraState;

// Asks a directory for a query; never throws.
using PhoneFinder = std::function<QCoro::Task<std::vector<PhoneAddress>>(std::string query)>;

// A full number with an address as it is; else matching saved contacts (those with an address);
// else what `finder` answers.
QCoro::Task<std::vector<PhoneAddress>> resolvePhone(std::vector<PhoneContact> contacts, PhoneFinder finder,
                                                    std::string text);

// GET /v1/phone/find with the session token: the usable matches. Empty at once without a token,
// and empty on any failure.
QCoro::Task<std::vector<PhoneAddress>> findPhones(std::string query, std::string token);

// The finder of the phone screen: the directory under the state's session token at the time of
// asking. The state must outlive the finder.
PhoneFinder directoryFinder(const VoraState& state);

}  // namespace vora
