// Sign-in through outside providers: OAuth 2 authorization code flow with PKCE, one pending
// sign-in per start, finished by the provider's redirect to the callback and picked up by the
// app's polling.
#include "service/api/requests.h"
#include "service/auth/sessions.h"
#include "service/core/crypto.h"
#include "service/core/log.h"
#include "service/core/outbound.h"
#include "service/http/offload.h"
#include "service/routes.h"

namespace vora::service {

namespace {

// A pending sign-in expires this long after start, and start sends it as the Retry-After when the
// per-address limit refuses a new one.
constexpr int64_t kPendingLifetime = 10 * 60;
// The same redirect URL is sent in the authorize URL and in the token exchange, as OAuth 2
// requires the two to match.
constexpr std::string_view kCallbackPath = "/v1/auth/provider/callback";

// Joins the pairs as k=v with & between them, percent-encoding both sides; an empty list gives an
// empty string.
std::string formEncode(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string out;
  for (const auto& [k, v] : fields) {
    if (!out.empty()) out += '&';
    out += percentEncode(k) + "=" + percentEncode(v);
  }
  return out;
}

// A minimal page for the browser window the provider redirected to, since the app learns the
// outcome by polling and not from this page.
Response page(unsigned status, const std::string& text) {
  return htmlResponse(status, "<!doctype html><meta charset=\"utf-8\"><title>Vora</title><p>" +
                                  text + "</p>");
}

struct ProviderUser {
  std::string subject;  // empty on failure
  std::string displayName;
};

// Exchanges the code and reads the user, over the network only (the outbound pool's work).
ProviderUser askProvider(const std::string& name, const ProviderSettings& p,
                         const std::string& redirect, const std::string& code,
                         const std::string& verifier) {
  // The PKCE verifier goes only to the token endpoint; the authorize URL carried just its SHA-256,
  // so only the starter of the flow can complete the exchange.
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
  // A failed request, unreadable JSON or missing access token all end as an empty user, logged
  // with the token response's status and error.
  auto tokenJson = token.ok() ? jr::parse(token.body) : std::nullopt;
  std::string access = tokenJson ? jr::textOr(*tokenJson, "access_token", "") : "";
  if (access.empty()) {
    log::error("provider_token_failed", {{"provider", name}, {"status", token.status}, {"error", token.error}});
    return {};
  }
  auto info = httpGet(p.userInfoUrl, {{"authorization", "Bearer " + access}, {"accept", "application/json"}}, 15);
  auto user = info.ok() ? jr::parse(info.body) : std::nullopt;
  // The subject is read from the provider's configured id field; an empty one or one longer than
  // 256 characters counts as failure.
  std::string subject = user ? jr::textOr(*user, p.idField, "") : "";
  if (subject.empty() || subject.size() > 256) {
    log::error("provider_user_failed", {{"provider", name}, {"status", info.status}});
    return {};
  }
  std::string display = user ? jr::textOr(*user, p.nameField, "") : "";
  // A missing or overlong name becomes the provider name plus " user", e.g. "x user" for a
  // provider named x.
  if (display.empty() || display.size() > 200) display = name + " user";
  return {subject, display};
}

}  // namespace

void addProviderRoutes(Router& router, Context& ctx) {
  Store& store = ctx.store;
  const Settings& settings = ctx.settings;

  router.add(Method::Post, "/v1/auth/provider/start", [&store, &settings](const Request& req) {
    auto p = parseProviderStart(req.body);
    if (!p) return badRequest(p.error, p.field);
    auto it = settings.providers.find(p.value->provider);
    // An unknown provider and one that is not configured are both answered 503.
    if (it == settings.providers.end() || !it->second.configured())
      return errorResponse(503, "provider_unconfigured");
    const ProviderSettings& ps = it->second;
    PendingSignIn pending;
    // The pending id goes to the app for polling. The state goes only into the authorize URL, and
    // only its hash is stored, so the callback finds the sign-in from the state alone.
    pending.id = randomText(24);
    std::string state = randomText(32);
    pending.provider = it->first;
    pending.stateHash = sha256Hex(state);
    // The verifier is kept as is because the callback must send it to the token endpoint.
    pending.verifier = randomText(32);
    pending.status = "pending";
    int64_t now = unixNow();
    pending.expiresAt = now + kPendingLifetime;
    if (!store.putPending(pending, req.address, settings.pendingPerAddress, now))
      return rateLimited(kPendingLifetime);
    // S256 PKCE: the code challenge is the base64url of the verifier's SHA-256.
    Digest challenge = sha256(pending.verifier);
    // Joins with & when the configured authorize URL already carries a query, and with ?
    // otherwise.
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

  // Store work on the workers, the provider's answers on the outbound pool.
  auto& workers = ctx.workers;
  auto& outbound = ctx.outbound;
  router.addAsync(Method::Get, std::string(kCallbackPath),
                  [&store, &settings, &workers, &outbound](const Request& req) -> asio::awaitable<Response> {
    std::string state = req.queryParam("state");
    auto pending = co_await offload(workers, [&] {
      // An empty state is not looked up and leads to the expired page.
      return state.empty() ? std::nullopt : store.pendingByState(sha256Hex(state));
    });
    // An unknown, already finished or expired sign-in all get the same expired page.
    if (!pending || pending->status != "pending" || pending->expiresAt < unixNow())
      co_return page(400, "This sign-in link has expired. Start again in Vora.");
    const std::string& id = pending->id;
    // Any error parameter from the provider finishes the sign-in as provider_denied, which the app
    // sees on its next poll.
    if (!req.queryParam("error").empty()) {
      co_await offload(workers, [&] { store.finishPending(id, "error", "provider_denied", ""); });
      co_return page(200, "Sign-in was cancelled. You can close this window.");
    }
    std::string code = req.queryParam("code");
    auto it = settings.providers.find(pending->provider);
    if (code.empty() || it == settings.providers.end() || !it->second.configured()) {
      co_await offload(workers, [&] { store.finishPending(id, "error", "provider_failed", ""); });
      co_return page(400, "Sign-in failed. Start again in Vora.");
    }
    const std::string& name = pending->provider;
    const ProviderSettings& ps = it->second;
    const std::string redirect = settings.baseUrl() + std::string(kCallbackPath);
    const std::string& verifier = pending->verifier;
    ProviderUser user =
        co_await offload(outbound, [&] { return askProvider(name, ps, redirect, code, verifier); });
    if (user.subject.empty()) {
      co_await offload(workers, [&] { store.finishPending(id, "error", "provider_failed", ""); });
      co_return page(502, "Sign-in failed. Start again in Vora.");
    }
    co_await offload(workers, [&] {
      // loginAccount gets the provider-scoped subject and a fresh account built from it; the
      // handle takes at most the first 64 characters of the subject.
      Account fresh{newAccountId(), name, user.displayName, name + ":" + user.subject.substr(0, 64)};
      Account a = store.loginAccount("provider:" + name, user.subject, fresh, unixNow());
      // Marking the sign-in ready with the account id is what the polling route waits for.
      store.finishPending(id, "ready", "", a.id);
    });
    co_return page(200, "You are signed in. You can close this window and return to Vora.");
  });

  router.addPrefix(Method::Get, "/v1/auth/pending/", [&store](const Request& req) {
    // Everything after the prefix is taken as the pending id, unchanged.
    std::string id = req.path.substr(std::string_view("/v1/auth/pending/").size());
    auto pending = store.pending(id);
    if (!pending) return errorResponse(404, "not_found");
    if (pending->status == "pending") {
      // An expired sign-in still marked pending is reported as error "expired" and is not changed.
      if (pending->expiresAt < unixNow()) return jsonResponse(200, {{"status", "error"}, {"error", "expired"}});
      return jsonResponse(200, {{"status", "pending"}});
    }
    if (pending->status == "error")
      return jsonResponse(200, {{"status", "error"}, {"error", pending->error}});
    // Ready: the first poll takes the session; the pending sign-in is gone afterwards.
    auto account = store.account(pending->accountId);
    // A failed take is answered 404, the same as an unknown id.
    if (!account || !store.takePending(id)) return errorResponse(404, "not_found");
    Response r = sessionResponse(store, *account, pending->provider);
    // The session answer's fields are copied into one object after status "ready", so the app gets
    // status, user and token together.
    Json body = jr::parse(r.body).value_or(Json::object());
    Json out = {{"status", "ready"}};
    for (auto it = body.begin(); it != body.end(); ++it) out[it.key()] = it.value();
    return jsonResponse(200, out);
  });
}

}  // namespace vora::service
