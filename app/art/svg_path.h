// A toolkit-free vector path and an interpreter for SVG path data (M L H V C S A Z, absolute and
// relative), with elliptical arcs turned into cubic Bézier segments.
#pragma once

#include <stdexcept>
#include <string_view>
#include <vector>

namespace vora {

struct PathPoint {
  double x = 0;
  double y = 0;
  friend bool operator==(const PathPoint&, const PathPoint&) = default;
};

struct PathElement {
  enum class Kind { move, line, cubic, close };
  Kind kind = Kind::move;
  // The end point (unused for close); c1 and c2 are the control points of a cubic.
  PathPoint to;
  PathPoint c1;
  PathPoint c2;
};

class VectorPath {
 public:
  void moveTo(PathPoint p) { elements_.push_back({PathElement::Kind::move, p, {}, {}}); }
  void lineTo(PathPoint p) { elements_.push_back({PathElement::Kind::line, p, {}, {}}); }
  void cubicTo(PathPoint c1, PathPoint c2, PathPoint p) {
    elements_.push_back({PathElement::Kind::cubic, p, c1, c2});
  }
  void close() { elements_.push_back({PathElement::Kind::close, {}, {}, {}}); }

  const std::vector<PathElement>& elements() const { return elements_; }
  bool empty() const { return elements_.empty(); }

 private:
  std::vector<PathElement> elements_;
};

// Thrown when the path text needs more interpretation steps than allowed.
class PathError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// At most this many commands (given or repeated) are carried out.
inline constexpr int kPathStepLimit = 200;

// Interprets SVG path data. Numbers before the first command give an empty path; a command whose
// numbers are missing ends the path before it. Throws PathError ("logo path did not finish at "
// and the token position) past the step limit.
VectorPath svgPath(std::string_view text);

// Appends the elliptical arc from (x1, y1), the current point, to (x2, y2) as cubic segments of at
// most a quarter turn each; phi is the x-axis rotation in radians. A zero radius, equal end points
// or non-finite figures give a straight line to (x2, y2).
void ellipticalArc(VectorPath& path, bool largeArc, bool sweep, double x1, double y1, double rx,
                   double ry, double phi, double x2, double y2);

}  // namespace vora
