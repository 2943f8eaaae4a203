/*
 * Mints session tokens and builds the shared JSON answers used by the sign-in routes. A token is
 * 32 random characters handed to the client once, and only its SHA-256 hex is stored. authenticate
 * hashes the bearer token again to look up its owner, passing the idle and absolute lifetimes set
 * at start.
 */
#include "service/auth/sessions.h"

#include <algorithm>
#include <atomic>

#include "service/core/crypto.h"

namespace vora::service {

std::string tokenHash(std::string_view token) { return sha256Hex(token); }

std::string newAccountId() { return "u_" + hexOf(randomBytes(10)); }

Response sessionResponse(Store& store, const Account& account, const std::string& method) {
  std::string token = randomText(32);
  store.addToken(tokenHash(token), account.id, method, unixNow());
  Json user = Json::object();
  user["id"] = account.id;
  user["method"] = method;
  user["displayName"] = account.displayName;
  user["handle"] = account.handle;
  Json body = Json::object();
  body["user"] = user;
  body["token"] = token;
  return jsonResponse(200, body);
}

namespace {
// Starts at the SessionLifetimes defaults until setSessionLifetimes replaces them; being atomic,
// both values are read from request threads without a lock.
std::atomic<int64_t> g_idle{SessionLifetimes{}.idle};
std::atomic<int64_t> g_absolute{SessionLifetimes{}.absolute};
}  // namespace

void setSessionLifetimes(SessionLifetimes lifetimes) {
  g_idle = lifetimes.idle;
  g_absolute = lifetimes.absolute;
}

std::optional<TokenOwner> authenticate(Store& store, const Request& request) {
  std::string token = request.bearer();
  // Empty or overlong tokens are refused before any hashing or store lookup.
  if (token.empty() || token.size() > 256) return std::nullopt;
  return store.tokenOwner(tokenHash(token), unixNow(), g_idle, g_absolute);
}

Response unauthorized() { return errorResponse(401, "unauthorized"); }

Response rateLimited(int64_t retryAfterSeconds) {
  Response r = errorResponse(429, "rate_limited");
  // A wait of 0 or less is sent as 1.
  r.headers.emplace_back("retry-after", std::to_string(std::max<int64_t>(1, retryAfterSeconds)));
  return r;
}

Response badRequest(const std::string& code, const std::string& field, unsigned status) {
  Json body = Json::object();
  body["error"] = code;
  if (!field.empty()) body["field"] = field;
  return jsonResponse(status, body);
}

}  // namespace vora::service
