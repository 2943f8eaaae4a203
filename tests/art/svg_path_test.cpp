#include "app/art/svg_path.h"

#include <cmath>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

namespace vora {
namespace {

using Kind = PathElement::Kind;

void expectNear(PathPoint actual, PathPoint expected, const char* what) {
  EXPECT_NEAR(actual.x, expected.x, 1e-9) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-9) << what;
}

std::string kinds(const VectorPath& path) {
  std::string out;
  for (const auto& e : path.elements()) out += "MLCZ"[static_cast<int>(e.kind)];
  return out;
}

TEST(SvgPath, LinesMovesAndRelativeRepeats) {
  const VectorPath line = svgPath("M1 2L3 4");
  ASSERT_EQ(kinds(line), "ML");
  EXPECT_EQ(line.elements()[0].to, (PathPoint{1, 2}));
  EXPECT_EQ(line.elements()[1].to, (PathPoint{3, 4}));

  // A pair after m is a relative line from the moved-to point; after M an absolute one.
  const VectorPath rel = svgPath("m1 2 3 4");
  ASSERT_EQ(kinds(rel), "ML");
  EXPECT_EQ(rel.elements()[1].to, (PathPoint{4, 6}));
  const VectorPath abs = svgPath("M1 2 3 4 5 6");
  ASSERT_EQ(kinds(abs), "MLL");
  EXPECT_EQ(abs.elements()[2].to, (PathPoint{5, 6}));
}

TEST(SvgPath, SquareClosesBackToItsStart) {
  const VectorPath square = svgPath("M0 0h5v5h-5z");
  ASSERT_EQ(kinds(square), "MLLLZ");
  EXPECT_EQ(square.elements()[1].to, (PathPoint{5, 0}));
  EXPECT_EQ(square.elements()[2].to, (PathPoint{5, 5}));
  EXPECT_EQ(square.elements()[3].to, (PathPoint{0, 5}));
  // After z the current point is the subpath start again.
  const VectorPath after = svgPath("M2 3h5v5zl1 1");
  EXPECT_EQ(after.elements().back().to, (PathPoint{3, 4}));
  const VectorPath absolute = svgPath("M2 3H7V9");
  EXPECT_EQ(absolute.elements().back().to, (PathPoint{7, 9}));
}

TEST(SvgPath, SmoothCubicReflectsTheLastControlPoint) {
  const VectorPath path = svgPath("M0 0C1 0 2 1 2 2S3 4 4 4");
  ASSERT_EQ(kinds(path), "MCC");
  EXPECT_EQ(path.elements()[1].c1, (PathPoint{1, 0}));
  EXPECT_EQ(path.elements()[1].c2, (PathPoint{2, 1}));
  EXPECT_EQ(path.elements()[2].c1, (PathPoint{2, 3}));
  EXPECT_EQ(path.elements()[2].c2, (PathPoint{3, 4}));
  EXPECT_EQ(path.elements()[2].to, (PathPoint{4, 4}));
  // Relative forms add the start of the segment to every point.
  const VectorPath rel = svgPath("M1 1c1 0 2 1 2 2s1 2 2 2");
  EXPECT_EQ(rel.elements()[2].c1, (PathPoint{3, 4}));
  EXPECT_EQ(rel.elements()[2].c2, (PathPoint{4, 5}));
  EXPECT_EQ(rel.elements()[2].to, (PathPoint{5, 5}));
  // Without a cubic before it, the first control point is the current point.
  const VectorPath plain = svgPath("M1 1L2 2S3 4 4 4");
  EXPECT_EQ(plain.elements()[2].c1, (PathPoint{2, 2}));
  // A repeated S keeps reflecting.
  const VectorPath twice = svgPath("M0 0S1 1 2 0 3 -1 4 0");
  EXPECT_EQ(twice.elements()[2].c1, (PathPoint{3, -1}));
}

TEST(SvgPath, TokensFollowTheNumberGrammar) {
  EXPECT_EQ(svgPath("M1.25.5").elements()[0].to, (PathPoint{1.25, 0.5}));
  EXPECT_EQ(svgPath("M-.25-.5").elements()[0].to, (PathPoint{-0.25, -0.5}));
  EXPECT_EQ(svgPath("M1e2,+2E-1").elements()[0].to, (PathPoint{100, 0.2}));
  // "3." is the number 3 followed by a dropped point; stray characters are dropped too.
  EXPECT_EQ(svgPath("M3. x 4").elements()[0].to, (PathPoint{3, 4}));
  // Beyond the range of a double.
  const PathPoint huge = svgPath("M1e400 -1e-400").elements()[0].to;
  EXPECT_TRUE(std::isinf(huge.x) && huge.x > 0);
  EXPECT_EQ(huge.y, 0);
}

TEST(SvgPath, ArcsBecomeCubics) {
  // Half circle of radius 5: two quarter turns through (5, -5).
  const VectorPath half = svgPath("M0 0A5 5 0 0 1 10 0");
  ASSERT_EQ(kinds(half), "MCC");
  expectNear(half.elements()[1].to, {5, -5}, "middle");
  EXPECT_EQ(half.elements()[2].to, (PathPoint{10, 0}));
  // Radius 2 cannot reach: the radii grow to 5 and draw the same arc.
  const VectorPath scaled = svgPath("M0 0A2 2 0 0 1 10 0");
  ASSERT_EQ(kinds(scaled), "MCC");
  for (size_t i = 1; i < 3; ++i) {
    expectNear(scaled.elements()[i].c1, half.elements()[i].c1, "c1");
    expectNear(scaled.elements()[i].c2, half.elements()[i].c2, "c2");
  }
  // The other sweep goes through (5, 5).
  expectNear(svgPath("M0 0A5 5 0 0 0 10 0").elements()[1].to, {5, 5}, "other sweep");
  // Radius 0 or a zero-length arc is a line.
  EXPECT_EQ(kinds(svgPath("M0 0A0 5 0 0 1 10 0")), "ML");
  EXPECT_EQ(kinds(svgPath("M3 3A5 5 0 0 1 3 3")), "ML");
}

TEST(SvgPath, QuarterCircleIsOneCubicWithTheStandardHandle) {
  const double h = 4.0 / 3.0 * std::tan(std::numbers::pi / 8);
  const VectorPath path = svgPath("M1 0A1 1 0 0 1 0 1");
  ASSERT_EQ(kinds(path), "MC");
  expectNear(path.elements()[1].c1, {1, h}, "c1");
  expectNear(path.elements()[1].c2, {h, 1}, "c2");
  EXPECT_EQ(path.elements()[1].to, (PathPoint{0, 1}));
  // The large arc between the same points takes three quarter turns around (1, 1).
  const VectorPath large = svgPath("M1 0a1 1 0 1 1 -1 1");
  ASSERT_EQ(kinds(large), "MCCC");
  expectNear(large.elements()[1].to, {2, 1}, "first quarter");
  expectNear(large.elements()[2].to, {1, 2}, "second quarter");
}

TEST(SvgPath, RotatedEllipseKeepsItsRadii) {
  // Half of an ellipse with radii 4 and 2 turned 90 degrees: its long axis now runs from (0, 0)
  // to (0, 8), so the middle of the arc lies 2 to the side.
  const VectorPath path = svgPath("M0 0A4 2 90 0 1 0 8");
  ASSERT_EQ(kinds(path), "MCC");
  expectNear(path.elements()[1].to, {2, 4}, "middle");
}

TEST(SvgPath, BadTextEndsEarlyOrStops) {
  EXPECT_TRUE(svgPath("1 2 3 4").empty());
  EXPECT_TRUE(svgPath("").empty());
  // A command without its numbers ends the path before it.
  EXPECT_EQ(kinds(svgPath("M1 2L3")), "M");
  EXPECT_EQ(kinds(svgPath("M1 2C1 2 3 L4 5")), "M");

  try {
    svgPath(std::string(201, 'z'));
    FAIL() << "201 steps must not finish";
  } catch (const PathError& e) {
    EXPECT_STREQ(e.what(), "logo path did not finish at 200");
  }
  EXPECT_EQ(svgPath(std::string(200, 'z')).elements().size(), 200u);
  // Numbers after z repeat a command that reads none: the limit stops it.
  EXPECT_THROW(svgPath("M0 0z 1"), PathError);
}

}  // namespace
}  // namespace vora
