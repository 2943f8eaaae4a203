#include "app/ui/kit/field.h"

#include <QHash>
#include <QStyleOption>
#include <QPainter>
#include <QPixmapCache>

#include "app/ui/measure_memo.h"
#include "app/ui/theme.h"

namespace vora::kit {

Field::Field(QWidget* parent) : QLineEdit(parent) {}

QString Field::lookKeyOf(const Look& look) {
  // The palette and style come of the application's style sheet, by the name and sheet here.
  return QStringLiteral("vora_field|%1|%2|%3|%4|%5,%6,%7,%8|%9")
      .arg(look.placeholder, fontKey(look.font), look.name, look.sheet)
      .arg(look.textMargins.left())
      .arg(look.textMargins.top())
      .arg(look.textMargins.right())
      .arg(look.textMargins.bottom())
      .arg(look.flags);
}

QString Field::lookKey() const {
  if (!text().isEmpty() || hasFocus() || !isVisible()) return QString();
  return lookKeyOf({placeholderText(), font(), objectName(), styleSheet(), textMargins(),
                    int(alignment()) | (hasFrame() << 16) | (isEnabled() << 17) | (isReadOnly() << 18) |
                        (testAttribute(Qt::WA_UnderMouse) << 19) | (layoutDirection() << 20)});
}

void Field::paintEvent(QPaintEvent* event) {
  const QString key = drawingPicture_ ? QString() : lookKey();
  QPixmap picture;
  if (key.isEmpty() || !QPixmapCache::find(theme::pictureKey(key, size(), devicePixelRatioF()), &picture)) {
    QLineEdit::paintEvent(event);
    // The picture is drawn once this paint is over: a widget cannot paint itself elsewhere while
    // it paints.
    if (!key.isEmpty() && !picturePending_) {
      picturePending_ = true;
      QMetaObject::invokeMethod(this, [this] { keepPicture(); }, Qt::QueuedConnection);
    }
    return;
  }
  QPainter(this).drawPixmap(0, 0, picture);
}

void Field::keepPicture() {
  picturePending_ = false;
  const QString key = lookKey();
  if (key.isEmpty()) return;
  theme::keptPicture(key, *this, [this](QPainter& p) {
    drawingPicture_ = true;
    render(&p, QPoint(), QRegion(), RenderFlags());
    drawingPicture_ = false;
  });
}

namespace {

// A field's size hints by its font: a line edit's come of its font and the style sheet alone.
QHash<QString, std::pair<QSize, QSize>>& fieldHints() {
  static QHash<QString, std::pair<QSize, QSize>> hints;
  return hints;
}

// A field's styled background, its style-sheet box, as a field would draw it over `box`.
void paintFieldsBox(QPainter& painter, const QWidget& box) {
  static Field* const styled = [] {
    auto* f = new Field;
    f->ensurePolished();
    return f;
  }();
  QStyleOption option;
  option.initFrom(&box);
  styled->style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, styled);
}

}  // namespace

FieldBox::FieldBox(QWidget* parent) : StandIn(parent) {
  setAttribute(Qt::WA_InputMethodEnabled);
  // A line edit's.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setCursor(Qt::IBeamCursor);
  // Its room is a field's, measured on a field.
  if (!fieldHints().contains(fontKey(font()))) field();
}

void FieldBox::setPlaceholderText(const QString& text) {
  placeholder_ = text;
  setAccessibleName(text);
  if (field_) {
    field_->setPlaceholderText(text);
    field_->setAccessibleName(text);
  }
  update();
}

void FieldBox::setInputMethodHints(Qt::InputMethodHints hints) {
  hints_ = hints;
  if (field_) field_->setInputMethodHints(hints);
}

QString FieldBox::text() const { return field_ ? field_->text() : QString(); }

void FieldBox::clear() {
  if (field_) field_->clear();
}

QWidget* FieldBox::make() {
  field_ = new Field(this);
  field_->setPlaceholderText(placeholder_);
  field_->setAccessibleName(accessibleName());
  field_->setInputMethodHints(hints_);
  connect(field_, &QLineEdit::returnPressed, this, &FieldBox::returnPressed);
  fieldHints().insert(fontKey(font()), {field_->sizeHint(), field_->minimumSizeHint()});
  return field_;
}

QSize FieldBox::sizeHint() const {
  if (field_) return field_->sizeHint();
  return fieldHints().value(fontKey(font())).first;
}

QSize FieldBox::minimumSizeHint() const {
  if (field_) return field_->minimumSizeHint();
  return fieldHints().value(fontKey(font())).second;
}

Field::Look FieldBox::look() const {
  // A new line edit's: text left and centred, a frame, editable, no margins of its own.
  return {placeholder_, font(), objectName(), styleSheet(), QMargins(),
          int(Qt::AlignLeft | Qt::AlignVCenter) | (1 << 16) | (isEnabled() << 17) |
              (testAttribute(Qt::WA_UnderMouse) << 19) | (layoutDirection() << 20)};
}

void FieldBox::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange && !field_ && !fieldHints().contains(fontKey(font()))) field();
}

void FieldBox::paintEvent(QPaintEvent*) {
  if (field_) return;
  QPainter painter(this);
  const QString lookKey = Field::lookKeyOf(look());
  QPixmap look;
  if (!QPixmapCache::find(theme::pictureKey(lookKey, size(), devicePixelRatioF()), &look)) {
    // No field of this look and size has painted yet: this one is made, and paints its hint from
    // the next frame on (and keeps the picture for the next box). Until then, a field's box.
    paintFieldsBox(painter, *this);
    QMetaObject::invokeMethod(this, [this] { field(); }, Qt::QueuedConnection);
    return;
  }
  // The field's box, then what the field paints, which its picture keeps; both kept as one
  // picture, as the sheet's box is costly to draw.
  painter.drawPixmap(0, 0, theme::keptPicture(QStringLiteral("vora_field_box|") + lookKey, *this, [&](QPainter& p) {
    paintFieldsBox(p, *this);
    p.drawPixmap(0, 0, look);
  }));
}

}  // namespace vora::kit
