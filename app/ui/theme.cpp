#include "app/ui/theme.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>
#include <QPalette>

namespace vora::theme {

namespace {

QString rgba(QRgb c) {
  return QStringLiteral("rgba(%1, %2, %3, %4)")
      .arg(qRed(c))
      .arg(qGreen(c))
      .arg(qBlue(c))
      .arg(qAlpha(c));
}

QString hex(QRgb c) { return QColor::fromRgb(c).name(QColor::HexRgb); }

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

QString styleSheet() {
  const QString primary = hex(kPrimary);
  const QString ink = hex(kInk);
  const QString cream = hex(kBackground);
  const QString border = rgba(kCardBorder);
  return QStringLiteral(R"(
QWidget#app_frame, QWidget[page="true"] { background: %3; }
QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; border: none; }
QLabel { color: %2; }
QWidget#title_bar { background: %3; }
QLabel#title_text { font-size: 20px; font-weight: 500; }
QFrame[card="true"] { background: white; border: 1px solid %4; border-radius: 16px; }
QFrame[card="true"] QLabel { border: none; background: transparent; }
QFrame[rule="true"] { background: %4; border: none; }
QPushButton {
  background: %1; color: white; border: none; border-radius: 20px;
  padding: 9px 22px; font-weight: 600; min-height: 22px;
}
QPushButton:hover { background: #9E1F15; }
QPushButton:pressed { background: #861A12; }
QPushButton:focus { outline: none; border: 2px solid rgba(26, 20, 16, 60); }
QPushButton:disabled { background: rgba(26, 20, 16, 30); color: rgba(26, 20, 16, 100); }
QPushButton[text_button="true"] {
  background: transparent; color: %1; padding: 6px 12px; border-radius: 18px; min-width: 36px;
}
QPushButton[text_button="true"]:hover { background: rgba(180, 35, 24, 20); }
QPushButton[text_button="true"]:pressed { background: rgba(180, 35, 24, 40); }
QPushButton[text_button="true"]:focus { border: none; background: rgba(180, 35, 24, 28); }
QPushButton[text_button="true"]:disabled { background: transparent; color: rgba(26, 20, 16, 90); }
QPushButton[outline="true"] {
  background: white; color: %2; border: 1px solid rgba(26, 20, 16, 46); font-weight: 500;
}
QPushButton[outline="true"]:hover { background: rgba(26, 20, 16, 8); }
QPushButton[outline="true"]:pressed { background: rgba(26, 20, 16, 20); }
QPushButton[outline="true"]:focus { border: 2px solid rgba(26, 20, 16, 60); }
QPushButton[outline="true"]:disabled { background: rgba(255, 255, 255, 140); color: rgba(26, 20, 16, 90); }
QToolButton { border: none; border-radius: 20px; background: transparent; padding: 6px; }
QToolButton:hover { background: rgba(26, 20, 16, 14); }
QToolButton:pressed { background: rgba(26, 20, 16, 28); }
QToolButton:focus { background: rgba(26, 20, 16, 20); }
QToolTip {
  background: %2; color: white; border: none; padding: 5px 8px; border-radius: 4px;
}
QLineEdit {
  background: white; color: %2; border: 1px solid %4; border-radius: 12px; padding: 9px 12px;
  selection-background-color: %1; selection-color: white;
}
QLineEdit:focus { border: 1px solid %1; }
QScrollBar:horizontal { height: 6px; background: transparent; margin: 0 16px; }
QScrollBar:vertical { width: 8px; background: transparent; margin: 4px 2px; }
QScrollBar::handle { background: rgba(26, 20, 16, 50); border-radius: 3px; }
QScrollBar::handle:horizontal { min-width: 40px; }
QScrollBar::handle:vertical { min-height: 40px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }
)")
      .arg(primary, ink, cream, border);
}

void makeCard(QFrame* frame) {
  frame->setProperty("card", true);
  frame->setAttribute(Qt::WA_StyledBackground);
}

void makeRule(QFrame* frame) {
  frame->setProperty("rule", true);
  frame->setAttribute(Qt::WA_StyledBackground);
  frame->setFixedHeight(1);
}

QFrame* cardColumn(QWidget* parent, QMargins margins, int spacing) {
  auto* frame = new QFrame(parent);
  makeCard(frame);
  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(margins);
  layout->setSpacing(spacing);
  return frame;
}

QLabel* textLabel(QWidget* parent, int pixels, QFont::Weight weight) {
  auto* label = new QLabel(parent);
  label->setWordWrap(true);
  label->setFont(appFont(pixels, weight));
  return label;
}

QLabel* makeFaint(QLabel* label) {
  label->setStyleSheet(QStringLiteral("color: rgba(26, 20, 16, 170);"));
  return label;
}

void makeErrorBox(QLabel* label) {
  label->setStyleSheet(QStringLiteral("color: %1; background: rgba(139, 30, 30, 20);"
                                      "border-radius: 12px; padding: 10px 14px;")
                           .arg(color(kError).name()));
}

void apply(QApplication& app) {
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
  pal.setColor(QPalette::ToolTipText, Qt::white);
  pal.setColor(QPalette::PlaceholderText, QColor(26, 20, 16, 140));
  pal.setColor(QPalette::Link, color(kPrimary));
  app.setPalette(pal);
  app.setStyleSheet(styleSheet());
}

}  // namespace vora::theme
