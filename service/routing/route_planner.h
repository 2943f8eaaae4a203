// Road routes between two points: the built-in graph of Cambodia's national roads, or an
// OSRM-compatible routing server.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vora::service {

struct RoutePoint {
  double lat = 0;
  double lng = 0;
};

struct RouteAnswer {
  int64_t minutes = 1;          // at least 1
  int64_t distanceMeters = 0;
};

class RoutePlanner {
 public:
  virtual ~RoutePlanner() = default;
  // Nullopt when no route could be found (the routing server failed).
  virtual std::optional<RouteAnswer> route(RoutePoint from, RoutePoint to, bool walk) = 0;
};

// The national road graph between the 25 provincial capitals (and the junction towns where the
// roads meet), searched with Dijkstra, with local legs at the ends.
class RoadGraphPlanner final : public RoutePlanner {
 public:
  enum class RoadClass { Primary, Secondary };
  struct Node {
    std::string id;
    RoutePoint at;
  };
  struct Edge {
    size_t a, b;
    double km;
    RoadClass road;
  };

  RoadGraphPlanner();
  std::optional<RouteAnswer> route(RoutePoint from, RoutePoint to, bool walk) override;

  const std::vector<Node>& nodes() const { return nodes_; }
  const std::vector<Edge>& edges() const { return edges_; }
  // Shortest (walk: by distance; drive: by time) path between two nodes: km and hours.
  struct Path {
    double km = 0;
    double hours = 0;
  };
  Path between(size_t a, size_t b, bool walk) const;
  std::optional<size_t> nodeIndex(std::string_view id) const;

  // Typical speeds, km/h.
  static constexpr double kPrimaryKmh = 60;
  static constexpr double kSecondaryKmh = 45;
  static constexpr double kTownKmh = 25;     // local legs up to kTownKm
  static constexpr double kCountryKmh = 40;  // longer local legs
  static constexpr double kWalkKmh = 4.8;
  static constexpr double kTownKm = 10;
  static constexpr double kDetour = 1.3;     // local road distance over the straight line
  static constexpr double kDirectMaxKm = 40; // longest trip taken on local roads end to end

 private:
  std::vector<Node> nodes_;
  std::vector<Edge> edges_;
  // All pairs, computed once: [walk][a * n + b].
  std::vector<Path> paths_[2];
};

// Asks an OSRM-compatible server ("/route/v1/driving/..." and "/route/v1/foot/...").
class OsrmPlanner final : public RoutePlanner {
 public:
  explicit OsrmPlanner(std::string baseUrl) : base_(std::move(baseUrl)) {}
  std::optional<RouteAnswer> route(RoutePoint from, RoutePoint to, bool walk) override;

 private:
  std::string base_;
};

std::unique_ptr<RoutePlanner> makeRoutePlanner(const std::string& osrmUrl);

}  // namespace vora::service
