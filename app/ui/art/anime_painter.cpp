/*
 * Paints a flat illustrated scene for each VoraScene onto a QPainter at any size. paint fills a
 * backdrop, then draws the scene's props and zero, one or two busts through figure, which measures
 * everything in a unit u so the face scales with the frame. The fill helpers clear the pen and the
 * stroke helper clears the brush, so each draws the same way whatever was drawn before it. The
 * painter is saved and restored around the whole paint and around each bust, so the caller gets
 * its transform and render hints back unchanged.
 */
#include "app/ui/art/anime_painter.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vora {

using namespace palette;

// A value that matches no case leaves the switch and gets the fallback at the end.
const char* sceneName(VoraScene scene) {
  switch (scene) {
    case VoraScene::bus: return "bus";
    case VoraScene::air: return "air";
    case VoraScene::fiber: return "fiber";
    case VoraScene::call: return "call";
    case VoraScene::market: return "market";
    case VoraScene::seal: return "seal";
    case VoraScene::care: return "care";
    case VoraScene::bowl: return "bowl";
    case VoraScene::shop: return "shop";
    case VoraScene::map: return "map";
  }
  return "";
}

namespace {

// arc takes degrees, so radian angles are scaled by this; for example, 2.6 rad becomes about 149
// degrees.
constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;

// A w by h box whose centre is c: c (10,10), w 4, h 2 gives left 8, top 9.
QRectF centred(QPointF c, double w, double h) { return {c.x() - w / 2, c.y() - h / 2, w, h}; }

void fillOval(QPainter& p, QPointF c, double w, double h, QRgb color) {
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(color));
  p.drawEllipse(centred(c, w, h));
}

void fillDisc(QPainter& p, QPointF c, double r, QRgb color) { fillOval(p, c, 2 * r, 2 * r, color); }

void fillRounded(QPainter& p, const QRectF& r, double radius, QRgb color) {
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(color));
  p.drawRoundedRect(r, radius, radius);
}

void fillShape(QPainter& p, const QPainterPath& path, QRgb color) {
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(color));
  p.drawPath(path);
}

void stroke(QPainter& p, const QPainterPath& path, QRgb color, double width,
            Qt::PenCapStyle cap = Qt::FlatCap) {
  QPen pen(QColor::fromRgba(color), width, Qt::SolidLine, cap, Qt::MiterJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
}

// An arc of the ellipse in `box`, in the painter's screen sense: angles grow clockwise from
// three o'clock, as on a canvas whose y axis points down.
QPainterPath arc(const QRectF& box, double startDegrees, double sweepDegrees) {
  // arcMoveTo starts the path on the ellipse; arcTo alone would first draw a line from the empty
  // path's point (0,0). Qt's angles run counter-clockwise with y up, so start and sweep are
  // negated: start 180, sweep 180 gives the upper half.
  QPainterPath path;
  path.arcMoveTo(box, -startDegrees);
  path.arcTo(box, -startDegrees, -sweepDegrees);
  return path;
}

// The bust: back hair, body in `body`, neck, face, fringe, eyes, cheeks and a smile, around
// `at` in units of `u`; `mirrored` faces it the other way.
void figure(QPainter& p, QPointF at, QRgb body, double u, bool mirrored = false) {
  // The translate puts the origin at `at`, and scale(-1, 1) flips x around it; restore undoes both
  // for the caller.
  p.save();
  p.translate(at);
  if (mirrored) p.scale(-1, 1);

  // Layers go back to front: hair, body, neck, then the face covering the middle of the hair, then
  // features on top.
  fillOval(p, {0, -18 * u}, 78 * u, 90 * u, kInk);
  fillRounded(p, centred({0, 28 * u}, 70 * u, 46 * u), 16 * u, body);
  fillDisc(p, {0, 8 * u}, 10 * u, kSkin);
  fillOval(p, {0, -16 * u}, 58 * u, 64 * u, kSkin);

  QPainterPath fringe;
  fringe.moveTo(-30 * u, -22 * u);
  fringe.quadTo(-10 * u, -8 * u, 0, -18 * u);
  fringe.quadTo(12 * u, -6 * u, 30 * u, -24 * u);
  fringe.lineTo(32 * u, -46 * u);
  fringe.quadTo(0, -58 * u, -32 * u, -44 * u);
  fringe.closeSubpath();
  fillShape(p, fringe, kInk);

  for (double side : {-1.0, 1.0}) {
    const QPointF eye(side * 12 * u, -16 * u);
    fillOval(p, eye, 16 * u, 18 * u, kCream);
    // The iris sits u right of the eye's centre, so an unmirrored bust looks right and a mirrored
    // one looks left.
    fillDisc(p, eye + QPointF(u, u), 5.5 * u, kIris);
    fillDisc(p, eye + QPointF(u, u), 2.6 * u, kInk);
    fillDisc(p, eye + QPointF(-2 * u, -3 * u), 2 * u, kCream);
    fillRounded(p, centred(eye + QPointF(0, -9 * u), 14 * u, 4 * u), 2 * u, kInk);
  }

  fillDisc(p, {-18 * u, -4 * u}, 5 * u, kCheek);
  fillDisc(p, {18 * u, -4 * u}, 5 * u, kCheek);

  // Sweeps clockwise from about 11 to 160 degrees, through six o'clock, so the line curves down
  // into a smile.
  stroke(p, arc(centred({0, -2 * u}, 12 * u, 8 * u), 0.2 * kDegreesPerRadian, 2.6 * kDegreesPerRadian),
         kRed, 1.6 * u, Qt::RoundCap);
  p.restore();
}

void backdrop(QPainter& p, VoraScene scene, double w, double h, double s) {
  // Seal and care get a plain red field, with no sky, ground or sun.
  if (scene == VoraScene::seal || scene == VoraScene::care) {
    p.fillRect(QRectF(0, 0, w, h), QColor::fromRgba(kRed));
    return;
  }
  p.fillRect(QRectF(0, 0, w, h), QColor::fromRgba(kSky));
  p.fillRect(QRectF(0, 0.72 * h, w, 0.28 * h), QColor::fromRgba(kGround));
  // The sun's radius follows the shorter side, so it keeps its size relative to the busts on wide
  // or tall frames.
  fillDisc(p, {0.82 * w, 0.22 * h}, 0.12 * s, kSun);
}

}  // namespace

void AnimePainter::paint(QPainter& p, QSizeF size) const {
  const double w = size.width();
  const double h = size.height();
  // Returns before save, so an empty size leaves the painter untouched.
  if (w <= 0 || h <= 0) return;
  const double s = std::min(w, h);
  // 160 units span the shorter side: a 320 by 200 frame gives s 200 and u 1.25, so the hair oval
  // is 97.5 wide.
  const double u = s / 160;

  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  backdrop(p, scene_, w, h, s);

  switch (scene_) {
    case VoraScene::bus: {
      // Positions scale with w and h, but corner radii, wheel radii and stroke widths here are
      // fixed pixels.
      fillRounded(p, QRectF(QPointF(0.38 * w, 0.42 * h), QPointF(0.90 * w, 0.70 * h)), 12, kRed);
      for (double x : {0.44, 0.58, 0.72}) {
        fillRounded(p, QRectF(x * w, 0.48 * h, 0.1 * w, 0.1 * h), 4, kSky);
      }
      // Wheels are centred on the ground line at 0.72 h, so half of each sits in the ground.
      fillDisc(p, {0.50 * w, 0.72 * h}, 8, kInk);
      fillDisc(p, {0.78 * w, 0.72 * h}, 8, kInk);
      figure(p, {0.28 * w, 0.62 * h}, kRed, u);
      break;
    }
    case VoraScene::air: {
      const QPointF nose(0.62 * w, 0.36 * h);
      QPainterPath wedge;
      wedge.moveTo(nose);
      wedge.lineTo(0.34 * w, 0.36 * h + 8);
      wedge.lineTo(0.40 * w, 0.36 * h + 2);
      wedge.lineTo(0.54 * w, 0.36 * h + 2);
      wedge.closeSubpath();
      fillShape(p, wedge, kCream);
      fillOval(p, nose + QPointF(-18, 6), 46, 16, kCream);
      figure(p, {0.72 * w, 0.68 * h}, kGold, 0.9 * u);
      break;
    }
    case VoraScene::fiber: {
      QPainterPath cable;
      cable.moveTo(0.55 * w, 0.30 * h);
      cable.quadTo(0.90 * w, 0.40 * h, 0.70 * w, 0.62 * h);
      stroke(p, cable, kGold, 6, Qt::RoundCap);
      fillRounded(p, centred({0.72 * w, 0.38 * h}, 36, 28), 6, kInk);
      for (double d : {18.0, 26.0, 34.0}) {
        // Three concentric arcs from 60 degrees above three o'clock to 52.5 below it form a fan
        // that opens to the right.
        stroke(p, arc(centred({0.84 * w, 0.34 * h}, d, d), -60, 112.5), kCream, 2);
      }
      figure(p, {0.30 * w, 0.64 * h}, kGreen, u);
      break;
    }
    case VoraScene::call: {
      // Start 180 and sweep 180 give an arch over both busts.
      stroke(p, arc(QRectF(QPointF(0.30 * w, 0.18 * h), QPointF(0.70 * w, 0.54 * h)), 180, 180), kRed,
             3);
      figure(p, {0.28 * w, 0.62 * h}, kRed, 0.95 * u);
      // The mirrored bust on the right looks left, so the two face each other.
      figure(p, {0.72 * w, 0.62 * h}, kGold, 0.95 * u, true);
      break;
    }
    case VoraScene::market: {
      // Sized in u, unlike most props, so the parcel keeps its scale beside the busts.
      const QRectF parcel = centred({0.50 * w, 0.62 * h}, 36 * u, 28 * u);
      fillRounded(p, parcel, 4 * u, kGold);
      QPainterPath strap;
      strap.moveTo(parcel.center().x(), parcel.top());
      strap.lineTo(parcel.center().x(), parcel.bottom());
      stroke(p, strap, kRed, 3);
      figure(p, {0.28 * w, 0.64 * h}, kRed, 0.9 * u);
      figure(p, {0.74 * w, 0.64 * h}, kGreen, 0.9 * u, true);
      break;
    }
    case VoraScene::seal: {
      const QPointF c(w / 2, h / 2);
      // With s 200, r is 76: the ring sits at 65.36 and the eight petals sit 47.12 from the
      // centre, one every 45 degrees.
      const double r = 0.38 * s;
      fillDisc(p, c, r, kGold);
      QPainterPath ring;
      ring.addEllipse(c, 0.86 * r, 0.86 * r);
      stroke(p, ring, kRed, 3);
      for (int i = 0; i < 8; ++i) {
        const double a = i * std::numbers::pi / 4;
        fillOval(p, c + 0.62 * r * QPointF(std::cos(a), std::sin(a)), 0.28 * r, 0.16 * r, kGold);
      }
      // s / 220 makes this bust smaller than the u-sized ones, so it fits inside the seal.
      figure(p, c + QPointF(0, 0.08 * r), kRed, s / 220);
      break;
    }
    case VoraScene::care: {
      fillRounded(p, QRectF(QPointF(0.48 * w, 0.40 * h), QPointF(0.88 * w, 0.68 * h)), 10, kCream);
      const QPointF at(0.68 * w, 0.52 * h);
      QPainterPath heart;
      // Two cubics run from the bottom tip at +10 up each side and meet at the notch at -4.
      heart.moveTo(at + QPointF(0, 10));
      heart.cubicTo(at + QPointF(-14, -2), at + QPointF(-8, -13), at + QPointF(0, -4));
      heart.cubicTo(at + QPointF(8, -13), at + QPointF(14, -2), at + QPointF(0, 10));
      heart.closeSubpath();
      fillShape(p, heart, kGreen);
      fillDisc(p, {0.58 * w, 0.70 * h}, 7, kInk);
      fillDisc(p, {0.80 * w, 0.70 * h}, 7, kInk);
      figure(p, {0.34 * w, 0.60 * h}, kGreen, u);
      break;
    }
    case VoraScene::bowl: {
      const QPointF soup(0.50 * w, 0.58 * h);
      // The bowl is drawn first and 16 px lower, so the soup oval covers its top.
      fillOval(p, soup + QPointF(0, 16), 90, 36, kCream);
      fillOval(p, soup, 78, 28, kSoup);
      stroke(p, arc(centred(soup + QPointF(0, -6), 40, 20), 180, 180), kRed, 3, Qt::RoundCap);
      figure(p, {0.78 * w, 0.42 * h}, kRed, s / 280);
      break;
    }
    case VoraScene::shop: {
      // A radius of 0 gives square corners for the awning strip and the counter below it.
      fillRounded(p, QRectF(0.12 * w, 0.34 * h, 0.36 * w, 8), 0, kRed);
      fillRounded(p, QRectF(QPointF(0.14 * w, 0.42 * h), QPointF(0.46 * w, 0.64 * h)), 0, kGold);
      figure(p, {0.62 * w, 0.62 * h}, kRed, u);
      break;
    }
    case VoraScene::map: {
      // This scene has no bust; red marks the start of the line and ink marks its end.
      const QPointF from(0.18 * w, 0.72 * h);
      const QPointF to(0.78 * w, 0.38 * h);
      QPainterPath route;
      route.moveTo(from);
      route.lineTo(to);
      stroke(p, route, kInk, 2);
      fillDisc(p, from, 6, kRed);
      fillDisc(p, to, 6, kInk);
      break;
    }
  }
  p.restore();
}

}  // namespace vora
