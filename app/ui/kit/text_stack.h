// Lines of text painted by one widget, one under the other: a card's name, description and price.
// Each line has its own font and colour and wraps to the width, and the widget is as tall as its
// lines at that width. Where labels would each be made, polished, measured and painted on their
// own, this is one widget; its measurements and shaped lines are kept with the labels' (the same
// lines in the same fonts are measured and shaped once). Readers hear the lines as one text.
// The lines sit inside the widget's contents margins; or, in a text stack that is a card of its
// lines and other parts, where a layout set on it puts their room (see linesRoom).
#pragma once

#include <QFont>
#include <QRgb>
#include <QString>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QLayoutItem;
class QPainter;

namespace vora {
struct MeasureKey;
struct ShapedText;
}

namespace vora::kit {

class TextStack : public QWidget {
  Q_OBJECT

 public:
  struct Line {
    QString text;
    QFont font;
    QRgb colour;
  };

  // `spacing` pixels between two lines that show.
  explicit TextStack(int spacing, QWidget* parent = nullptr);
  ~TextStack() override;

  // Lines with empty text take no room.
  void setLines(std::vector<Line> lines);
  const std::vector<Line>& lines() const { return lines_; }
  // The lines that show, one per line of text.
  QString text() const;

  // Makes this text stack a card lying on `ground` (a page's cream), its lines on the card: it
  // copies its box and lines from one picture kept for what they show, where each line would
  // otherwise be blended onto the box on its own.
  void makeCard(QRgb ground);

  // The lines' place in a layout set on this widget, beside or above other parts of it: as wide
  // as the layout gives, as tall as the lines are at that width. Made on the first call; the
  // layout it is added to owns it. The layout then sizes the widget.
  QLayoutItem* linesRoom();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  // Paints the lines where they go (see linesRect) with `painter`.
  void paintLines(QPainter& painter) const;
  // Where the lines go: inside the contents margins, or in their room.
  QRect linesRect() const;

 private:
  class LinesRoom;

  // The lines alone: their (size hint, minimum size hint) pair, and their height at a width.
  std::pair<QSize, QSize> linesHints() const;
  int linesHeight(int width) const;
  // Places the lines that show at `width` one under the other, shaped or as shaped before; their
  // height.
  int layOut(int width) const;
  // Names the lines' texts and fonts (measuredTexts_, measuredFonts_), once per set of lines.
  void nameLines() const;
  // What decides the measurement at `width` (MeasureKey::kHints: the size hints).
  MeasureKey keyFor(int width) const;
  void forget();

  int spacing_;
  std::vector<Line> lines_;
  std::optional<QRgb> cardGround_;
  LinesRoom* room_ = nullptr;
  struct Placed {
    std::shared_ptr<const ShapedText> text;
    QRgb colour;
    qreal top;
  };
  mutable std::vector<Placed> placed_;  // the lines that show, in order
  mutable int laidOutAt_ = -1;
  // The last heights of the lines asked for: a layout asks for the same few widths many times
  // over while a screen is shown and laid out.
  struct Height {
    int width = -1, dpi = 0, height = 0;
  };
  mutable std::array<Height, 4> heights_;
  mutable size_t nextHeight_ = 0;
  mutable QString measuredTexts_, measuredFonts_;  // the key's parts, made once per set of lines
};

}  // namespace vora::kit
