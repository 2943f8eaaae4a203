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

// The owner of the request's bearer token, if it is a live one.
std::optional<TokenOwner> authenticate(Store& store, const Request& request);
Response unauthorized();

// A 4xx answer for a request body that did not read: {"error": code, "field": field}.
Response badRequest(const std::string& code, const std::string& field, unsigned status = 400);

}  // namespace vora::service
