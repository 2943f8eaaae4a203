/*
 * Keeps saved phone contacts and the call log newest first, capped at kPhoneListLimit, and
 * notifies Change::phone after each accepted change. Entries without a phone endpoint are dropped
 * without notice.
 */
#include "app/core/vora_state.h"
#include "app/phone/phone_numbers.h"

namespace vora {

void VoraState::rememberPhone(const PhoneContact& contact) {
  if (!isPhoneEndpoint(contact.endpoint)) return;
  // Saving a known endpoint again moves it to the front instead of duplicating it; the log keeps
  // repeats.
  std::erase_if(phoneContacts, [&](const PhoneContact& c) { return c.endpoint == contact.endpoint; });
  phoneContacts.insert(phoneContacts.begin(), contact);
  if (phoneContacts.size() > kPhoneListLimit) phoneContacts.resize(kPhoneListLimit);
  notifyListeners(Change::phone);
}

void VoraState::logPhone(const CallRecord& record) {
  if (!isPhoneEndpoint(record.endpoint)) return;
  phoneLog.insert(phoneLog.begin(), record);
  if (phoneLog.size() > kPhoneListLimit) phoneLog.resize(kPhoneListLimit);
  notifyListeners(Change::phone);
}

}  // namespace vora
