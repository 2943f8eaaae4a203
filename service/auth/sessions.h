// Bearer tokens and the session answer every sign-in ends with.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "service/http/message.h"
#include "service/store/store.h"

namespace vora::service {

std::string tokenHash(std::string_view token);

// A fresh random account id for accounts not named by a key.
std::string newAccountId();

// Mints a token for `account`, stores its hash and answers
// {"user": {"id", "method", "displayName", "handle"}, "token"}.
Response sessionResponse(Store& store, const Account& account, const std::string& method);

// How long a session lives: `idle` seconds after its last use, `absolute` seconds after sign-in
// at most. Set once at start (from the settings), before any request.
struct SessionLifetimes {
  int64_t idle = 30 * 24 * 3600;
  int64_t absolute = 90 * 24 * 3600;
};
void setSessionLifetimes(SessionLifetimes lifetimes);

// The owner of the request's bearer token, if it is a live one.
std::optional<TokenOwner> authenticate(Store& store, const Request& request);
Response unauthorized();
// 429 {"error": "rate_limited"} with a Retry-After of `seconds`.
Response rateLimited(int64_t retryAfterSeconds);

// A 4xx answer for a request body that did not read: {"error": code, "field": field}.
Response badRequest(const std::string& code, const std::string& field, unsigned status = 400);

}  // namespace vora::service
