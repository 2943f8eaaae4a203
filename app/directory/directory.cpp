/*
 * Derives figures from the constant directory tables: localized wording and durations, simulated
 * network speeds with the fastest pick, issued line ranges, cent-based bulk prices, two-way
 * passages, delivery pricing between cities, hospital lists with a nearest search, and the parsing
 * of pasted item lists. simPaces feeds fastestIsp inside multiNet, bulkUsd prices both issueLines
 * and landedUsd, careSites feeds nearestCare, and readBulk hands each non-blank line to oneBulk.
 * Quantities go through clampCount before any multiplication. Each function rebuilds its result
 * from the tables on every call and keeps no state of its own.
 */
#include "app/directory/directory.h"

#include <algorithm>
#include <cmath>

#include "app/core/text.h"
#include "app/listings/cambodia_rules.h"
#include "app/market/market_config.h"
#include "app/market/saturating.h"

namespace vora {
namespace {

// Upper bound for order quantities; haulCount also uses it as the point where its result stops
// growing.
constexpr int64_t kMaxCount = 1000000;

// Zero or negative counts become 1 and larger ones the cap, e.g. 0 → 1 and 2,000,000 → 1,000,000,
// so every priced order has at least one unit and a bounded product.
int64_t clampCount(int64_t count) { return std::clamp<int64_t>(count, 1, kMaxCount); }

}  // namespace

std::string_view pick(std::string_view lang, std::string_view km, std::string_view en) {
  return isKhmerLocale(lang) ? km : en;
}

// Below an hour only minutes are shown, otherwise whole hours plus any remainder: 125 gives h 2, m
// 5 → "2 h 5 m", and 120 gives "2 h". English uses " min" alone but " m" after hours. Negative
// input takes the first branch.
std::string clock(std::string_view lang, int64_t minutes) {
  if (minutes < 60) return std::to_string(minutes) + std::string(pick(lang, " នាទី", " min"));
  const int64_t h = minutes / 60;
  const int64_t m = minutes % 60;
  if (m != 0) {
    return std::to_string(h) + std::string(pick(lang, " ម៉ោង ", " h ")) + std::to_string(m) +
           std::string(pick(lang, " នាទី", " m"));
  }
  return std::to_string(h) + std::string(pick(lang, " ម៉ោង", " h"));
}

std::vector<IspPace> simPaces(std::string_view cityId, int64_t tick) {
  const auto all = cities();
  const City* found = findCity(cityId);
  // The city's index, taken as the found entry's offset from the start of cities(); an unknown id
  // uses 0.
  const int64_t c = found ? found - all.data() : 0;
  // (tick + c) mod 4, non-negative, without overflowing near the ends of the range.
  const int64_t boosted = ((tick % 4 + c % 4) % 4 + 4) % 4;
  std::vector<IspPace> paces;
  const auto& nets = hostNets();
  paces.reserve(nets.size());
  for (int64_t i = 0; i < static_cast<int64_t>(nets.size()); ++i) {
    // Spreads paces across cities and networks. Example: c 2, i 1 gives b 45, so 45 + 60 = 105
    // Mbps, or 145 when boosted is 1 (tick 3: (3 + 2) % 4 = 1). The boost index wraps at 4,
    // matching the four host networks.
    const int64_t b = 11 * c + 23 * i;
    paces.push_back({nets[i].id, static_cast<double>(b % 50 + 60 + (i == boosted ? 40 : 0))});
  }
  return paces;
}

std::string fastestIsp(const std::optional<std::string>& current, const std::vector<IspPace>& paces) {
  // With no paces the current network stands, or a fixed default id when there is none.
  if (paces.empty()) return current.value_or("cellcard");
  const IspPace* best = &paces.front();
  for (const auto& pace : paces) {
    // Only a strictly faster pace replaces the best, so ties keep the earlier entry, except that
    // an equal pace on the current network wins: A 100 and B 100 with current B gives B.
    if (pace.mbps > best->mbps || (pace.mbps == best->mbps && current && pace.hostId == *current)) {
      best = &pace;
    }
  }
  return best->hostId;
}

MultiNet multiNet(std::string_view cityId, const std::optional<std::string>& current, int64_t tick) {
  // Paces are stored first because fastestIsp reads them from the struct.
  MultiNet net{simPaces(cityId, tick), {}};
  net.fastest = fastestIsp(current, net.paces);
  return net;
}

IssuedLines issueLines(int64_t count, std::string_view planId, double lineUsd) {
  const int64_t n = clampCount(count);
  std::string prefix = "VORA-";
  // Only ASCII a to z are upper-cased, so plan "m30" gives a prefix ending "M30-".
  for (char ch : planId) prefix += (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch;
  prefix += '-';
  std::string number = std::to_string(n);
  // Pads to six digits: 3 → "000003", while 1,000,000 keeps its seven. The first line is always
  // number 000001.
  if (number.size() < 6) number.insert(0, 6 - number.size(), '0');
  return {n, prefix + "000001", prefix + number, bulkUsd(n, lineUsd)};
}

double bulkUsd(int64_t count, double unitUsd) {
  // Works in whole cents: 3 units at 4.50 is 450 × 3 = 1350 cents, returned as 13.50. The product
  // goes through sat::mul, not plain multiplication.
  return fromCents(sat::mul(clampCount(count), toCents(unitUsd)));
}

std::vector<TownLink> populatedTowns() {
  std::vector<TownLink> towns;
  // Every city gets the same 10 and "5G+", so populatedSaturated is always true, and also true
  // with no cities, since all_of over an empty range is true.
  for (const City& city : cities()) towns.push_back({std::string(city.id), 10, "5G+"});
  return towns;
}

bool populatedSaturated() {
  const auto towns = populatedTowns();
  return std::all_of(towns.begin(), towns.end(), [](const TownLink& t) { return t.saturated(); });
}

std::vector<Passage> passages() {
  std::vector<Passage> out;
  out.reserve(outboundPassages().size() * 2);
  for (const Passage& p : outboundPassages()) {
    out.push_back(p);
    // The return leg keeps price, minutes and operator; only the cities swap and the id gains a
    // suffix.
    Passage back = p;
    back.id += "_back";
    std::swap(back.fromCity, back.toCity);
    out.push_back(std::move(back));
  }
  return out;
}

std::vector<Passage> passagesBetween(std::string_view fromCity, std::string_view toCity) {
  std::vector<Passage> out;
  // The temporary from passages() lives until the loop ends, so its matches can be moved out.
  // Direction counts: only legs running from fromCity to toCity match.
  for (Passage& p : passages()) {
    if (p.fromCity == fromCity && p.toCity == toCity) out.push_back(std::move(p));
  }
  return out;
}

int64_t haulCount(int64_t quantity) {
  if (quantity < 1) return 1;
  // Runs of 20 rounded up: 20 → 1, 21 → 2, 45 → 3. Above the cap the result is 1,000,000 / 20.
  if (quantity <= kMaxCount) return (quantity + 19) / 20;
  return 50000;
}

double landedUsd(int64_t quantity, double runUsd, double unitUsd) {
  const int64_t n = clampCount(quantity);
  // Example: 45 units at 2.00 with a 4.50 run gives 90.00 + 3 × 4.50 = 103.50.
  return bulkUsd(n, unitUsd) + bulkUsd(haulCount(n), runUsd);
}

std::optional<std::string> tradeBlock(std::string_view fromCity, std::string_view toCity) {
  // Any two known cities pass, the same city twice included.
  if (findCity(fromCity) && findCity(toCity)) return std::nullopt;
  return "unknown_place";
}

TripQuote shipQuote(std::string_view fromCity, std::string_view toCity) {
  const City& from = city(fromCity);
  const City& to = city(toCity);
  return priceTrip("delivery", from.latitude, from.longitude, to.latitude, to.longitude);
}

std::optional<TripQuote> shipBetween(std::string_view fromCity, std::string_view toCity) {
  // A set block means an unknown city, so no quote is made and city() is never reached with that
  // id.
  if (tradeBlock(fromCity, toCity)) return std::nullopt;
  return shipQuote(fromCity, toCity);
}

std::string proofTag(std::string_view proof) { return text::utf16Prefix(proof, 12); }

TripQuote ambulanceQuote(double fromLat, double fromLng, double toLat, double toLng) {
  return priceTrip("ride", fromLat, fromLng, toLat, toLng, 0, std::nullopt, std::nullopt,
                   "ambulance");
}

std::vector<CareSite> careSites() {
  std::vector<CareSite> sites = namedCareSites();
  const size_t named = sites.size();
  for (const City& city : cities()) {
    // Only the named entries are searched, so referral sites appended by this loop never count as
    // cover.
    const bool covered = std::any_of(sites.begin(), sites.begin() + named,
                                     [&](const CareSite& s) { return s.cityId == city.id; });
    if (covered) continue;
    // The referral id is "ref_" plus the city id, placed at the city's own coordinates.
    sites.push_back({"ref_" + std::string(city.id), std::string(city.nameEn) + " Referral Hospital",
                     "មន្ទីរពេទ្យបង្អែក" + std::string(city.nameKm), std::string(city.id),
                     city.latitude, city.longitude});
  }
  return sites;
}

CareSite nearestCare(double lat, double lng) {
  std::vector<CareSite> sites = careSites();
  // Starts from the first site and switches only on a strictly shorter distance, so ties keep the
  // earlier site.
  size_t best = 0;
  double bestKm = kmBetween(lat, lng, sites[0].lat, sites[0].lng);
  for (size_t i = 1; i < sites.size(); ++i) {
    const double km = kmBetween(lat, lng, sites[i].lat, sites[i].lng);
    if (km < bestKm) {
      best = i;
      bestKm = km;
    }
  }
  return std::move(sites[best]);
}

std::optional<BulkRow> oneBulk(std::string_view line) {
  // The last "|" or "," wins, so "Rice, 5 kg, 5" splits into "Rice, 5 kg" and "5".
  const size_t bar = line.rfind('|');
  const size_t comma = line.rfind(',');
  // Missing separators count as position -1.
  const int64_t s = std::max(bar == std::string_view::npos ? -1 : static_cast<int64_t>(bar),
                             comma == std::string_view::npos ? -1 : static_cast<int64_t>(comma));
  // A separator at position 0 (no name) or at the last character (no price) is rejected, as is a
  // line with none, whose position is -1.
  if (!(s > 0 && s < static_cast<int64_t>(line.size()) - 1)) return std::nullopt;
  std::string name = text::trim(line.substr(0, s));
  const std::optional<double> price = text::decimal(text::trim(line.substr(s + 1)));
  // The price must parse and be above zero; "0" and "-2" fail.
  if (name.empty() || !price || !(*price > 0)) return std::nullopt;
  return BulkRow{std::move(name), *price};
}

BulkSheet readBulk(std::string_view text) {
  BulkSheet sheet;
  size_t start = 0;
  // The <= gives one pass to a final line without a newline; after a trailing newline start moves
  // past the end and the loop stops. Empty text yields one empty piece, then the item_invalid
  // result.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view piece = text.substr(start, end - start);
    if (end < text.size() && !piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
    start = end + 1;

    const std::string line = text::trim(piece);
    if (line.empty()) continue;
    std::optional<BulkRow> row = oneBulk(line);
    // The first bad line discards every row already read.
    if (!row) return {{}, "item_invalid"};
    if (!CambodiaRules::containsKhmer(row->name)) return {{}, "item_khmer"};
    sheet.rows.push_back(std::move(*row));
  }
  if (sheet.rows.empty()) return {{}, "item_invalid"};
  return sheet;
}

bool charterCleared() {
  // Every clearance in the table is set, so this returns true.
  const auto& all = clearances();
  return std::all_of(all.begin(), all.end(), [](const Clearance& c) { return c.cleared; });
}

}  // namespace vora
