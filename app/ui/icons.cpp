/*
 * Draws icons as single glyphs of the Material Icons font. Each Icon value is a code point, turned
 * into a one-character string and painted centred in the requested rectangle by a private icon
 * engine. makeIcon wraps that engine in a QIcon, and iconButton puts the result on a flat tool
 * button.
 */
#include "app/ui/icons.h"

#include <QIconEngine>
#include <QPainter>
#include <QToolButton>

#include <algorithm>

#include "app/ui/theme.h"

namespace vora {

namespace {

class GlyphEngine final : public QIconEngine {
 public:
  GlyphEngine(Icon icon, QColor color) : icon_(icon), color_(color) {}

  void paint(QPainter* p, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    QColor c = color_;
    // Disabled icons keep their colour at 38% of its opacity; every other mode draws the same, and
    // the state is ignored.
    if (mode == QIcon::Disabled) c.setAlphaF(c.alphaF() * 0.38f);
    p->save();
    p->setRenderHint(QPainter::TextAntialiasing);
    // The font's pixel size is the shorter side, so the glyph fits a non-square rectangle, e.g. a
    // 40 × 24 rectangle gets a 24 px font.
    p->setFont(iconFont(std::min(rect.width(), rect.height())));
    p->setPen(c);
    p->drawText(rect, Qt::AlignCenter, glyph(icon_));
    p->restore();
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return scaledPixmap(size, mode, state, 1.0);
  }

  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                       qreal scale) override {
    // The pixmap is made in device pixels and tagged with the ratio, e.g. a 24 × 24 request at
    // scale 2 paints 48 × 48 yet reports 24 × 24 logical size.
    QPixmap pm((QSizeF(size) * scale).toSize());
    pm.fill(Qt::transparent);
    {
      QPainter p(&pm);
      paint(&p, QRect(QPoint(), pm.size()), mode, state);
    }
    pm.setDevicePixelRatio(scale);
    return pm;
  }

  // Copies carry the icon and colour, the engine's only state.
  QIconEngine* clone() const override { return new GlyphEngine(icon_, color_); }
  QString key() const override { return QStringLiteral("vora-glyph"); }

 private:
  Icon icon_;
  QColor color_;
};

}  // namespace

QString glyph(Icon icon) { return QString(QChar(static_cast<char16_t>(icon))); }

QFont iconFont(int pixels) {
  QFont f(QStringLiteral("Material Icons"));
  // Never below 1 px, since an empty rectangle passed to paint gives a side of zero.
  f.setPixelSize(std::max(1, pixels));
  // With merging off, characters this font lacks are not taken from other fonts.
  f.setStyleStrategy(QFont::NoFontMerging);
  return f;
}

QIcon makeIcon(Icon icon, QColor color) { return QIcon(new GlyphEngine(icon, color)); }

QToolButton* iconButton(Icon icon, QColor color, const char* objectName, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QString::fromLatin1(objectName));
  b->setIcon(makeIcon(icon, color));
  b->setIconSize(QSize(theme::kToolIconPixels, theme::kToolIconPixels));
  b->setFixedSize(40, 40);
  b->setCursor(Qt::PointingHandCursor);
  b->setAutoRaise(true);
  return b;
}

}  // namespace vora
