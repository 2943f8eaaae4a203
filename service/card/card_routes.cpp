// GET /v1/card: the active rate card, the built-in one or the card file's.
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <boost/asio/awaitable.hpp>

#include "app/market/rate_card.h"
#include "service/routes.h"

namespace vora::service {

namespace {
RateCard loadCard(const std::string& path) {
  if (path.empty()) return RateCard::builtIn();
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read card file " + path);
  std::stringstream text;
  text << in.rdbuf();
  auto json = jr::parse(text.str());
  auto card = json ? RateCard::fromJson(*json) : std::nullopt;
  if (!card) throw std::runtime_error("card file " + path + " is not a rate card");
  return *card;
}
}  // namespace

void addCardRoutes(Router& router, Context& ctx) {
  // The card is read once at start; its answer never changes while the service runs.
  auto answer = std::make_shared<const Response>(jsonResponse(200, loadCard(ctx.settings.cardFile).toJson()));
  router.addAsync(Method::Get, "/v1/card", [answer](const Request&) -> asio::awaitable<Response> {
    co_return *answer;
  });
}

}  // namespace vora::service
