// The phone directory: devices announce their endpoint and address; callers find them by name,
// handle or endpoint.
#include "app/identity/key_rules.h"
#include "p2p/z32.h"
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
// An endpoint is the device's public key. Its entry belongs to the account that announced it
// first; another account (the same device after a new sign-in) takes it over with the key's
// signature of the account id and the address.
bool signedByEndpoint(const PhoneHereRequest& r, const std::string& accountId) {
  auto key = p2p::z32Decode(r.endpoint);
  if (!key || key->size() != 32) return false;
  return verifyKeyProof(encodeKey(std::vector<unsigned char>(key->begin(), key->end())), r.signature,
                        "phone-here/" + accountId, r.addr);
}

}  // namespace

void addPhoneRoutes(Router& router, Context& ctx) {
  Store& store = ctx.store;

  router.add(Method::Post, "/v1/phone/here", [&store](const Request& req) {
    auto owner = authenticate(store, req);
    if (!owner) return unauthorized();
    auto p = parsePhoneHere(req.body);
    if (!p) return badRequest(p.error, p.field);
    const PhoneHereRequest& r = *p.value;
    bool takeOver = false;
    if (!r.signature.empty()) {
      takeOver = signedByEndpoint(r, owner->account.id);
      if (!takeOver) return errorResponse(403, "signature_invalid");
    }
    if (!store.phoneHere({r.endpoint, owner->account.id, r.addr, owner->account.displayName,
                          owner->account.handle},
                         takeOver, unixNow()))
      return errorResponse(403, "endpoint_taken");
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
