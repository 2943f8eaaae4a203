// Safety reports, the suspended partner list and a partner's own review status.
#include "service/api/requests.h"
#include "service/auth/sessions.h"
#include "service/core/crypto.h"
#include "service/routes.h"

namespace vora::service {

namespace {
// Builds the report as the client sees it. The reporter and createdAt fields are left out, so a
// reporter's own list carries neither.
Json reportJson(const Report& r) {
  return {{"id", r.id},         {"kind", r.kind},     {"category", r.category},
          {"subjectId", r.subjectId}, {"status", r.status}, {"note", r.note},
          {"appeal", r.appeal}};
}
}  // namespace

void addTrustRoutes(Router& router, Context& ctx) {
  Store& store = ctx.store;
  // The store is captured by reference, so the context's store must outlive every route added
  // here. The daily limit is read once and copied into the lambda.
  const int reportsPerDay = ctx.settings.reportsPerDay;

  router.add(Method::Post, "/v1/report", [&store, reportsPerDay](const Request& req) {
    auto owner = authenticate(store, req);
    if (!owner) return unauthorized();
    auto p = parseReport(req.body);
    if (!p) return badRequest(p.error, p.field);
    Report r;
    // Eight random bytes give 16 hex characters after the prefix.
    r.id = "rpt_" + hexOf(randomBytes(8));
    r.reporter = owner->account.id;
    r.kind = "safety";
    r.category = p.value->category;
    r.subjectId = p.value->subjectId;
    r.status = "suspended";
    r.createdAt = unixNow();
    // The window starts 86400 seconds before now, so the limit counts the last day's reports. The
    // answer is built from `filed`, not `r`, because an open report by the same reporter on the
    // same subject is answered again with its own id and status.
    auto filed = store.fileReport(r, reportsPerDay, r.createdAt - 86400);
    if (!filed) return rateLimited(3600);
    return jsonResponse(200, {{"id", filed->id}, {"status", filed->status}});
  });

  // Needs no sign-in: any caller gets the staff ids of every suspended partner.
  router.add(Method::Get, "/v1/suspended", [&store](const Request&) {
    Json ids = Json::array();
    for (auto& id : store.suspendedPartners()) ids.push_back(id);
    return jsonResponse(200, {{"staffIds", ids}});
  });

  router.add(Method::Get, "/v1/driver/status", [&store](const Request& req) {
    auto owner = authenticate(store, req);
    if (!owner) return unauthorized();
    // An account with no partner link is looked up as its own partner id.
    std::string partnerId = store.partnerOf(owner->account.id).value_or(owner->account.id);
    Partner fresh;
    fresh.id = partnerId;
    // A partner with no stored row reads as the Partner defaults: review "none", an empty note,
    // not suspended.
    Partner partner = store.partner(partnerId).value_or(fresh);
    Json reports = Json::array();
    // Lists the reports this account filed as reporter, not reports about its partner.
    for (const auto& r : store.reportsBy(owner->account.id)) reports.push_back(reportJson(r));
    Json body = Json::object();
    body["partnerId"] = partnerId;
    body["review"] = partner.review;
    body["note"] = partner.note;
    body["suspended"] = partner.suspended;
    body["reports"] = reports;
    return jsonResponse(200, body);
  });
}

}  // namespace vora::service
