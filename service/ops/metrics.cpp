/*
 * Holds the process-wide counters and per-route request figures, and writes them out as a
 * Prometheus text page. Counters are a fixed array of atomics indexed by the Counter enum, with
 * names and help text in parallel arrays of the same length. `request` files each answered request
 * into a per-route row, held in a map under a mutex. `render` writes the counters, then calls each
 * gauge's reader, then takes that same mutex to write the request totals and latency histograms.
 */
#include "service/ops/metrics.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>

namespace vora::service::metrics {

namespace {

// kCount is the enum's last entry, so it equals the number of real counters.
constexpr size_t kCounters = static_cast<size_t>(Counter::kCount);
// Names and help texts are indexed by the Counter's value, so a new Counter needs an entry at the
// same position in both arrays.
constexpr std::array<const char*, kCounters> kNames = {
    "vora_ledger_lines_added_total", "vora_ledger_posts_failed_total",
    "vora_room_entries_total",       "vora_room_frames_sent_total",
    "vora_relay_packets_total",      "vora_relay_packets_dropped_total",
    "vora_relay_packets_out_total",  "vora_relay_packets_in_total",
    "vora_room_lines_in_total",      "vora_room_events_out_total",
    "vora_room_gaps_filled_total",   "vora_redis_reconnects_total",
};
constexpr std::array<const char*, kCounters> kHelp = {
    "Lines this service appended to the ledger.",
    "Ledger posts answered with an error.",
    "Entries said in rooms on this service.",
    "Frames handed to room members' sockets.",
    "Packets the packet relay forwarded.",
    "Packets for a key no client of this service or (with Redis) of any other holds.",
    "Packets handed to other services for keys they serve.",
    "Packets from other services delivered to keys served here.",
    "Room lines other services appended, delivered to members here.",
    "Room events (lines, members, swarm frames) published for other services.",
    "Times room lines missing from the fan-out were read from the database.",
    "Times the Redis link came back after a loss.",
};
// Request latency buckets, seconds.
constexpr std::array<double, 12> kBuckets = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
                                             0.05,   0.1,   0.25,   0.5,   1,    2.5};

// Value-initialised to zero.
std::array<std::atomic<uint64_t>, kCounters> counters{};

// One route's totals: the count per status, a cumulative latency histogram, and the request count
// and summed seconds.
struct RouteRow {
  std::map<unsigned, uint64_t> byStatus;
  // Each bucket counts requests at or under its bound, the cumulative form the histogram format
  // expects.
  std::array<uint64_t, kBuckets.size()> buckets{};
  uint64_t count = 0;
  double sum = 0;
};

std::mutex routesMutex;
// The transparent comparator lets `find` take a string_view without building a string.
std::map<std::string, RouteRow, std::less<>> routes;

std::string number(double v) {
  char buf[64];
  // %.9g gives up to nine significant digits with no trailing zeros, so 0.0005 prints as "0.0005"
  // and 1 as "1".
  std::snprintf(buf, sizeof buf, "%.9g", v);
  return buf;
}

// A label value with the characters the format escapes.
std::string label(std::string_view v) {
  std::string out;
  for (char c : v) {
    // A backslash or double quote gets a backslash before it. A newline becomes the two characters
    // \n. So a"b becomes a\"b.
    if (c == '\\' || c == '"') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out;
}

}  // namespace

void add(Counter c, uint64_t n) {
  // Relaxed ordering: each counter's total is exact, but its updates are not ordered against other
  // memory.
  counters[static_cast<size_t>(c)].fetch_add(n, std::memory_order_relaxed);
}

uint64_t value(Counter c) { return counters[static_cast<size_t>(c)].load(std::memory_order_relaxed); }

void request(std::string_view route, unsigned status, double seconds) {
  std::lock_guard lock(routesMutex);
  auto it = routes.find(route);
  // A route's first request creates its row.
  if (it == routes.end()) it = routes.emplace(std::string(route), RouteRow{}).first;
  RouteRow& row = it->second;
  ++row.byStatus[status];
  ++row.count;
  row.sum += seconds;
  // A request counts in every bucket whose bound it is under. A 0.003 s request lands in 0.005 and
  // every bucket above, not in 0.0025. One over 2.5 s counts only in `count`.
  for (size_t i = 0; i < kBuckets.size(); ++i)
    if (seconds <= kBuckets[i]) ++row.buckets[i];
}

std::string render(const std::vector<Gauge>& gauges) {
  std::string out;
  for (size_t i = 0; i < kCounters; ++i) {
    out += std::string("# HELP ") + kNames[i] + " " + kHelp[i] + "\n";
    out += std::string("# TYPE ") + kNames[i] + " counter\n";
    out += std::string(kNames[i]) + " " + std::to_string(counters[i].load()) + "\n";
  }
  for (const Gauge& g : gauges) {
    out += "# HELP " + g.name + " " + g.help + "\n";
    out += "# TYPE " + g.name + " gauge\n";
    // The reader runs on the thread that renders, with none of this file's locks held.
    out += g.name + " " + number(g.read()) + "\n";
  }
  // Held from here to the end, so each route's status totals, buckets, sum and count are read from
  // one state.
  std::lock_guard lock(routesMutex);
  out += "# HELP vora_http_requests_total HTTP requests answered, by route and status.\n";
  out += "# TYPE vora_http_requests_total counter\n";
  for (const auto& [route, row] : routes)
    for (const auto& [status, n] : row.byStatus)
      out += "vora_http_requests_total{route=\"" + label(route) + "\",code=\"" +
             std::to_string(status) + "\"} " + std::to_string(n) + "\n";
  out += "# HELP vora_http_request_seconds Time from a request read to its answer, by route.\n";
  out += "# TYPE vora_http_request_seconds histogram\n";
  for (const auto& [route, row] : routes) {
    const std::string l = "route=\"" + label(route) + "\"";
    for (size_t i = 0; i < kBuckets.size(); ++i)
      out += "vora_http_request_seconds_bucket{" + l + ",le=\"" + number(kBuckets[i]) + "\"} " +
             std::to_string(row.buckets[i]) + "\n";
    // Every request falls under +Inf, so that bucket equals the row's count.
    out += "vora_http_request_seconds_bucket{" + l + ",le=\"+Inf\"} " + std::to_string(row.count) + "\n";
    out += "vora_http_request_seconds_sum{" + l + "} " + number(row.sum) + "\n";
    out += "vora_http_request_seconds_count{" + l + "} " + std::to_string(row.count) + "\n";
  }
  return out;
}

}  // namespace vora::service::metrics
