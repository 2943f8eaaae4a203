#include "app/ui/theme.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPixmapCache>
#include <QScrollArea>

#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "app/ui/paragraph.h"

namespace vora::theme {

namespace {

QStringList fontFolderCandidates() {
  QStringList dirs;
  if (const QString env = qEnvironmentVariable("VORA_FONT_DIR"); !env.isEmpty()) dirs << env;
  QDir dir(QCoreApplication::applicationDirPath());
  for (int up = 0; up <= 3; ++up) {
    dirs << dir.filePath(QStringLiteral("fonts")) << dir.filePath(QStringLiteral("share/vora/fonts"));
    if (!dir.cdUp()) break;
  }
  return dirs;
}

}  // namespace

QStringList loadFonts() {
  static const QStringList families = [] {
    QStringList out;
    for (const QString& folder : fontFolderCandidates()) {
      // The Khmer subset files carry Khmer and basic Latin in one face per weight.
      const QFileInfoList files =
          QDir(folder).entryInfoList({QStringLiteral("KantumruyPro-khmer-*.ttf")}, QDir::Files);
      bool loaded = false;
      for (const QFileInfo& f : files) {
        const int id = QFontDatabase::addApplicationFont(f.absoluteFilePath());
        if (id < 0) continue;
        loaded = true;
        for (const QString& family : QFontDatabase::applicationFontFamilies(id)) {
          if (!out.contains(family)) out << family;
        }
      }
      if (loaded) break;
    }
    out << QStringLiteral("Khmer OS") << QStringLiteral("Khmer OS System")
        << QStringLiteral("DejaVu Sans") << QStringLiteral("sans-serif");
    return out;
  }();
  return families;
}

QFont appFont(int pixels, QFont::Weight weight) {
  QFont f;
  f.setFamilies(loadFonts());
  f.setPixelSize(pixels);
  f.setWeight(weight);
  f.setHintingPreference(QFont::PreferVerticalHinting);
  return f;
}

QString css(QRgb c) {
  return QStringLiteral("rgba(%1, %2, %3, %4)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c)).arg(qAlpha(c));
}

void setTextColour(QLabel* label, QRgb argb) {
  label->setStyleSheet(QStringLiteral("color: %1;").arg(css(argb)));
}

QString styleSheet() {
  // {name} stands for a colour token, {name_px} for a size. Labels take their ink from the
  // palette. No rule may name a kind of widget that polishes alone (polishAlone): the kit's text,
  // buttons, chips, columns and boxes, and the screens' own panels.
  QString sheet = QStringLiteral(R"(
QWidget#app_frame, vora--Page, vora--FrontGate { background: {background}; }
QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; border: none; }
QWidget#title_bar { background: {background}; }
QFrame[rule="true"] { background: {card_border}; border: none; }
QFrame[vora_pressable="true"]:focus { border: 2px solid {primary}; border-radius: 8px; }
QFrame[card="true"][vora_pressable="true"]:focus { border-radius: {card_px}px; }
QPushButton {
  background: {primary}; color: {on_primary}; border: none; border-radius: 20px;
  padding: 9px 22px; font-weight: 600; min-height: 22px;
}
QPushButton:hover { background: {primary_hover}; }
QPushButton:pressed { background: {primary_pressed}; }
QPushButton:focus { outline: none; border: 2px solid {ink_line}; }
QPushButton:disabled { background: {ink_disabled_fill}; color: {ink_disabled}; }
QPushButton[text_button="true"] {
  background: transparent; color: {primary}; padding: 6px 12px; border-radius: 18px; min-width: 36px;
}
QPushButton[text_button="true"]:hover { background: {primary_tint_hover}; }
QPushButton[text_button="true"]:pressed { background: {primary_tint_pressed}; }
QPushButton[text_button="true"]:focus { border: none; background: {primary_tint_focus}; }
QPushButton[text_button="true"]:disabled { background: transparent; color: {ink_disabled}; }
QPushButton[outline="true"] {
  background: {card}; color: {ink}; border: 1px solid {ink_line}; font-weight: 500;
}
QPushButton[outline="true"]:hover { background: {ink_hover}; }
QPushButton[outline="true"]:pressed { background: {ink_pressed}; }
QPushButton[outline="true"]:focus { border: 2px solid {ink_line}; }
QPushButton[outline="true"]:disabled { background: {card_faded}; color: {ink_disabled}; }
QPushButton[accept="true"] { background: {success}; color: {on_primary}; }
QPushButton[accept="true"]:hover, QPushButton[accept="true"]:pressed { background: {success_pressed}; }
QToolButton { border: none; border-radius: 20px; background: transparent; padding: 6px; }
QToolButton:hover { background: {ink_hover}; }
QToolButton:pressed { background: {ink_pressed}; }
QToolButton:focus { background: {ink_pressed}; }
QToolTip {
  background: {ink}; color: {on_primary}; border: none; padding: 5px 8px; border-radius: 4px;
}
QLineEdit {
  background: {card}; color: {ink}; border: 1px solid {card_border}; border-radius: 12px; padding: 9px 12px;
  selection-background-color: {primary}; selection-color: {on_primary};
}
QLineEdit:focus { border: 1px solid {primary}; }
QComboBox#dropoff {
  background: {card}; color: {ink}; border: 1px solid {card_border}; border-radius: 12px; padding: 8px 12px;
}
QComboBox#dropoff:focus { border-color: {primary}; }
QComboBox#dropoff::drop-down { border: none; width: 36px; }
QScrollBar:horizontal { height: 6px; background: transparent; margin: 0 16px; }
QScrollBar:vertical { width: 8px; background: transparent; margin: 4px 2px; }
QScrollBar::handle { background: {ink_line}; border-radius: 3px; }
QScrollBar::handle:horizontal { min-width: 40px; }
QScrollBar::handle:vertical { min-height: 40px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }
)");
  const std::pair<const char*, QRgb> colours[] = {
      {"primary_tint_pressed", kPrimaryTintPressed},
      {"primary_tint_hover", kPrimaryTintHover},
      {"primary_tint_focus", kPrimaryTintFocus},
      {"primary_pressed", kPrimaryPressed},
      {"primary_hover", kPrimaryHover},
      {"primary", kPrimary},
      {"on_primary", kOnPrimary},
      {"success_pressed", kSuccessPressed},
      {"success", kSuccess},
      {"background", kBackground},
      {"card_border", kCardBorder},
      {"card_faded", kCardFaded},
      {"card", kCard},
      {"ink_disabled_fill", kInkDisabledFill},
      {"ink_disabled", kInkDisabled},
      {"ink_pressed", kInkPressed},
      {"ink_hover", kInkHover},
      {"ink_line", kInkLine},
      {"ink_secondary", kInkSecondary},
      {"ink", kInk},
  };
  for (const auto& [name, value] : colours) {
    sheet.replace(QLatin1Char('{') + QLatin1String(name) + QLatin1Char('}'), css(value));
  }
  sheet.replace(QStringLiteral("{card_px}"), QString::number(kCardRadius));
  return sheet;
}

bool polishAlone(QWidget* widget, QEvent* event) {
  if (event->type() != QEvent::Polish) return false;
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    if (!w->styleSheet().isEmpty()) return false;
  }
  const QWidget* parent = widget->parentWidget();
  if (parent && qobject_cast<const QScrollArea*>(parent->parentWidget())) return false;
  // QWidget's own handling would also apply fonts and palettes set for a kind of widget on the
  // application; this app sets none.
  widget->setAttribute(Qt::WA_WState_Polished);
  return true;
}

QString pictureKey(const QString& key, QSize size, qreal ratio) {
  // Built by appending: formatting with arg() costs as much as the rest of finding the picture.
  QString sized;
  sized.reserve(key.size() + 24);
  sized += key;
  sized += QLatin1Char('_');
  sized += QString::number(size.width());
  sized += QLatin1Char('x');
  sized += QString::number(size.height());
  sized += QLatin1Char('_');
  sized += QString::number(ratio);
  return sized;
}

QPixmap keptPicture(const QString& key, QSize size, qreal ratio, const std::function<void(QPainter&)>& paint,
                    bool opaque) {
  const QString sized = pictureKey(key, size, ratio);
  QPixmap picture;
  if (QPixmapCache::find(sized, &picture)) return picture;
  picture = QPixmap(size * ratio);
  picture.setDevicePixelRatio(ratio);
  if (!opaque) picture.fill(Qt::transparent);
  QPainter p(&picture);
  paint(p);
  p.end();
  QPixmapCache::insert(sized, picture);
  return picture;
}

QPixmap keptPicture(const QString& key, const QWidget& widget, const std::function<void(QPainter&)>& paint) {
  return keptPicture(key, widget.size(), widget.devicePixelRatioF(), paint);
}

namespace {

// Paints a card's box under what the card holds: a rounded fill with a hairline, as the style
// sheet would, from a picture drawn once for each size. A style-sheet box is drawn anew on each
// paint, and screens are made of cards. On a known ground, the corners show it and the picture
// has no see-through part: it is copied, not blended.
class CardBox : public QObject {
 public:
  explicit CardBox(std::optional<QRgb> ground)
      : ground_(ground),
        key_(ground ? QStringLiteral("vora_card_on_%1").arg(*ground, 8, 16, QLatin1Char('0'))
                    : QStringLiteral("vora_card")) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint) return false;
    auto* card = static_cast<QWidget*>(watched);
    const QPixmap box = keptPicture(
        key_, card->size(), card->devicePixelRatioF(),
        [this, card](QPainter& p) { paintCardBox(p, card->size(), ground_); }, ground_.has_value());
    QPainter painter(card);
    painter.drawPixmap(0, 0, box);
    if (card->hasFocus()) {
      // A card that takes the focus (a pressable one) outlines it over its box: the style sheet's
      // focus border is drawn under what the card paints.
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setPen(QPen(color(kPrimary), 2));
      painter.setBrush(Qt::NoBrush);
      painter.drawRoundedRect(QRectF(card->rect()).adjusted(1, 1, -1, -1), kCardRadius - 1, kCardRadius - 1);
    }
    return false;
  }

 private:
  std::optional<QRgb> ground_;
  QString key_;
};

}  // namespace

void paintCardBox(QPainter& p, QSize size, std::optional<QRgb> ground) {
  p.save();
  if (ground) p.fillRect(QRect(QPoint(), size), color(*ground));
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color(kCardBorder), 1));
  p.setBrush(color(kCard));
  p.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), kCardRadius - 0.5, kCardRadius - 0.5);
  p.restore();
}

void markCard(QWidget* card) {
  card->setProperty("card", true);
  // The hairline's room, as a style-sheet border takes it.
  card->setContentsMargins(1, 1, 1, 1);
}

void makeCard(QWidget* card, std::optional<QRgb> ground) {
  static CardBox bare(std::nullopt);
  static std::map<QRgb, std::unique_ptr<CardBox>> grounded;
  markCard(card);
  if (!ground) {
    card->installEventFilter(&bare);
    return;
  }
  std::unique_ptr<CardBox>& box = grounded[*ground];
  if (!box) box = std::make_unique<CardBox>(ground);
  card->installEventFilter(box.get());
}

void makeRule(QFrame* frame) {
  frame->setProperty("rule", true);
  frame->setAttribute(Qt::WA_StyledBackground);
  frame->setFixedHeight(1);
}

QLabel* textLabel(QWidget* parent, int pixels, QFont::Weight weight) {
  auto* label = new Paragraph(parent);
  label->setFont(appFont(pixels, weight));
  return label;
}

QLabel* makeFaint(QLabel* label) {
  // The palette's, not a rule's: labels take their ink from the palette, and a rule would have
  // every label worked out against it.
  QPalette faint = label->palette();
  faint.setColor(QPalette::WindowText, color(kInkSecondary));
  label->setPalette(faint);
  return label;
}

void makeErrorBox(QLabel* label) {
  label->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 12px; padding: 10px 14px;")
                           .arg(css(kError), css(kErrorTint)));
}

void apply(QApplication& app) {
  // Cards, chips, fields and text are painted from kept pictures: a screen of cards and text
  // keeps several megabytes of them, and the default room (10 MB) would drop one screen's
  // pictures while the next is shown.
  QPixmapCache::setCacheLimit(64 * 1024);
  app.setFont(appFont(kBodyPixels));
  QPalette pal = app.palette();
  pal.setColor(QPalette::Window, color(kBackground));
  pal.setColor(QPalette::WindowText, color(kInk));
  pal.setColor(QPalette::Base, color(kCard));
  pal.setColor(QPalette::AlternateBase, color(kBackground));
  pal.setColor(QPalette::Text, color(kInk));
  pal.setColor(QPalette::Button, color(kCard));
  pal.setColor(QPalette::ButtonText, color(kInk));
  pal.setColor(QPalette::Highlight, color(kPrimary));
  pal.setColor(QPalette::HighlightedText, color(kOnPrimary));
  pal.setColor(QPalette::ToolTipBase, color(kInk));
  pal.setColor(QPalette::ToolTipText, color(kOnPrimary));
  pal.setColor(QPalette::PlaceholderText, color(kInkFaint));
  pal.setColor(QPalette::Link, color(kPrimary));
  app.setPalette(pal);
  app.setStyleSheet(styleSheet());
}

}  // namespace vora::theme
