/*
 * Resolves typed text to call targets: local lookup first, then a finder. The directory finder
 * reads the session token at each query and answers a std::exception from the request with an
 * empty list.
 */
#include "app/phone/phone_directory.h"

#include "app/core/logging.h"
#include "app/core/vora_state.h"
#include "app/identity/auth_api.h"

namespace vora {

// Parameters are taken by value so they live in the coroutine frame across the await.
QCoro::Task<std::vector<PhoneAddress>> resolvePhone(std::vector<PhoneContact> contacts, PhoneFinder finder,
                                                    std::string text) {
  PhoneLookup lookup = phoneLookup(contacts, text);
  if (!lookup.ask) co_return std::move(lookup.found);
  if (!finder) co_return std::vector<PhoneAddress>();
  co_return co_await finder(*lookup.ask);
}

QCoro::Task<std::vector<PhoneAddress>> findPhones(std::string query, std::string token) {
  if (token.empty()) co_return std::vector<PhoneAddress>();
  Json matches;
  try {
    matches = co_await AuthApi::phoneFind(std::move(query), std::move(token));
  } catch (const std::exception& e) {
    // A failed request is logged and answered like a query with no match.
    qCInfo(lcPhone) << "the phone directory did not answer:" << e.what();
    co_return std::vector<PhoneAddress>();
  }
  co_return phoneMatches(matches);
}

PhoneFinder directoryFinder(const VoraState& state) {
  return [&state](std::string query) -> QCoro::Task<std::vector<PhoneAddress>> {
    std::string token = state.token();
    return findPhones(std::move(query), std::move(token));
  };
}

}  // namespace vora
