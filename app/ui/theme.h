// The app's one light theme: colours, fonts, the style sheet for the standard controls, and the
// icon font.
#pragma once

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QApplication;
class QEvent;
class QFrame;
class QLabel;
class QPainter;
class QWidget;

namespace vora::theme {

// Colours. Ink levels are the ink at an alpha, over the cream or a white card.
inline constexpr QRgb kPrimary = 0xFFB42318;         // buttons, selected chips, title word
inline constexpr QRgb kPrimaryHover = 0xFF9E1F15;
inline constexpr QRgb kPrimaryPressed = 0xFF861A12;
inline constexpr QRgb kPrimaryTintHover = 0x14B42318;    // text buttons under the pointer
inline constexpr QRgb kPrimaryTintFocus = 0x1CB42318;
inline constexpr QRgb kPrimaryTintPressed = 0x28B42318;
inline constexpr QRgb kOnPrimary = 0xFFFFFFFF;
inline constexpr QRgb kSecondary = 0xFF8A6A2F;       // gold
inline constexpr QRgb kOnSecondary = 0xFFFFFFFF;
inline constexpr QRgb kError = 0xFF8B1E1E;
inline constexpr QRgb kErrorTint = 0x148B1E1E;       // behind an error message
inline constexpr QRgb kSuccess = 0xFF1B7F3A;         // "checks out", the accept button
inline constexpr QRgb kSuccessPressed = 0xFF166B31;
inline constexpr QRgb kBackground = 0xFFF6F0E6;      // pages and title bars (cream)
inline constexpr QRgb kBanner = 0xFF1A1410;          // dark bars across a screen
inline constexpr QRgb kOnBanner = 0xFFFFFFFF;
inline constexpr QRgb kCard = 0xFFFFFFFF;
inline constexpr QRgb kCardFaded = 0x8CFFFFFF;       // a disabled outlined button
inline constexpr QRgb kChip = 0xFFF8F4EE;            // an unselected chip
inline constexpr QRgb kChipPressed = 0xFFEFE8DE;
inline constexpr QRgb kInk = 0xFF1A1410;             // text on the background
inline constexpr QRgb kInkSecondary = 0xB41A1410;    // secondary lines (70 %)
inline constexpr QRgb kInkFaint = 0x8C1A1410;        // hints, older lines (55 %)
inline constexpr QRgb kInkDisabled = 0x641A1410;     // text that cannot be used (40 %)
inline constexpr QRgb kInkLine = 0x321A1410;         // outlines, focus rings, scroll handles
inline constexpr QRgb kInkDisabledFill = 0x1E1A1410; // a disabled filled button
inline constexpr QRgb kInkPressed = 0x1A1A1410;      // a control held down
inline constexpr QRgb kInkHover = 0x0C1A1410;        // a control under the pointer, idle rows
inline constexpr QRgb kCardBorder = 0x1A1A1410;      // ink at 10 %
inline constexpr QRgb kCodeInk = 0xFF000000;         // payment codes: black on white
inline constexpr QRgb kCodePaper = 0xFFFFFFFF;
// The two-person map: sea, land, the great lake, its grid, and the walking leg (green).
inline constexpr QRgb kMapWater = 0xFFD5E4EE;
inline constexpr QRgb kMapLand = 0xFFF3E6D4;
inline constexpr QRgb kMapLake = 0xFFB7D0DE;
inline constexpr QRgb kMapGrid = 0x14000000;
inline constexpr QRgb kMapWalk = 0xFF2F6B4F;

// Sizes in pixels.
inline constexpr int kCaptionPixels = 13;
inline constexpr int kSmallPixels = 14;
inline constexpr int kBodyPixels = 15;
inline constexpr int kLeadPixels = 16;     // status messages, names on cards
inline constexpr int kSectionPixels = 17;  // section titles
inline constexpr int kCallPixels = 18;     // the call status line
inline constexpr int kTitlePixels = 20;
inline constexpr int kTaglinePixels = 22;
inline constexpr int kHeadlinePixels = 26;

inline constexpr int kCallIconPixels = 18;   // on call buttons
inline constexpr int kToolIconPixels = 24;   // on round icon buttons
inline constexpr int kRowIconPixels = 22;
inline constexpr int kSmallIconPixels = 20;
inline constexpr int kAvatarIconPixels = 30;
inline constexpr int kStatusIconPixels = 36;

inline constexpr int kCardRadius = 16;
inline constexpr int kTitleBarHeight = 60;
inline constexpr int kPageWidth = 720;
// Forms of a few fields (the listing forms).
inline constexpr int kFormWidth = 560;
// Screens with a side column (pay, restaurant, booking) are this wide at most and fold into
// one column below it.
inline constexpr int kWideWidth = 840;

inline QColor color(QRgb argb) { return QColor::fromRgba(argb); }
// A style sheet colour: "rgba(r, g, b, a)".
QString css(QRgb argb);
// Sets the label's text colour.
void setTextColour(QLabel* label, QRgb argb);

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

// For a widget of a kind no rule of the style sheet names, which draws itself from the theme's
// tokens: takes its polish event, so that the sheet's rules are not worked out for it (about as
// much work as making the widget). Sheets set on it or on a widget above it, and the sheet's rule
// for a scroll area's content, still polish it as usual. Call it first in the widget's event();
// returns whether it took the event.
bool polishAlone(QWidget* widget, QEvent* event);

// Marks `card` as a card: white, flat, corner radius 16, a hairline ink border. On a `ground`
// known to lie under it (the page's), its corners show that ground.
void makeCard(QWidget* card, std::optional<QRgb> ground = std::nullopt);
// Marks `card` as a card that paints its box itself, with paintCardBox.
void markCard(QWidget* card);
// A card's box of `size`: on `ground` when given (its corners then show it), else on nothing.
void paintCardBox(QPainter& p, QSize size, std::optional<QRgb> ground);

// A picture of `size` at pixel ratio `ratio` painted by `paint`, kept under `key` with them: for
// boxes whose antialiased outlines cost more to draw than to copy. An opaque picture has no
// alpha channel, and `paint` must cover all of it.
QPixmap keptPicture(const QString& key, QSize size, qreal ratio, const std::function<void(QPainter&)>& paint,
                    bool opaque = false);
// The same at `widget`'s size and pixel ratio.
QPixmap keptPicture(const QString& key, const QWidget& widget, const std::function<void(QPainter&)>& paint);
// The pixmap cache's key of the picture kept under `key` at `size` and `ratio`.
QString pictureKey(const QString& key, QSize size, qreal ratio);
// Marks `frame` as a hairline rule in the card border's colour, one pixel high.
void makeRule(QFrame* frame);
// A new word-wrapping label in the app font.
QLabel* textLabel(QWidget* parent, int pixels = kBodyPixels, QFont::Weight weight = QFont::Normal);
// Secondary text: ink at 70 %. Returns `label`.
QLabel* makeFaint(QLabel* label);
// A message of something that went wrong: error ink on a tinted, rounded box.
void makeErrorBox(QLabel* label);

}  // namespace vora::theme
