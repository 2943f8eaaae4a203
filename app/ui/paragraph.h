// The app's text label. Measuring and painting text means shaping it (Khmer especially), and
// that is most of what opening a screen of text costs; a screen opened again shows the same texts
// in the same fonts. So a paragraph's size hints, its heights at given widths and its text shaped
// for painting are kept for every paragraph of the process, by what decides them: the text, the
// font, the alignment and wrapping, and the margins. It paints as a label paints.
#pragma once

#include <QLabel>

namespace vora {

struct MeasureKey;

class Paragraph : public QLabel {
  Q_OBJECT

 public:
  explicit Paragraph(QWidget* parent = nullptr);

  // Selectable with the mouse, from the first press on: a selectable label lays its text out as
  // a document, which costs many times what a plain paragraph's layout costs, and most are
  // never selected.
  void setSelectableOnPress();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  int heightForWidth(int width) const override;

 protected:
  bool event(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  // The (size hint, minimum size hint) pair, measured or remembered.
  std::pair<QSize, QSize> hints() const;
  // Whether this label's measurement depends only on what the memo's key holds: plain text shown
  // by the label itself, not by a text document.
  bool measuresPlainly() const;
  // Whether it paints left-to-right plain text of its own, enabled, with no shortcut: text a
  // painter lays out as the kept shaped text is laid out.
  bool paintsPlainly() const;
  // What decides this label's measurement at `width`.
  MeasureKey keyFor(int width) const;

  bool selectableOnPress_ = false;
  mutable QString fontKey_;  // the font measured with, with its fallbacks; empty once it changed
};

}  // namespace vora
