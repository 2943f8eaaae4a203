// The endpoint modules. Each adds its routes to the router; serve() calls them in order.
#pragma once

#include "service/core/context.h"
#include "service/http/router.h"

namespace vora::service {

class Ledger;
class RedisLink;
class Rooms;

// `redis` is null for a service on its own.
void addHealthRoutes(Router& router, Context& ctx, const RedisLink* redis);
void addSignInRoutes(Router& router, Context& ctx);
void addPasskeyRoutes(Router& router, Context& ctx);
void addProviderRoutes(Router& router, Context& ctx);
void addLedgerRoutes(Router& router, Context& ctx, Ledger& ledger);
void addTrustRoutes(Router& router, Context& ctx);
void addDriverRoutes(Router& router, Context& ctx);
// A driver's stored profile with its staff id and the review as it stands, documents included:
// for the account itself and the admin only.
Json driverProfileAnswer(Store& store, const DriverApplication& application);
void addPhoneRoutes(Router& router, Context& ctx);
void addCardRoutes(Router& router, Context& ctx);
void addRouteRoutes(Router& router, Context& ctx);
void addRoomRoutes(Router& router, Context& ctx, Rooms& rooms);

}  // namespace vora::service
