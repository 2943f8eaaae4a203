// Pricing data asked of the service: the published rate card and road routes. Every failure
// gives nothing, so pricing falls back to the card in use and the road estimate.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <QCoroTask>

#include "app/core/records.h"
#include "app/market/rate_card.h"
#include "app/market/trip_quote.h"

namespace vora {

class VoraState;

inline constexpr std::chrono::milliseconds kRateCardLimit{8000};
inline constexpr std::chrono::milliseconds kRoadRouteLimit{12000};

// GET /v1/card without authorization, at most 8 s.
QCoro::Task<std::optional<RateCard>> fetchRateCard();

// POST /v1/route, at most 12 s. `mode` is "DRIVE" or "WALK"; the token is sent as a bearer
// token when not empty.
QCoro::Task<std::optional<RoadRoute>> roadRoute(TripFix from, TripFix to, std::string token,
                                                std::string mode = "DRIVE");
// The minutes of the road route, or nothing.
QCoro::Task<std::optional<int64_t>> trafficMinutes(TripFix from, TripFix to, std::string token);

// The state's position, or the default position when there is none.
TripFix originOf(const VoraState& state);

// The booking screens' quote from the state's position to the centre of a city, priced on the
// road route when there is one.
TripQuote routeQuote(const VoraState& state, std::string_view destinationCityId,
                     std::string_view kind, const std::optional<RoadRoute>& road,
                     std::string_view vehicle, int64_t hours = 0);
// The driving route from the state's position to the centre of a city, with the session's token.
QCoro::Task<std::optional<RoadRoute>> roadTo(const VoraState& state,
                                             std::string destinationCityId);

}  // namespace vora
