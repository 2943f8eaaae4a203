/*
 * Draws a waiting ring: a faint full circle with a 100-degree arc in the primary colour that steps
 * around it. A 16 ms timer advances the step and repaints, and it runs only while the widget is
 * shown, so a hidden spinner costs nothing.
 */
#include "app/ui/spinner.h"

#include <QPainter>

#include "app/ui/theme.h"

namespace vora {

namespace {
// 72 steps of 5 degrees each; at 16 ms a step, one turn takes about 1.15 s (72 × 16 = 1152 ms).
constexpr int kStepsPerTurn = 72;
}

Spinner::Spinner(QWidget* parent) : QWidget(parent) {
  setFixedSize(sizeHint());
  timer_.setInterval(16);
  connect(&timer_, &QTimer::timeout, this, [this] {
    step_ = (step_ + 1) % kStepsPerTurn;
    update();
  });
}

void Spinner::showEvent(QShowEvent*) { timer_.start(); }
void Spinner::hideEvent(QHideEvent*) { timer_.stop(); }

void Spinner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal stroke = 4;
  // Inset by the pen's width so the stroke stays inside the fixed 40 × 40 box.
  const QRectF ring = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
  p.setPen(QPen(theme::color(theme::kInkPressed), stroke));
  p.drawEllipse(ring);
  p.setPen(QPen(theme::color(theme::kPrimary), stroke, Qt::SolidLine, Qt::RoundCap));
  // Qt counts angles anticlockwise, so a negative start turns the arc clockwise; drawArc takes
  // sixteenths of a degree, e.g. step 18 gives −90° and −1440.
  const int start = -step_ * 360 / kStepsPerTurn;
  p.drawArc(ring, start * 16, 100 * 16);
}

bool Spinner::event(QEvent* event) { return theme::polishAlone(this, event) || QWidget::event(event); }

}  // namespace vora
