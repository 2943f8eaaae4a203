/*
 * Turns SVG path data text into a VectorPath of moves, lines, cubics and closes. tokenize splits
 * the text into command letters and numbers: numberLength finds each number's extent and
 * readNumber its value. svgPath then walks the tokens, keeping the current point, the subpath
 * start and the last cubic's second control point, and reuses the last command while numbers
 * follow. Arcs go through ellipticalArc, which finds the ellipse's centre and emits cubic
 * segments. A step counter bounds the work and throws PathError past kPathStepLimit.
 */
#include "app/art/svg_path.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <string>

namespace vora {
namespace {

struct Token {
  char command = 0;  // a command letter, or 0 for a number
  double number = 0;
};

bool isCommand(char ch) {
  switch (ch) {
    case 'M': case 'm': case 'L': case 'l': case 'H': case 'h': case 'V': case 'v':
    case 'C': case 'c': case 'S': case 's': case 'A': case 'a': case 'Z': case 'z':
      return true;
    default:
      return false;
  }
}

bool isDigit(char ch) { return ch >= '0' && ch <= '9'; }

size_t skipDigits(std::string_view s, size_t i) {
  while (i < s.size() && isDigit(s[i])) ++i;
  return i;
}

// Length of the number starting at s[i] ([-+]?(\d*\.\d+|\d+)([eE][-+]?\d+)?), 0 when none does.
size_t numberLength(std::string_view s, size_t i) {
  // Worked case "-1.5e3": the sign moves j to 1, the digits end at 2, ".5" ends at 4 and "e3" at
  // 6, so the length is 6. ".5" is accepted with no integer digits.
  size_t j = i;
  if (j < s.size() && (s[j] == '-' || s[j] == '+')) ++j;
  const size_t intEnd = skipDigits(s, j);
  size_t end = 0;
  // A point counts only with a digit after it, so "3." has length 1 and tokenize then skips the
  // lone dot.
  if (intEnd < s.size() && s[intEnd] == '.' && intEnd + 1 < s.size() && isDigit(s[intEnd + 1])) {
    end = skipDigits(s, intEnd + 1);
  } else if (intEnd > j) {
    end = intEnd;
  } else {
    return 0;
  }
  if (end < s.size() && (s[end] == 'e' || s[end] == 'E')) {
    size_t k = end + 1;
    if (k < s.size() && (s[k] == '-' || s[k] == '+')) ++k;
    // An exponent is taken only when a digit follows, so "2e+" reads as 2 and the "e" and "+" are
    // skipped later.
    if (k < s.size() && isDigit(s[k])) end = skipDigits(s, k);
  }
  return end - i;
}

// The value of a number token. Magnitudes beyond the range of a double become infinite, those
// below it zero.
double readNumber(std::string_view text) {
  const bool negative = text.front() == '-';
  // from_chars takes no leading '+', so the sign is stripped here and put back at the end.
  if (text.front() == '+' || text.front() == '-') text.remove_prefix(1);
  double value = 0;
  const auto res = std::from_chars(text.data(), text.data() + text.size(), value);
  // On out-of-range, from_chars leaves value untouched, so overflow versus underflow is worked out
  // from the digits.
  if (res.ec == std::errc::result_out_of_range) {
    // Decimal magnitude of the leading digit: positive means overflow, negative underflow.
    const size_t e = text.find_first_of("eE");
    const std::string_view mantissa = text.substr(0, e);
    long long exponent = 0;
    if (e != std::string_view::npos) {
      std::string_view digits = text.substr(e + 1);
      const bool negExp = digits.front() == '-';
      if (digits.front() == '+' || digits.front() == '-') digits.remove_prefix(1);
      for (char ch : digits) {
        // The clamp keeps a long run of exponent digits from overflowing long long.
        exponent = std::min(exponent * 10 + (ch - '0'), 1000000000LL);
      }
      if (negExp) exponent = -exponent;
    }
    const size_t point = std::min(mantissa.find('.'), mantissa.size());
    const size_t lead = mantissa.find_first_of("123456789");
    if (lead == std::string_view::npos) return 0.0;
    // Decimal place of the leading digit: "123.4" gives point 3 and lead 0, so place 2. "0.005"
    // gives point 1 and lead 4, so place -3.
    const long long place = lead < point ? static_cast<long long>(point - lead - 1)
                                         : -static_cast<long long>(lead - point);
    // Worked case "1e400": place 0 plus exponent 400 is positive, giving HUGE_VAL. "0.001e-320":
    // place -3 plus -320 gives 0.
    value = place + exponent > 0 ? HUGE_VAL : 0.0;
  }
  return negative ? -value : value;
}

// Tokens of the path text: command letters and numbers; everything between them is dropped.
// No more than `limit` tokens are read.
std::vector<Token> tokenize(std::string_view s, size_t limit) {
  std::vector<Token> tokens;
  size_t i = 0;
  // Once `limit` tokens are read, the rest of the text is ignored.
  while (i < s.size() && tokens.size() < limit) {
    if (isCommand(s[i])) {
      tokens.push_back({s[i], 0});
      ++i;
      continue;
    }
    const size_t len = numberLength(s, i);
    // Separators, stray letters and lone signs or dots are skipped one character at a time.
    if (len == 0) {
      ++i;
      continue;
    }
    tokens.push_back({0, readNumber(s.substr(i, len))});
    i += len;
  }
  return tokens;
}

// Takes the upper-case letter. The default also covers Z, which reads no numbers.
int numbersFor(char command) {
  switch (command) {
    case 'M': case 'L': return 2;
    case 'H': case 'V': return 1;
    case 'C': return 6;
    case 'S': return 4;
    case 'A': return 7;
    default: return 0;  // Z
  }
}

PathPoint operator+(PathPoint a, PathPoint b) { return {a.x + b.x, a.y + b.y}; }
PathPoint operator-(PathPoint a, PathPoint b) { return {a.x - b.x, a.y - b.y}; }
PathPoint operator*(double k, PathPoint a) { return {k * a.x, k * a.y}; }

// Signed angle from a to b.
double vectorAngle(double ax, double ay, double bx, double by) {
  // A zero-length vector makes the ratio NaN; clamp passes NaN through, and ellipticalArc's
  // finiteness check catches it.
  const double len = std::hypot(ax, ay) * std::hypot(bx, by);
  const double angle = std::acos(std::clamp((ax * bx + ay * by) / len, -1.0, 1.0));
  // The sign comes from the cross product: negative means b is clockwise from a.
  return ax * by - ay * bx < 0 ? -angle : angle;
}

}  // namespace

void ellipticalArc(VectorPath& path, bool largeArc, bool sweep, double x1, double y1, double rx,
                   double ry, double phi, double x2, double y2) {
  using std::numbers::pi;
  const PathPoint end{x2, y2};
  const bool finite = std::isfinite(x1) && std::isfinite(y1) && std::isfinite(rx) &&
                      std::isfinite(ry) && std::isfinite(phi) && std::isfinite(x2) &&
                      std::isfinite(y2);
  if (!finite || rx == 0 || ry == 0 || (x1 == x2 && y1 == y2)) {
    path.lineTo(end);
    return;
  }
  const double c = std::cos(phi);
  const double s = std::sin(phi);
  // The half-difference of the end points is rotated by -phi into the ellipse's own axes.
  const double dx = (x1 - x2) / 2;
  const double dy = (y1 - y2) / 2;
  const double x1p = c * dx + s * dy;
  const double y1p = -s * dx + c * dy;

  const double lambda = x1p * x1p / (rx * rx) + y1p * y1p / (ry * ry);
  // Lambda above 1 means the radii are too small to reach both ends. Scaling by its root puts both
  // ends exactly on the ellipse. Worked case: from (0,0) to (4,0) with rx = ry = 1 and phi 0 gives
  // x1p = -2 and lambda = 4, so both radii become 2.
  if (lambda > 1) {
    rx *= std::sqrt(lambda);
    ry *= std::sqrt(lambda);
  }
  const double rx2 = rx * rx;
  const double ry2 = ry * ry;
  const double num = rx2 * ry2 - rx2 * y1p * y1p - ry2 * x1p * x1p;
  const double den = rx2 * y1p * y1p + ry2 * x1p * x1p;
  // After scaling, num can round to zero or below, and k becomes 0, putting the centre at the
  // midpoint. In the case above, num = 16 - 16 = 0, so the centre is (2,0).
  double k = num > 0 && den != 0 ? std::sqrt(num / den) : 0;
  // Of the two possible centres, the flags pick the one whose arc has the requested size and
  // direction.
  if (largeArc == sweep) k = -k;

  const double cxp = k * rx * y1p / ry;
  const double cyp = -k * ry * x1p / rx;
  const double cx = c * cxp - s * cyp + (x1 + x2) / 2;
  const double cy = s * cxp + c * cyp + (y1 + y2) / 2;

  const double ux = (x1p - cxp) / rx;
  const double uy = (y1p - cyp) / ry;
  const double vx = (-x1p - cxp) / rx;
  const double vy = (-y1p - cyp) / ry;
  // Start angle of u: in the worked case u = (-1,0), so theta1 = pi.
  double theta1 = std::acos(std::clamp(ux / std::hypot(ux, uy), -1.0, 1.0));
  if (uy < 0) theta1 = -theta1;
  double delta = vectorAngle(ux, uy, vx, vy);
  // delta is forced to the sweep's direction. In the worked case v = (1,0) gives delta pi, which
  // becomes -pi when sweep is false.
  if (!sweep && delta > 0) delta -= 2 * pi;
  if (sweep && delta < 0) delta += 2 * pi;

  // Radii scaled past the range of a double, or a degenerate centre, leave nothing to draw.
  if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(theta1) || !std::isfinite(delta)) {
    path.lineTo(end);
    return;
  }

  // Each segment spans at most a quarter turn: a delta of pi gives n = 2 and a step of pi/2.
  const int n = std::max(1, static_cast<int>(std::ceil(std::fabs(delta) / (pi / 2))));
  const double step = delta / n;
  // Handle length of a cubic approximating an arc of `step`; for a quarter turn h is about 0.552
  // of the tangent.
  const double h = 4.0 / 3.0 * std::tan(step / 4);
  const auto point = [&](double t) {
    return PathPoint{cx + rx * c * std::cos(t) - ry * s * std::sin(t),
                     cy + rx * s * std::cos(t) + ry * c * std::sin(t)};
  };
  const auto tangent = [&](double t) {
    return PathPoint{-rx * c * std::sin(t) - ry * s * std::cos(t),
                     -rx * s * std::sin(t) + ry * c * std::cos(t)};
  };
  for (int i = 0; i < n; ++i) {
    const double ta = theta1 + i * step;
    const double tb = ta + step;
    const PathPoint pa = point(ta);
    // The last segment ends exactly at `end`, so rounding in cos and sin cannot leave a gap to the
    // next command.
    const PathPoint pb = i == n - 1 ? end : point(tb);
    path.cubicTo(pa + h * tangent(ta), pb - h * tangent(tb), pb);
  }
}

VectorPath svgPath(std::string_view text) {
  // Each step takes at most a letter and seven numbers, so later tokens are never reached.
  const std::vector<Token> tokens = tokenize(text, kPathStepLimit * 8 + 1);
  VectorPath path;
  PathPoint current;
  PathPoint subpathStart;
  PathPoint lastControl;  // second control point of the last cubic
  bool lastWasCubic = false;
  char command = 0;
  size_t pos = 0;
  int steps = 0;

  while (pos < tokens.size()) {
    if (++steps > kPathStepLimit) {
      throw PathError("logo path did not finish at " + std::to_string(pos));
    }
    if (tokens[pos].command != 0) {
      command = tokens[pos].command;
      ++pos;
    }
    // Numbers before any command letter end interpretation with an empty path.
    if (command == 0) return path;

    const bool relative = command >= 'a' && command <= 'z';
    const char upper = relative ? static_cast<char>(command - 'a' + 'A') : command;
    const int count = numbersFor(upper);
    // A command with too few numbers left ends the path before it.
    if (pos + count > tokens.size()) return path;
    double n[7] = {};
    for (int i = 0; i < count; ++i) {
      // A letter among the expected numbers also ends the path here.
      if (tokens[pos + i].command != 0) return path;
      n[i] = tokens[pos + i].number;
    }
    // Relative commands offset every coordinate pair from the current point; absolute ones from
    // the origin.
    const PathPoint base = relative ? current : PathPoint{};
    const auto at = [&](int i) { return base + PathPoint{n[i], n[i + 1]}; };

    PathPoint end = current;
    switch (upper) {
      case 'M':
        end = at(0);
        path.moveTo(end);
        subpathStart = end;
        // Further pairs after a moveto are drawn as lines, relative when the moveto was.
        command = relative ? 'l' : 'L';
        break;
      case 'L':
        end = at(0);
        path.lineTo(end);
        break;
      case 'H':
        end = {relative ? current.x + n[0] : n[0], current.y};
        path.lineTo(end);
        break;
      case 'V':
        end = {current.x, relative ? current.y + n[0] : n[0]};
        path.lineTo(end);
        break;
      case 'C':
        lastControl = at(2);
        end = at(4);
        path.cubicTo(at(0), lastControl, end);
        break;
      case 'S': {
        // S reflects the previous control point about the current point. Worked case: current
        // (10,0) and lastControl (8,2) give (12,-2). After anything but C or S, the first control
        // point is the current point.
        const PathPoint first = lastWasCubic ? 2.0 * current - lastControl : current;
        lastControl = at(0);
        end = at(2);
        path.cubicTo(first, lastControl, end);
        break;
      }
      case 'A': {
        const PathPoint to = base + PathPoint{n[5], n[6]};
        // Radii are taken as magnitudes, any non-zero flag counts as set, and the rotation is
        // converted from degrees to radians.
        ellipticalArc(path, n[3] != 0, n[4] != 0, current.x, current.y, std::fabs(n[0]),
                      std::fabs(n[1]), n[2] * std::numbers::pi / 180, to.x, to.y);
        end = to;
        break;
      }
      default:  // Z
        path.close();
        // After Z, the current point returns to the start of the subpath.
        end = subpathStart;
        break;
    }
    // Only a C or S right before lets the next S reflect lastControl.
    lastWasCubic = upper == 'C' || upper == 'S';
    current = end;
    pos += count;
  }
  return path;
}

}  // namespace vora
