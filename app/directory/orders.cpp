/*
 * Builds the Booking records the directory hands to checkout for SIM lines, hotspots, fixed-line
 * plans, passage seats, ambulances and shipped goods, along with search filters and the network
 * reading. Most goods bookings start from goodsBooking, which fixes the kind and card, then add a
 * localized title, a price from bulkUsd and a detail string shaped "<kind>:<id> x<n>". Ambulance
 * and shipped-goods bookings also copy distance, minutes, proof and card from a TripQuote.
 * NetReading keeps the city, the data network and a tick between calls: follow reads only on first
 * use or a new city, while recheck advances the tick.
 */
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

// Returns a view into the caller's text; nothing is copied.
std::string_view trimmed(std::string_view text) {
  const auto space = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// A goods booking of the directory: no vehicle, trip or proof.
Booking goodsBooking(std::string title, double usd, std::string detail) {
  Booking b;
  b.kind = BookKind::goods;
  b.title = std::move(title);
  b.amountUsd = usd;
  b.detail = std::move(detail);
  // Every booking built by this helper carries the same fixed card value.
  b.card = "zwhv-sq-2";
  return b;
}

std::string times(int64_t quantity) { return " x" + std::to_string(quantity); }

}  // namespace

void NetReading::follow(std::string_view city) {
  // This city already has a reading, so data is kept.
  if (data && city == cityId) return;
  cityId = std::string(city);
  // The old data goes in as the current network, so an equal pace keeps it.
  data = read(city).fastest;
}

void NetReading::recheck(std::string_view city) {
  // The tick rises before reading, moving the boost on by one network: in city index 0 it moves
  // from network 0 at tick 0 to network 1 at tick 1. cityId is left unchanged.
  ++tick;
  data = read(city).fastest;
}

const HostNet* hostNet(std::string_view id) {
  for (const HostNet& net : hostNets()) {
    // Points into the static table, so the pointer stays valid.
    if (net.id == id) return &net;
  }
  return nullptr;
}

std::string issuedRange(const IssuedLines& lines) {
  return lines.firstLine + " → " + lines.lastLine + " · " + std::to_string(lines.count);
}

Booking linesBooking(std::string_view lang, const MobilePlan& plan, const HostNet& data, int64_t count) {
  // issueLines clamps count, so the price, the range and the "x<n>" all use the clamped figure.
  const IssuedLines lines = issueLines(count, plan.id, plan.usd);
  return goodsBooking(std::string(plan.nameFor(lang)) + " · " + std::string(data.nameFor(lang)), lines.usd,
                      "mvno:" + plan.id + ":multi:" + data.id + " " + lines.firstLine + ".." +
                          lines.lastLine + times(lines.count));
}

Booking hotspotBooking(std::string_view lang, const HomeHotspot& hotspot, int64_t quantity) {
  return goodsBooking(std::string(hotspot.nameFor(lang)) + " × " + std::to_string(quantity),
                      bulkUsd(quantity, hotspot.usd), "hotspot:" + hotspot.id + times(quantity));
}

Booking fiberBooking(std::string_view lang, const FiberPlan& plan, int64_t quantity) {
  return goodsBooking(std::string(plan.nameFor(lang)) + " × " + std::to_string(quantity),
                      bulkUsd(quantity, plan.usd), "fiber:" + plan.id + times(quantity));
}

bool fiberMatches(const FiberPlan& plan, std::string_view search) {
  // A blank or whitespace-only search matches every plan.
  const std::string wanted = lower(trimmed(search));
  if (wanted.empty()) return true;
  return lower(plan.name).find(wanted) != std::string::npos ||
         lower(plan.nameKm).find(wanted) != std::string::npos;
}

Booking seatsBooking(std::string_view lang, const Passage& passage, int64_t seats) {
  return goodsBooking(std::string(passage.operatorFor(lang)) + " × " + std::to_string(seats),
                      bulkUsd(seats, passage.usd),
                      std::string(passage.way == Way::air ? "air" : "bus") + ":" + passage.id + times(seats));
}

CareSite careSiteFor(std::string_view chosenId, double lat, double lng) {
  // An empty id skips the scan; an id that is not found also falls back to the nearest site.
  if (!chosenId.empty()) {
    for (const CareSite& site : careSites()) {
      if (site.id == chosenId) return site;
    }
  }
  return nearestCare(lat, lng);
}

std::string ambulanceTitle(std::string_view lang, const CareSite& site, int64_t count) {
  const std::string name(site.nameFor(lang));
  // The Khmer word is the same for one and many; only the English changes.
  if (count == 1) return std::string(pick(lang, "រថយន្តសង្គ្រោះ", "Ambulance")) + " · " + name;
  return std::to_string(count) + " " + std::string(pick(lang, "រថយន្តសង្គ្រោះ", "ambulances")) +
         " · " + name;
}

double ambulancesUsd(const TripQuote& quote, int64_t count) {
  // The quote's cents become dollars and bulkUsd turns them back into cents: 1250 cents for 2
  // ambulances gives 25.00.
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
  // English takes the plural for every count except 1, including 0.
  return n + (runs == 1 ? " run" : " runs") + " · " + moneyUsd(runUsd) + " each";
}

Booking shelfBooking(std::string_view title, std::string_view key, int64_t quantity,
                     double unitUsd, const TripQuote& quote) {
  Booking b;
  b.kind = BookKind::goods;
  b.title = std::string(title) + " × " + std::to_string(quantity);
  // The goods price plus one run price per 20 units, both counted on the clamped quantity.
  b.amountUsd = landedUsd(quantity, runUsd(quote), unitUsd);
  // Ends with the proof's first 12 characters, e.g. "shelf:<good> x45 ship:<tag>".
  b.detail = std::string(key) + " x" + std::to_string(quantity) + " ship:" + proofTag(quote.proof);
  b.meters = quote.meters;
  b.minutes = quote.minutes;
  b.proof = quote.proof;
  b.card = quote.card;
  return b;
}

}  // namespace vora
