#include "app/directory/orders.h"

#include <algorithm>
#include <cctype>

#include "app/market/market_config.h"

namespace vora {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string_view trimmed(std::string_view text) {
  const auto space = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

Booking seatsBooking(std::string_view lang, const Passage& passage, int64_t seats) {
  Booking b;
  b.kind = BookKind::goods;
  b.title = std::string(passage.operatorFor(lang)) + " × " + std::to_string(seats);
  b.amountUsd = bulkUsd(seats, passage.usd);
  b.detail = std::string(passage.way == Way::air ? "air" : "bus") + ":" + passage.id + " x" +
             std::to_string(seats);
  b.card = "zwhv-sq-2";
  return b;
}

CareSite careSiteFor(std::string_view chosenId, double lat, double lng) {
  if (!chosenId.empty()) {
    for (const CareSite& site : careSites()) {
      if (site.id == chosenId) return site;
    }
  }
  return nearestCare(lat, lng);
}

std::string ambulanceTitle(std::string_view lang, const CareSite& site, int64_t count) {
  const std::string name(site.nameFor(lang));
  if (count == 1) return std::string(pick(lang, "រថយន្តសង្គ្រោះ", "Ambulance")) + " · " + name;
  return std::to_string(count) + " " + std::string(pick(lang, "រថយន្តសង្គ្រោះ", "ambulances")) +
         " · " + name;
}

double ambulancesUsd(const TripQuote& quote, int64_t count) {
  return bulkUsd(count, static_cast<double>(quote.cents) / 100.0);
}

Booking ambulanceBooking(std::string_view lang, const CareSite& site, const TripQuote& quote,
                         int64_t count) {
  Booking b;
  b.kind = BookKind::ride;
  b.title = ambulanceTitle(lang, site, count);
  b.amountUsd = ambulancesUsd(quote, count);
  b.detail = "ambulance:" + site.id + " x" + std::to_string(count);
  b.vehicleId = "ambulance";
  b.meters = quote.meters;
  b.minutes = quote.minutes;
  b.proof = quote.proof;
  b.card = quote.card;
  return b;
}

bool goodMatches(const ShelfGood& good, std::string_view search) {
  const std::string wanted = lower(trimmed(search));
  if (wanted.empty()) return true;
  const std::string text =
      lower(good.title + " " + good.titleKm + " " + good.seller + " " + good.sellerKm);
  return text.find(wanted) != std::string::npos;
}

double runUsd(const TripQuote& quote) { return static_cast<double>(quote.cents) / 100.0; }

std::string runsLine(std::string_view lang, int64_t runs, double runUsd) {
  const std::string n = std::to_string(runs);
  if (isKhmerLocale(lang)) return "ដឹក " + n + " ជើង · " + moneyUsd(runUsd) + " ក្នុងមួយជើង";
  return n + (runs == 1 ? " run" : " runs") + " · " + moneyUsd(runUsd) + " each";
}

Booking shelfBooking(std::string_view title, std::string_view key, int64_t quantity,
                     double unitUsd, const TripQuote& quote) {
  Booking b;
  b.kind = BookKind::goods;
  b.title = std::string(title) + " × " + std::to_string(quantity);
  b.amountUsd = landedUsd(quantity, runUsd(quote), unitUsd);
  b.detail = std::string(key) + " x" + std::to_string(quantity) + " ship:" + proofTag(quote.proof);
  b.meters = quote.meters;
  b.minutes = quote.minutes;
  b.proof = quote.proof;
  b.card = quote.card;
  return b;
}

}  // namespace vora
