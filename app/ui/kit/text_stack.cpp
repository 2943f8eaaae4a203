/*
 * Lays out and paints a stack of wrapped text lines, with its own size hints and height-for-width,
 * both remembered. setLines replaces the lines and forget clears every cache. layOut shapes each
 * line that has text at a given width and records its offset in placed_, which paintLines draws.
 * Sizes come through remembered, keyed by the joined texts, fonts, spacing, direction and DPI,
 * with a small ring of recent heights checked first. LinesRoom lets a parent layout place the
 * lines, and card mode paints into a kept picture.
 */
#include "app/ui/kit/text_stack.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QFontMetrics>
#include <QLayout>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "app/ui/measure_memo.h"
#include "app/ui/theme.h"

namespace vora::kit {

namespace {

// So wide that layOut at this width leaves lines unwrapped, giving each line's natural width.
constexpr int kUnbounded = 1 << 20;
// Below this many average characters wide, lines wrap rather than the widget growing narrower.
constexpr int kNarrowestChars = 12;

class TextStackAccessible final : public QAccessibleWidget {
 public:
  explicit TextStackAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::StaticText) {}
  QString text(QAccessible::Text t) const override {
    QString s = QAccessibleWidget::text(t);
    // Screen readers get the joined line texts as the name unless an accessible name was set.
    if (t != QAccessible::Name || !s.isEmpty()) return s;
    return static_cast<const TextStack*>(widget())->text();
  }
};

QAccessibleInterface* stackFactory(const QString& className, QObject* object) {
  // Matches by class name, which Qt passes as the object's meta-object name, namespace included.
  if (className == QLatin1String("vora::kit::TextStack") && object && object->isWidgetType())
    return new TextStackAccessible(static_cast<QWidget*>(object));
  return nullptr;
}

}  // namespace

class TextStack::LinesRoom : public QLayoutItem {
 public:
  explicit LinesRoom(const TextStack& stack) : stack_(stack) {}
  // Reports the stack's hints, so a layout holding this item sizes that part for the lines;
  // setGeometry only records the place it was given, and linesRect reads it back.
  QSize sizeHint() const override { return stack_.linesHints().first; }
  QSize minimumSize() const override { return stack_.linesHints().second; }
  QSize maximumSize() const override { return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX}; }
  Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return stack_.linesHeight(width); }
  bool isEmpty() const override { return false; }
  void setGeometry(const QRect& r) override { geometry_ = r; }
  QRect geometry() const override { return geometry_; }

 private:
  const TextStack& stack_;
  QRect geometry_;
};

TextStack::TextStack(int spacing, QWidget* parent) : QWidget(parent), spacing_(spacing) {
  static const bool installed = (QAccessible::installFactory(stackFactory), true);
  (void)installed;
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

TextStack::~TextStack() = default;

QLayoutItem* TextStack::linesRoom() {
  if (!room_) room_ = new LinesRoom(*this);
  return room_;
}

QRect TextStack::linesRect() const {
  if (room_) return room_->geometry();
  return contentsRect();
}

void TextStack::setLines(std::vector<Line> lines) {
  // An unchanged list returns early, which keeps the caches and sends no name change.
  const bool same = std::equal(lines.begin(), lines.end(), lines_.begin(), lines_.end(),
                               [](const Line& a, const Line& b) {
                                 return a.text == b.text && a.font == b.font && a.colour == b.colour;
                               });
  if (same) return;
  lines_ = std::move(lines);
  forget();
  if (QAccessible::isActive()) {
    QAccessibleEvent changed(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
  }
}

QString TextStack::text() const {
  QStringList shown;
  for (const Line& l : lines_)
    if (!l.text.isEmpty()) shown << l.text;
  return shown.join(QLatin1Char('\n'));
}

void TextStack::forget() {
  measuredTexts_.clear();
  measuredFonts_.clear();
  placed_.clear();
  laidOutAt_ = -1;
  heights_ = {};
  updateGeometry();
  update();
}

int TextStack::layOut(int width) const {
  // A width of 0 or less is treated as 1, so shaping never gets a width below 1.
  width = std::max(width, 1);
  placed_.clear();
  qreal y = 0;
  for (const Line& l : lines_) {
    if (l.text.isEmpty()) continue;
    // Spacing goes only between drawn lines; empty lines take no room and add no gap.
    if (!placed_.empty()) y += spacing_;
    std::shared_ptr<const ShapedText> shaped = shapedFor(*this, l.text, l.font, width, LineRule::stacked);
    const qreal height = shaped->height;
    placed_.push_back({std::move(shaped), l.colour, y});
    y += height;
  }
  laidOutAt_ = width;
  // Rounded up: two lines of 14.2 with spacing 4 give 32.4, reported as 33.
  return static_cast<int>(std::ceil(y));
}

void TextStack::nameLines() const {
  if (!measuredTexts_.isEmpty()) return;
  for (const Line& l : lines_) {
    // The separator keeps splits apart: the lines "ab","c" and "a","bc" give different keys.
    measuredTexts_ += l.text + QChar(0x1f);
    measuredFonts_ += fontKey(l.font) + QChar(0x1f);
  }
}

MeasureKey TextStack::keyFor(int width) const {
  nameLines();
  // Spacing and direction share one int, with the direction shifted to bit 24, so the key changes
  // when either one does.
  return MeasureKey{measuredTexts_, measuredFonts_, spacing_ | (layoutDirection() << 24), logicalDpiY(), 0, 0, {}, width};
}

std::pair<QSize, QSize> TextStack::linesHints() const {
  return remembered(keyFor(MeasureKey::kHints), [this] {
    const int tall = layOut(kUnbounded);
    qreal widest = 0;
    for (const Placed& p : placed_) widest = std::max(widest, p.text->width);
    const int wide = static_cast<int>(std::ceil(widest));
    // Example: a widest line of 300 px and an average character of 7 px give a minimum of min(300,
    // 84) = 84.
    const int narrowest = std::min(wide, kNarrowestChars * fontMetrics().averageCharWidth());
    // As a wrapping label: as narrow as that, and as short as its lines unwrapped; its height at
    // a width is the layout's to ask.
    return std::pair(QSize(wide, tall), QSize(narrowest, tall));
  });
}

QSize TextStack::sizeHint() const {
  // When a layout is set, the base class asks that layout; the lines count only through linesRoom,
  // if it was added.
  if (layout()) return QWidget::sizeHint();
  const QMargins m = contentsMargins();
  return linesHints().first + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize TextStack::minimumSizeHint() const {
  if (layout()) return QWidget::minimumSizeHint();
  const QMargins m = contentsMargins();
  return linesHints().second + QSize(m.left() + m.right(), m.top() + m.bottom());
}

bool TextStack::hasHeightForWidth() const { return layout() ? QWidget::hasHeightForWidth() : true; }

int TextStack::heightForWidth(int width) const {
  if (layout()) return QWidget::heightForWidth(width);
  const QMargins m = contentsMargins();
  return linesHeight(width - m.left() - m.right()) + m.top() + m.bottom();
}

int TextStack::linesHeight(int width) const {
  width = std::max(width, 1);
  const int dpi = logicalDpiY();
  // Recent widths at this DPI are answered from the ring without building a key.
  for (const Height& h : heights_)
    if (h.width == width && h.dpi == dpi) return h.height;
  const int height =
      remembered(keyFor(width), [&] { return std::pair(QSize(width, layOut(width)), QSize()); }).first.height();
  // Slots are overwritten in turn, so once the ring is full the oldest entry goes.
  heights_[nextHeight_++ % heights_.size()] = {width, dpi, height};
  return height;
}

void TextStack::makeCard(QRgb ground) {
  theme::markCard(this);
  cardGround_ = ground;
}

void TextStack::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Outside card mode the lines paint straight onto the widget each time.
  if (!cardGround_) {
    paintLines(painter);
    return;
  }
  // What the picture shows: the lines, where they go in the card, and the ground.
  const QRect area = linesRect();
  QString name = QStringLiteral("vora_text_card");
  // The name covers everything drawn (place, width, spacing, direction, ground, texts, fonts and
  // colours), so any change paints a new picture.
  for (const int n : {area.x(), area.y(), area.width(), spacing_, static_cast<int>(layoutDirection())}) {
    name += QLatin1Char('_');
    name += QString::number(n);
  }
  name += QLatin1Char('_');
  name += QString::number(*cardGround_, 16);
  name += QChar(0x1f);
  nameLines();
  name += measuredTexts_;
  name += measuredFonts_;
  for (const Line& l : lines_) {
    name += QString::number(l.colour, 16);
    name += QChar(0x1f);
  }
  const QPixmap look = theme::keptPicture(
      name, size(), devicePixelRatioF(),
      [this](QPainter& p) {
        theme::paintCardBox(p, size(), cardGround_);
        paintLines(p);
      },
      true);
  painter.drawPixmap(0, 0, look);
}

void TextStack::paintLines(QPainter& painter) const {
  const QRect area = linesRect();
  // Lays out again only when the width differs from the last layout, because sizing calls may have
  // laid out placed_ at other widths.
  if (laidOutAt_ != std::max(area.width(), 1)) layOut(area.width());
  for (const Placed& p : placed_) {
    painter.setPen(QColor::fromRgba(p.colour));
    p.text->drawAt(painter, QPointF(area.left(), area.top() + p.top), Qt::AlignLeft);
  }
}

void TextStack::changeEvent(QEvent* event) {
  // Direction is part of the keys, so a direction change drops the caches and asks for new
  // geometry.
  if (event->type() == QEvent::LayoutDirectionChange) forget();
  QWidget::changeEvent(event);
}

bool TextStack::event(QEvent* event) { return theme::polishAlone(this, event) || QWidget::event(event); }

}  // namespace vora::kit
