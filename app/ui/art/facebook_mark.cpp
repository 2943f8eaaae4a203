/*
 * Builds the round logo once from path text, converts it to a QPainterPath, and fills it scaled to
 * the width asked for. A fixed 16-pixel widget paints it at each paint event. facebookPath and the
 * painter's converted copy are both function-level statics, so the path text is interpreted only
 * on first use.
 */
#include "app/ui/art/facebook_mark.h"

#include <QPainter>

#include <array>
#include <string>
#include <string_view>

#include "app/ui/theme.h"

namespace vora {

namespace {

// A disc of radius 12 around (12, 12) with the letter cut out: its stem leaves the disc at
// the bottom, the cross bar and the hooked top stay inside.
constexpr std::array<std::string_view, 7> kLogoPieces{
    "M10 23.83",
    "A12 12 0 1 1 13.9 23.85",
    "V15.5h2.9l.5-3.5H13.9",
    "V9.8c0-1 .45-1.8 1.9-1.8H17.4",
    "V4.9c-.5-.1-1.5-.2-2.8-.2",
    "c-2.8 0-4.6 1.7-4.6 4.8V12H7.1",
    "v3.5H10z",
};

constexpr QRgb kLogoBlue = 0xFF0866FF;

}  // namespace

const VectorPath& facebookPath() {
  // The pieces are joined in order into one path string before parsing, so each piece continues
  // where the previous one ended.
  static const VectorPath path = [] {
    std::string text;
    for (std::string_view piece : kLogoPieces) text += piece;
    return svgPath(text);
  }();
  return path;
}

// Each element maps to the QPainterPath call of the same kind; control points are read only for
// cubic elements.
QPainterPath toPainterPath(const VectorPath& path) {
  QPainterPath out;
  for (const PathElement& e : path.elements()) {
    switch (e.kind) {
      case PathElement::Kind::move: out.moveTo(e.to.x, e.to.y); break;
      case PathElement::Kind::line: out.lineTo(e.to.x, e.to.y); break;
      case PathElement::Kind::cubic:
        out.cubicTo(e.c1.x, e.c1.y, e.c2.x, e.c2.y, e.to.x, e.to.y);
        break;
      case PathElement::Kind::close: out.closeSubpath(); break;
    }
  }
  return out;
}

void FacebookMarkPainter::paint(QPainter& painter, QSizeF size) const {
  // Converted once for the program and shared by every paint.
  static const QPainterPath logo = toPainterPath(facebookPath());
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // Scale comes from the width alone, e.g. 16 / 24 ≈ 0.667 for the widget. The height of `size` is
  // not used, so a non-square size still gives a square logo.
  const double scale = size.width() / 24;
  painter.scale(scale, scale);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor::fromRgba(kLogoBlue));
  painter.drawPath(logo);
  painter.restore();
}

FacebookMark::FacebookMark(QWidget* parent) : QWidget(parent) {
  setFixedSize(16, 16);
  setFocusPolicy(Qt::NoFocus);
  // Mouse events pass through to whatever lies beneath.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void FacebookMark::paintEvent(QPaintEvent*) {
  QPainter p(this);
  FacebookMarkPainter().paint(p, QSizeF(size()));
}

// theme::polishAlone sees each event first; QWidget::event runs only when it returns false.
bool FacebookMark::event(QEvent* event) { return theme::polishAlone(this, event) || QWidget::event(event); }

}  // namespace vora
