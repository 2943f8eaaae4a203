// The app's one light theme: colours, fonts, the style sheet for the standard controls, and the
// icon font.
#pragma once

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QString>
#include <QStringList>

class QApplication;
class QFrame;
class QLabel;
class QWidget;

namespace vora::theme {

inline constexpr QRgb kPrimary = 0xFFB42318;    // buttons, selected chips, title word
inline constexpr QRgb kOnPrimary = 0xFFFFFFFF;
inline constexpr QRgb kSecondary = 0xFF8A6A2F;  // gold
inline constexpr QRgb kOnSecondary = 0xFFFFFFFF;
inline constexpr QRgb kError = 0xFF8B1E1E;
inline constexpr QRgb kBackground = 0xFFF6F0E6;  // pages and title bars (cream)
inline constexpr QRgb kInk = 0xFF1A1410;         // text on the background
inline constexpr QRgb kCard = 0xFFFFFFFF;
inline constexpr QRgb kCardBorder = 0x1A1A1410;  // ink at 10 %

inline constexpr int kCardRadius = 16;
inline constexpr int kBodyPixels = 15;
inline constexpr int kHeadlinePixels = 26;
inline constexpr int kTitlePixels = 20;

inline QColor color(QRgb argb) { return QColor::fromRgba(argb); }

// Loads the Kantumruy Pro files from the first font folder found: $VORA_FONT_DIR, else a
// "fonts" or "share/vora/fonts" folder beside the executable or up to three folders above it
// (build/fonts for a program under build/<dir>/...). Returns the family list the app asks for:
// Kantumruy Pro when it was loaded, then Khmer OS for Khmer and the system's sans-serif.
QStringList loadFonts();

// The app font of `pixels` size over the families of loadFonts().
QFont appFont(int pixels, QFont::Weight weight = QFont::Normal);

// Fonts, palette and style sheet for the whole application.
void apply(QApplication& app);

QString styleSheet();

// Marks `frame` as a card: white, flat, corner radius 16, a hairline ink border.
void makeCard(QFrame* frame);
// Marks `frame` as a hairline rule in the card border's colour, one pixel high.
void makeRule(QFrame* frame);
// A new card holding a vertical layout with these margins and spacing.
QFrame* cardColumn(QWidget* parent, QMargins margins = {18, 16, 18, 16}, int spacing = 6);
// A new word-wrapping label in the app font.
QLabel* textLabel(QWidget* parent, int pixels = kBodyPixels, QFont::Weight weight = QFont::Normal);
// Secondary text: ink at two thirds. Returns `label`.
QLabel* makeFaint(QLabel* label);
// A message of something that went wrong: error ink on a tinted, rounded box.
void makeErrorBox(QLabel* label);

}  // namespace vora::theme
