// POST /v1/route.
#include "service/api/requests.h"
#include "service/auth/sessions.h"
#include "service/routes.h"
#include "service/routing/route_planner.h"

namespace vora::service {

void addRouteRoutes(Router& router, Context& ctx) {
  std::shared_ptr<RoutePlanner> planner = makeRoutePlanner(ctx.settings.osrmUrl);
  router.add(Method::Post, "/v1/route", [planner](const Request& req) {
    auto p = parseRoute(req.body);
    if (!p) return badRequest(p.error, p.field);
    const RouteRequest& r = *p.value;
    auto a = planner->route({r.originLat, r.originLng}, {r.destLat, r.destLng}, r.walk);
    if (!a) return errorResponse(502, "route_unavailable");
    return jsonResponse(200, {{"minutes", a->minutes}, {"distanceMeters", a->distanceMeters}});
  });
}

}  // namespace vora::service
