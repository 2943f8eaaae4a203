#include "service/auth/sessions.h"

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

std::optional<TokenOwner> authenticate(Store& store, const Request& request) {
  std::string token = request.bearer();
  if (token.empty() || token.size() > 256) return std::nullopt;
  return store.tokenOwner(tokenHash(token));
}

Response unauthorized() { return errorResponse(401, "unauthorized"); }

Response badRequest(const std::string& code, const std::string& field, unsigned status) {
  Json body = Json::object();
  body["error"] = code;
  if (!field.empty()) body["field"] = field;
  return jsonResponse(status, body);
}

}  // namespace vora::service
