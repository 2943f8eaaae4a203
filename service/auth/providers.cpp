// Sign-in through outside providers: OAuth 2 authorization code flow with PKCE, one pending
// sign-in per start, finished by the provider's redirect to the callback and picked up by the
// app's polling.
#include "service/api/requests.h"
#include "service/auth/sessions.h"
#include "service/core/crypto.h"
#include "service/core/log.h"
#include "service/core/outbound.h"
#include "service/routes.h"

namespace vora::service {

namespace {

constexpr int64_t kPendingLifetime = 10 * 60;
constexpr std::string_view kCallbackPath = "/v1/auth/provider/callback";

std::string formEncode(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string out;
  for (const auto& [k, v] : fields) {
    if (!out.empty()) out += '&';
    out += percentEncode(k) + "=" + percentEncode(v);
  }
  return out;
}

Response page(unsigned status, const std::string& text) {
  return htmlResponse(status, "<!doctype html><meta charset=\"utf-8\"><title>Vora</title><p>" +
                                  text + "</p>");
}

// Exchanges the code and reads the user; the account id on success, else an error code.
std::pair<std::string, std::string> finishWithProvider(Store& store, const std::string& name,
                                                       const ProviderSettings& p,
                                                       const std::string& redirect,
                                                       const std::string& code,
                                                       const std::string& verifier) {
  auto token = httpPost(p.tokenUrl,
                        {{"content-type", "application/x-www-form-urlencoded"},
                         {"accept", "application/json"}},
                        formEncode({{"grant_type", "authorization_code"},
                                    {"code", code},
                                    {"redirect_uri", redirect},
                                    {"client_id", p.clientId},
                                    {"client_secret", p.clientSecret},
                                    {"code_verifier", verifier}}),
                        15);
  auto tokenJson = token.ok() ? jr::parse(token.body) : std::nullopt;
  std::string access = tokenJson ? jr::textOr(*tokenJson, "access_token", "") : "";
  if (access.empty()) {
    log::error("provider_token_failed", {{"provider", name}, {"status", token.status}, {"error", token.error}});
    return {"", "provider_failed"};
  }
  auto info = httpGet(p.userInfoUrl, {{"authorization", "Bearer " + access}, {"accept", "application/json"}}, 15);
  auto user = info.ok() ? jr::parse(info.body) : std::nullopt;
  std::string subject = user ? jr::textOr(*user, p.idField, "") : "";
  if (subject.empty() || subject.size() > 256) {
    log::error("provider_user_failed", {{"provider", name}, {"status", info.status}});
    return {"", "provider_failed"};
  }
  std::string display = user ? jr::textOr(*user, p.nameField, "") : "";
  if (display.empty() || display.size() > 200) display = name + " user";
  Account fresh{newAccountId(), name, display, name + ":" + subject.substr(0, 64)};
  Account a = store.loginAccount("provider:" + name, subject, fresh, unixNow());
  return {a.id, ""};
}

}  // namespace

void addProviderRoutes(Router& router, Context& ctx) {
  Store& store = ctx.store;
  const Settings& settings = ctx.settings;

  router.add(Method::Post, "/v1/auth/provider/start", [&store, &settings](const Request& req) {
    auto p = parseProviderStart(req.body);
    if (!p) return badRequest(p.error, p.field);
    auto it = settings.providers.find(p.value->provider);
    if (it == settings.providers.end() || !it->second.configured())
      return errorResponse(503, "provider_unconfigured");
    const ProviderSettings& ps = it->second;
    PendingSignIn pending;
    pending.id = randomText(24);
    std::string state = randomText(32);
    pending.provider = it->first;
    pending.stateHash = sha256Hex(state);
    pending.verifier = randomText(32);
    pending.status = "pending";
    pending.expiresAt = unixNow() + kPendingLifetime;
    store.putPending(pending);
    Digest challenge = sha256(pending.verifier);
    std::string url = ps.authorizeUrl + (ps.authorizeUrl.find('?') == std::string::npos ? "?" : "&") +
                      formEncode({{"response_type", "code"},
                                  {"client_id", ps.clientId},
                                  {"redirect_uri", settings.baseUrl() + std::string(kCallbackPath)},
                                  {"scope", ps.scope},
                                  {"state", state},
                                  {"code_challenge", base64UrlEncode(challenge.data(), challenge.size())},
                                  {"code_challenge_method", "S256"}});
    return jsonResponse(200, {{"url", url}, {"pending", pending.id}});
  });

  router.add(Method::Get, std::string(kCallbackPath), [&store, &settings](const Request& req) {
    std::string state = req.queryParam("state");
    auto pending = state.empty() ? std::nullopt : store.pendingByState(sha256Hex(state));
    if (!pending || pending->status != "pending" || pending->expiresAt < unixNow())
      return page(400, "This sign-in link has expired. Start again in Vora.");
    if (!req.queryParam("error").empty()) {
      store.finishPending(pending->id, "error", "provider_denied", "");
      return page(200, "Sign-in was cancelled. You can close this window.");
    }
    std::string code = req.queryParam("code");
    auto it = settings.providers.find(pending->provider);
    if (code.empty() || it == settings.providers.end() || !it->second.configured()) {
      store.finishPending(pending->id, "error", "provider_failed", "");
      return page(400, "Sign-in failed. Start again in Vora.");
    }
    auto [accountId, error] =
        finishWithProvider(store, pending->provider, it->second,
                           settings.baseUrl() + std::string(kCallbackPath), code, pending->verifier);
    if (accountId.empty()) {
      store.finishPending(pending->id, "error", error, "");
      return page(502, "Sign-in failed. Start again in Vora.");
    }
    store.finishPending(pending->id, "ready", "", accountId);
    return page(200, "You are signed in. You can close this window and return to Vora.");
  });

  router.addPrefix(Method::Get, "/v1/auth/pending/", [&store](const Request& req) {
    std::string id = req.path.substr(std::string_view("/v1/auth/pending/").size());
    auto pending = store.pending(id);
    if (!pending) return errorResponse(404, "not_found");
    if (pending->status == "pending") {
      if (pending->expiresAt < unixNow()) return jsonResponse(200, {{"status", "error"}, {"error", "expired"}});
      return jsonResponse(200, {{"status", "pending"}});
    }
    if (pending->status == "error")
      return jsonResponse(200, {{"status", "error"}, {"error", pending->error}});
    // Ready: the first poll takes the session; the pending sign-in is gone afterwards.
    auto account = store.account(pending->accountId);
    if (!account || !store.takePending(id)) return errorResponse(404, "not_found");
    Response r = sessionResponse(store, *account, pending->provider);
    Json body = jr::parse(r.body).value_or(Json::object());
    Json out = {{"status", "ready"}};
    for (auto it = body.begin(); it != body.end(); ++it) out[it.key()] = it.value();
    return jsonResponse(200, out);
  });
}

}  // namespace vora::service
