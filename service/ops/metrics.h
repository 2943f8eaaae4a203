// The service's own counters, answered at GET /metrics in the Prometheus text format. Counting
// is a relaxed atomic add (requests take a short lock for their route's row); gauges are read
// when the page is asked for.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vora::service::metrics {

enum class Counter {
  LedgerLinesAdded,   // lines appended to the ledger by this service
  LedgerPostsFailed,  // posts answered with an error (the store failed)
  RoomEntries,        // entries said in rooms on this service
  RoomFramesSent,     // frames handed to room members' sockets
  RelayPackets,       // packets the packet relay forwarded
  RelayDropped,       // packets for a key nobody serves here
  RelayPacketsOut,    // packets handed to other services for keys they serve
  RelayPacketsIn,     // packets from other services delivered to keys served here
  RoomLinesIn,        // room lines other services appended, delivered to members here
  RoomFramesOut,      // room events published for other services
  RoomGapsFilled,     // times lines missing from the fan-out were read from the database
  RedisReconnects,    // times the Redis link came back after a loss
  kCount,
};

void add(Counter c, uint64_t n = 1);
uint64_t value(Counter c);

// One answered HTTP request: its route pattern, status and time from read to answer.
void request(std::string_view route, unsigned status, double seconds);

// A gauge read when the page is made: name, help text, reader.
struct Gauge {
  std::string name;
  std::string help;
  std::function<double()> read;
};

// The whole page.
std::string render(const std::vector<Gauge>& gauges);

}  // namespace vora::service::metrics
