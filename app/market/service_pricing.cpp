/*
 * Wraps callService for pricing data: the rate card, fetched with no token, and routes, fetched
 * with the session's token. The helpers take the origin from the state and the destination from a
 * city's centre. routeQuote passes a route into priceTrip when one is given.
 */
#include "app/market/service_pricing.h"

#include "app/core/vora_state.h"
#include "app/market/market_config.h"
#include "app/market/service_call.h"

namespace vora {

QCoro::Task<std::optional<RateCard>> fetchRateCard() {
  ServiceCall call;
  call.path = QStringLiteral("/v1/card");
  call.limit = kRateCardLimit;
  std::optional<Json> body = co_await callService(std::move(call));
  if (!body) co_return std::nullopt;
  // The card is only parsed and returned here; a reply that fromJson refuses gives nothing.
  co_return RateCard::fromJson(*body);
}

QCoro::Task<std::optional<RoadRoute>> roadRoute(TripFix from, TripFix to, std::string token,
                                                std::string mode) {
  ServiceCall call;
  call.verb = "POST";
  call.path = QStringLiteral("/v1/route");
  call.body = roadRouteRequestBody(from, to, mode);
  call.bearerToken = std::move(token);
  call.limit = kRoadRouteLimit;
  std::optional<Json> body = co_await callService(std::move(call));
  if (!body) co_return std::nullopt;
  co_return readRoadRoute(*body);
}

QCoro::Task<std::optional<int64_t>> trafficMinutes(TripFix from, TripFix to, std::string token) {
  // Uses the default DRIVE mode.
  std::optional<RoadRoute> route = co_await roadRoute(from, to, std::move(token));
  if (!route) co_return std::nullopt;
  co_return route->minutes;
}

// A value-initialised TripFix stands in when the state has no position.
TripFix originOf(const VoraState& state) { return state.fix.value_or(TripFix{}); }

TripQuote routeQuote(const VoraState& state, std::string_view destinationCityId,
                     std::string_view kind, const std::optional<RoadRoute>& road,
                     std::string_view vehicle, int64_t hours) {
  TripFix from = originOf(state);
  // An unknown city id prices to the first city, because city() falls back to it.
  const City& to = city(destinationCityId);
  std::optional<int64_t> meters, minutes;
  if (road) {
    // readRoadRoute stores 0 metres when the reply had none. pricedLeg refuses 0 as below
    // minMeters and uses the road estimate, while still keeping the route's minutes.
    meters = road->distanceMeters;
    minutes = road->minutes;
  }
  return priceTrip(kind, from.latitude, from.longitude, to.latitude, to.longitude, hours, meters,
                   minutes, vehicle);
}

QCoro::Task<std::optional<RoadRoute>> roadTo(const VoraState& state,
                                             std::string destinationCityId) {
  TripFix from = originOf(state);
  const City& to = city(destinationCityId);
  // No session or no token gives an empty token, so no authorization header is sent.
  std::string token = state.session ? state.session->token.value_or("") : "";
  co_return co_await roadRoute(from, TripFix{to.latitude, to.longitude}, std::move(token), "DRIVE");
}

}  // namespace vora
