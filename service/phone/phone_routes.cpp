// The phone directory: devices announce their endpoint and address; callers find them by name,
// handle or endpoint.
#include "service/api/requests.h"
#include "service/auth/sessions.h"
#include "service/core/crypto.h"
#include "service/routes.h"

namespace vora::service {

namespace {
constexpr int kMaxMatches = 20;
constexpr size_t kMaxQuery = 200;

std::string trimmed(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}
}  // namespace

void addPhoneRoutes(Router& router, Context& ctx) {
  Store& store = ctx.store;

  router.add(Method::Post, "/v1/phone/here", [&store](const Request& req) {
    auto owner = authenticate(store, req);
    if (!owner) return unauthorized();
    auto p = parsePhoneHere(req.body);
    if (!p) return badRequest(p.error, p.field);
    store.phoneHere({p.value->endpoint, owner->account.id, p.value->addr,
                     owner->account.displayName, owner->account.handle},
                    unixNow());
    return jsonResponse(200, {{"ok", true}});
  });

  router.add(Method::Get, "/v1/phone/find", [&store](const Request& req) {
    auto owner = authenticate(store, req);
    if (!owner) return unauthorized();
    std::string q = trimmed(req.queryParam("q"));
    if (q.size() > kMaxQuery) return badRequest("query_invalid", "q");
    Json matches = Json::array();
    if (!q.empty())
      for (const auto& e : store.phoneFind(q, kMaxMatches))
        matches.push_back({{"endpoint", e.endpoint}, {"addr", e.addr}, {"name", e.name}});
    return jsonResponse(200, {{"matches", matches}});
  });
}

}  // namespace vora::service
