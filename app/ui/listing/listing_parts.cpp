/*
 * Builders for widgets that the listing forms share, plus PhotoArea, a clickable rounded tile. The
 * builders parent each widget, name it from the given C string, and bind its texts through the
 * owning Screen. PhotoArea paints a rounded fill and outline. On top of that it paints either the
 * chosen photo, fitted inside and clipped to the rounded shape, or an icon over the button's text.
 */
#include "app/ui/listing/listing_parts.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/ui/icons.h"
#include "app/ui/kit/cards.h"
#include "app/ui/kit/chips.h"
#include "app/ui/paragraph.h"
#include "app/ui/screen.h"
#include "app/ui/theme.h"

namespace vora {

namespace {

constexpr int kPhotoHeight = 180;
constexpr qreal kPhotoRadius = 12;

}  // namespace

namespace listing {

QWidget* formCard(QWidget* parent) { return kit::card(parent, {18, 16, 18, 18}, 12); }

QLabel* introLine(Screen& owner, QWidget* parent, const char* name, Text t) {
  auto* line = new Paragraph(parent);
  line->setObjectName(QString::fromLatin1(name));
  line->setFont(theme::appFont(theme::kBodyPixels));
  theme::makeFaint(line);
  owner.bindText(line, t);
  return line;
}

ChoiceChips* wordChips(QWidget* parent, const char* prefix, std::span<const std::string_view> words,
                       std::function<void(std::string_view)> onWord) {
  // The span is copied into the callback but does not own the words. So the words must outlive the
  // chips, and each click hands over words[i] for the chip's index.
  auto* chips = new ChoiceChips([words, onWord = std::move(onWord)](int i) { onWord(words[i]); }, parent);
  for (std::string_view word : words) {
    const QString text = QString::fromUtf8(word.data(), static_cast<qsizetype>(word.size()));
    // Each chip's object name is the prefix followed by the word, and its shown text is the word.
    chips->add(QString::fromLatin1(prefix) + text)->setText(text);
  }
  return chips;
}

QLineEdit* addField(Screen& owner, QVBoxLayout* column, const char* name, Text caption,
                    std::optional<Text> hint) {
  auto* box = new QVBoxLayout;
  box->setSpacing(4);
  // The label and the field are parented to the widget that `column` is installed on, while the
  // small layout holding them is added to `column`.
  QWidget* parent = column->parentWidget();
  QLabel* label = theme::textLabel(parent, theme::kSmallPixels, QFont::Medium);
  label->setObjectName(QString::fromLatin1(name) + QStringLiteral("_label"));
  owner.bindText(label, caption);
  auto* field = new QLineEdit(parent);
  field->setObjectName(QString::fromLatin1(name));
  // The buddy makes the caption's shortcut move focus to the field.
  label->setBuddy(field);
  if (hint) owner.bindPlaceholder(field, *hint);
  box->addWidget(label);
  box->addWidget(field);
  column->addLayout(box);
  return field;
}

QLabel* errorBox(QWidget* parent, const char* name) {
  QLabel* box = theme::textLabel(parent);
  box->setObjectName(QString::fromLatin1(name));
  theme::makeErrorBox(box);
  box->hide();
  return box;
}

void setError(QLabel* box, const std::optional<Text>& sentence, const AppLocalizations& l10n) {
  // An empty sentence hides the box and clears its text. Any sentence shows the box, translated
  // with the given localizations.
  box->setVisible(sentence.has_value());
  box->setText(sentence ? l10n.text(*sentence) : QString());
}

// The text is taken as typed, with no trimming.
std::string valueOf(const QLineEdit* field) { return field->text().toStdString(); }

}  // namespace listing

PhotoArea::PhotoArea(QWidget* parent) : QAbstractButton(parent) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setFixedHeight(kPhotoHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PhotoArea::setPhoto(const Bytes& bytes) {
  QPixmap next;
  // If the bytes do not load, `next` stays null. The area then goes back to its placeholder,
  // because paintEvent and hasPhoto check for a null pixmap.
  next.loadFromData(bytes.data(), static_cast<uint>(bytes.size()));
  photo_ = next;
  update();
}

QSize PhotoArea::sizeHint() const { return {320, kPhotoHeight}; }

void PhotoArea::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // The half-pixel inset puts the 1 px outline on whole pixels, so the stroke is not cut off at
  // the widget's edges.
  const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath shape;
  shape.addRoundedRect(area, kPhotoRadius, kPhotoRadius);
  p.fillPath(shape, theme::color(isDown() ? theme::kChipPressed : theme::kChip));
  p.setPen(QPen(theme::color(hasFocus() ? theme::kInkFaint : theme::kInkLine), 1));
  p.drawPath(shape);
  if (!photo_.isNull()) {
    p.setClipPath(shape);
    // Scaling to device pixels keeps the photo sharp. For example, a 320×180 area at ratio 2
    // targets 640×360. A 1000×1000 photo becomes 360×360, which is 180×180 logical, placed at x =
    // 70, y = 0.
    const QPixmap shown = photo_.scaled(size() * devicePixelRatioF(), Qt::KeepAspectRatio,
                                        Qt::SmoothTransformation);
    const QSizeF logical = QSizeF(shown.size()) / devicePixelRatioF();
    const QPointF at((width() - logical.width()) / 2, (height() - logical.height()) / 2);
    p.drawPixmap(QRectF(at, logical), shown, QRectF(shown.rect()));
    return;
  }
  // An icon over the label, centred.
  const QFont icons = iconFont(theme::kToolIconPixels);
  const QFont words = theme::appFont(theme::kBodyPixels, QFont::Medium);
  const int iconHeight = QFontMetrics(icons).height();
  const int wordsHeight = QFontMetrics(words).height();
  // The icon, a 4 px gap and the text are centred as one block. For example, with a height of 180,
  // an icon 24 px high and text 17 px high, top = (180 − 24 − 4 − 17) / 2 = 67.
  const int top = (height() - iconHeight - 4 - wordsHeight) / 2;
  p.setPen(theme::color(theme::kInkSecondary));
  p.setFont(icons);
  p.drawText(QRect(0, top, width(), iconHeight), Qt::AlignCenter, glyph(Icon::addPhoto));
  p.setFont(words);
  p.drawText(QRect(0, top + iconHeight + 4, width(), wordsHeight), Qt::AlignCenter, text());
}

bool PhotoArea::event(QEvent* event) { return theme::polishAlone(this, event) || QAbstractButton::event(event); }

}  // namespace vora
