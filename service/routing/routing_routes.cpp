// POST /v1/route.
#include "service/api/requests.h"
#include "service/auth/sessions.h"
#include "service/http/offload.h"
#include "service/routes.h"
#include "service/routing/route_planner.h"

namespace vora::service {

void addRouteRoutes(Router& router, Context& ctx) {
  std::shared_ptr<RoutePlanner> planner = makeRoutePlanner(ctx.settings.osrmUrl);
  auto& outbound = ctx.outbound;
  // The planner may ask a routing server: it runs on the outbound pool, never on the workers.
  router.addAsync(Method::Post, "/v1/route",
                  [planner, &outbound](const Request& req) -> asio::awaitable<Response> {
    auto p = parseRoute(req.body);
    if (!p) co_return badRequest(p.error, p.field);
    const RouteRequest& r = *p.value;
    RoutePlanner& routes = *planner;
    auto a = co_await offload(outbound, [&] {
      return routes.route({r.originLat, r.originLng}, {r.destLat, r.destLng}, r.walk);
    });
    if (!a) co_return errorResponse(502, "route_unavailable");
    co_return jsonResponse(200, {{"minutes", a->minutes}, {"distanceMeters", a->distanceMeters}});
  });
}

}  // namespace vora::service
