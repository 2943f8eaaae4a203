/*
 * Draws the two-person map with any QPainter and wraps that drawing in a widget. GapPainter holds
 * two fixes and their labels. paint derives a MapFrame from the two fixes and projects the lake
 * outline and both pins through it. It then layers water, a rounded land inset, the lake, a
 * quarter grid, three legs, two labelled pins and a scale bar. GapView keeps one painter, replaces
 * it only when shouldRepaint reports a difference, and clips drawing to rounded card corners.
 */
#include "app/ui/map/gap_painter.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "app/map/gap.h"
#include "app/market/market_config.h"
#include "app/ui/theme.h"

namespace vora {

namespace {

// kInset is the margin of water between the widget's edge and the land, and it also bounds the
// grid lines.
constexpr qreal kInset = 8;
constexpr qreal kLandRadius = 12;
// kBow is passed to bowControl as plus or minus, so the walk and drive curves bend to opposite
// sides of the straight leg.
constexpr qreal kBow = 18;
constexpr qreal kPinHalo = 7;
constexpr qreal kPinDot = 5;
constexpr int kPinLabelPixels = 12;
// Pin labels are elided on the right to fit a 140-pixel box centred on the pin.
constexpr int kPinLabelWidth = 140;
constexpr qreal kPinLabelGap = 10;
constexpr int kScalePixels = 11;
constexpr qreal kScaleLeft = 20;
constexpr qreal kScaleFromBottom = 22;
constexpr qreal kScaleLabelFromBottom = 38;

// at projects a latitude and longitude into pixel coordinates for a canvas of the given size.
QPointF at(const MapFrame& frame, const TripFix& fix, QSizeF size) {
  const MapPoint p = project(frame, fix.latitude, fix.longitude, size.width(), size.height());
  return {p.x, p.y};
}

// leg draws a quadratic curve whose control point comes from bowControl; the straight leg calls it
// with a bow of 0.
void leg(QPainter& p, QPointF a, QPointF b, qreal bow, QRgb colour, qreal width) {
  const MapPoint c = bowControl({a.x(), a.y()}, {b.x(), b.y()}, bow);
  QPainterPath path(a);
  path.quadTo(QPointF(c.x, c.y), b);
  p.setPen(QPen(theme::color(colour), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
}

// A pin at `centre`, its label above it or below it.
void pin(QPainter& p, QPointF centre, QRgb colour, const QString& label, bool above) {
  p.setPen(Qt::NoPen);
  p.setBrush(theme::color(theme::kCard));
  // A card-coloured disc of radius 7 is drawn first, so the radius-5 coloured dot sits on a
  // visible ring.
  p.drawEllipse(centre, kPinHalo, kPinHalo);
  p.setBrush(theme::color(colour));
  p.drawEllipse(centre, kPinDot, kPinDot);

  const QFont font = theme::appFont(kPinLabelPixels, QFont::Bold);
  const QFontMetricsF metrics(font);
  const QString shown = metrics.elidedText(label, Qt::ElideRight, kPinLabelWidth);
  const qreal height = metrics.height();
  // For example, with the centre at y = 100 and a text height of 16, a label above has its top at
  // 74 and a label below has its top at 110.
  const qreal top = above ? centre.y() - kPinLabelGap - height : centre.y() + kPinLabelGap;
  p.setFont(font);
  p.setPen(theme::color(theme::kInk));
  p.drawText(QRectF(centre.x() - kPinLabelWidth / 2.0, top, kPinLabelWidth, height),
             Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

}  // namespace

GapPainter::GapPainter(TripFix first, TripFix second, QString firstLabel, QString secondLabel)
    : first_(first),
      second_(second),
      firstLabel_(std::move(firstLabel)),
      secondLabel_(std::move(secondLabel)) {}

void GapPainter::paint(QPainter& p, QSize canvas) const {
  const QSizeF size(canvas);
  const qreal w = size.width();
  const qreal h = size.height();
  const MapFrame frame =
      mapFrame(first_.latitude, first_.longitude, second_.latitude, second_.longitude);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);

  p.fillRect(QRectF(0, 0, w, h), theme::color(theme::kMapWater));
  p.setPen(Qt::NoPen);
  p.setBrush(theme::color(theme::kMapLand));
  p.drawRoundedRect(QRectF(kInset, kInset, w - 2 * kInset, h - 2 * kInset), kLandRadius,
                    kLandRadius);

  QPolygonF lake;
  for (const auto& [lat, lng] : lakeOutline) lake << at(frame, TripFix{lat, lng}, size);
  p.setBrush(theme::color(theme::kMapLake));
  p.drawPolygon(lake);

  p.setPen(QPen(theme::color(theme::kMapGrid), 1));
  // The grid lines sit at a quarter, a half and three quarters of each side, and they stop at the
  // inset.
  for (const qreal f : {0.25, 0.5, 0.75}) {
    p.drawLine(QPointF(w * f, kInset), QPointF(w * f, h - kInset));
    p.drawLine(QPointF(kInset, h * f), QPointF(w - kInset, h * f));
  }

  const QPointF a = at(frame, first_, size);
  const QPointF b = at(frame, second_, size);
  // The thin straight leg is drawn first, then the thicker walk and drive curves over it.
  leg(p, a, b, 0, theme::kSecondary, 2.5);
  leg(p, a, b, kBow, theme::kMapWalk, 3.5);
  leg(p, a, b, -kBow, theme::kPrimary, 3.5);

  // The first label goes above its pin and the second below, so two close pins do not stack their
  // names in the same place.
  pin(p, a, theme::kPrimary, firstLabel_, true);
  pin(p, b, theme::kInk, secondLabel_, false);

  const qreal barY = h - kScaleFromBottom;
  p.setPen(QPen(theme::color(theme::kInk), 2, Qt::SolidLine, Qt::RoundCap));
  // The bar is a quarter of the canvas width, and its label is a quarter of the frame's width in
  // metres. For example, a frame 8 km wide gives a 2000 m label.
  p.drawLine(QPointF(kScaleLeft, barY), QPointF(kScaleLeft + w / 4, barY));
  const QFont small = theme::appFont(kScalePixels);
  p.setFont(small);
  const QString scale =
      QString::fromStdString(gapDistance(roundHalfAway(frame.widthKm() / 4 * 1000)));
  p.drawText(QRectF(kScaleLeft, h - kScaleLabelFromBottom, w, QFontMetricsF(small).height()),
             Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, scale);
  // restore pairs with the save above, so the caller's pen, brush, font and hints come back
  // unchanged.
  p.restore();
}

bool GapPainter::shouldRepaint(const GapPainter& old) const {
  // The labels count as well as the positions, so a renamed person or city repaints the map.
  return first_ != old.first_ || second_ != old.second_ || firstLabel_ != old.firstLabel_ ||
         secondLabel_ != old.secondLabel_;
}

GapView::GapView(QWidget* parent) : QWidget(parent) {}

void GapView::setPainter(GapPainter painter) {
  // The first call compares against the default-constructed painter.
  if (!painter.shouldRepaint(painter_)) return;
  painter_ = std::move(painter);
  update();
}

void GapView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath round;
  // Clipping to the card radius lets the water fill the rectangle while the widget still shows
  // rounded corners.
  round.addRoundedRect(QRectF(rect()), theme::kCardRadius, theme::kCardRadius);
  p.setClipPath(round);
  painter_.paint(p, size());
}

// theme::polishAlone gets each event first; the base class handles it only when polishAlone
// returns false.
bool GapView::event(QEvent* event) { return theme::polishAlone(this, event) || QWidget::event(event); }

}  // namespace vora
