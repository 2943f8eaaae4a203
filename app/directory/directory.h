// The built-in service directory: mobile networks and plans, home hotspots, fixed-line operators,
// bus and air passages, hospitals, goods for nationwide trade and charter clearances, with the
// pure functions that derive figures from them. Nothing here is stored or fetched.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/market/trip_quote.h"

namespace vora {

// The Khmer text when the language code is Khmer ("km", also "km_KH"), else the English text.
std::string_view pick(std::string_view lang, std::string_view km, std::string_view en);

// A duration in minutes: "45 min", "1 h", "2 h 5 m" (Khmer: " នាទី", " ម៉ោង").
std::string clock(std::string_view lang, int64_t minutes);

enum class Way { bus, air };
enum class Medium { fiber, cable };

struct HostNet {
  std::string id;
  std::string name;
  std::string nameKm;
  std::string_view nameFor(std::string_view lang) const { return pick(lang, nameKm, name); }
};

struct IspPace {
  std::string hostId;
  double mbps = 0;
  bool operator==(const IspPace&) const = default;
};

struct MultiNet {
  std::vector<IspPace> paces;
  std::string fastest;
};

struct MobilePlan {
  std::string id;
  std::string name;
  std::string nameKm;
  int64_t gb = 0;  // 0: unmetered
  double usd = 0;
  std::string_view nameFor(std::string_view lang) const { return pick(lang, nameKm, name); }
};

struct IssuedLines {
  int64_t count = 0;
  std::string firstLine;
  std::string lastLine;
  double usd = 0;
};

struct HomeHotspot {
  std::string id;
  std::string name;
  std::string nameKm;
  double usd = 0;
  std::string_view nameFor(std::string_view lang) const { return pick(lang, nameKm, name); }
};

struct FiberPlan {
  std::string id;
  std::string name;
  std::string nameKm;
  Medium medium = Medium::fiber;
  double usd = 0;
  int64_t gbps = 10;
  std::string_view nameFor(std::string_view lang) const { return pick(lang, nameKm, name); }
};

struct TownLink {
  std::string cityId;
  int64_t gbps = 0;
  std::string network;
  bool saturated() const { return network.starts_with("5G"); }
};

struct Passage {
  std::string id;
  Way way = Way::bus;
  std::string operatorName;
  std::string operatorKm;
  std::string fromCity;
  std::string toCity;
  double usd = 0;
  int64_t minutes = 0;
  std::string_view operatorFor(std::string_view lang) const {
    return pick(lang, operatorKm, operatorName);
  }
};

struct CareSite {
  std::string id;
  std::string name;
  std::string nameKm;
  std::string cityId;
  double lat = 0;
  double lng = 0;
  std::string_view nameFor(std::string_view lang) const { return pick(lang, nameKm, name); }
};

struct ShelfGood {
  std::string id;
  std::string seller;
  std::string sellerKm;
  std::string cityId;
  std::string title;
  std::string titleKm;
  double usd = 0;
  std::string_view sellerFor(std::string_view lang) const { return pick(lang, sellerKm, seller); }
  std::string_view titleFor(std::string_view lang) const { return pick(lang, titleKm, title); }
};

struct Clearance {
  std::string id;
  std::string ministry;
  std::string ministryKm;
  std::string note;
  std::string noteKm;
  bool cleared = false;
};

struct BulkRow {
  std::string name;
  double usd = 0;
  bool operator==(const BulkRow&) const = default;
};

struct BulkSheet {
  std::vector<BulkRow> rows;
  std::optional<std::string> error;  // "item_invalid" or "item_khmer"; rows empty when set
};

// The constant tables, in their fixed order.
const std::vector<HostNet>& hostNets();
const std::vector<MobilePlan>& mobilePlans();
const std::vector<HomeHotspot>& homeHotspots();
const std::vector<FiberPlan>& fiberPlans();
const std::vector<Passage>& outboundPassages();
const std::vector<CareSite>& namedCareSites();
const std::vector<ShelfGood>& shelfGoods();
const std::vector<Clearance>& clearances();

// The simulated pace of each network in a city at a tick: 60 to 149 Mbps, one network boosted
// by 40, the boost moving on by one network per tick. An unknown city counts as the first.
std::vector<IspPace> simPaces(std::string_view cityId, int64_t tick);
// The fastest network; ties keep the current network, else the earlier one.
std::string fastestIsp(const std::optional<std::string>& current, const std::vector<IspPace>& paces);
MultiNet multiNet(std::string_view cityId, const std::optional<std::string>& current, int64_t tick);

// `count` (clamped to 1 … 1,000,000) SIM lines of a plan: ids "VORA-<PLAN>-000001" onwards.
IssuedLines issueLines(int64_t count, std::string_view planId, double lineUsd);
// `count` (clamped to 1 … 1,000,000) times the unit price rounded to whole cents.
double bulkUsd(int64_t count, double unitUsd);

std::vector<TownLink> populatedTowns();
bool populatedSaturated();

// Every outbound passage followed by its return leg ("<id>_back").
std::vector<Passage> passages();
std::vector<Passage> passagesBetween(std::string_view fromCity, std::string_view toCity);

// Delivery runs of up to 20 units each for a quantity (1 below 1, 50000 above 1,000,000).
int64_t haulCount(int64_t quantity);
// The goods plus one delivery price per run.
double landedUsd(int64_t quantity, double runUsd, double unitUsd);
// "unknown_place" unless both ids are city ids.
std::optional<std::string> tradeBlock(std::string_view fromCity, std::string_view toCity);
TripQuote shipQuote(std::string_view fromCity, std::string_view toCity);
std::optional<TripQuote> shipBetween(std::string_view fromCity, std::string_view toCity);
// The first 12 characters of a fare proof.
std::string proofTag(std::string_view proof);
TripQuote ambulanceQuote(double fromLat, double fromLng, double toLat, double toLng);

// The named hospitals, then a referral hospital for every city without one.
std::vector<CareSite> careSites();
// The site nearest to the point; equal distances keep the earlier site.
CareSite nearestCare(double lat, double lng);

// A pasted item list, one "name | price" or "name, price" per line; taken whole or not at all.
BulkSheet readBulk(std::string_view text);
// One trimmed line; the last "|" or "," separates the name from the price.
std::optional<BulkRow> oneBulk(std::string_view line);

bool charterCleared();

}  // namespace vora
