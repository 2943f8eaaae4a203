// A wrapping text label that remembers its heights: layouts ask a wrapping label for its height
// at the same few widths again and again, and shaping a paragraph (Khmer especially) each time
// is most of what opening a screen of text costs.
#pragma once

#include <QLabel>

#include <array>
#include <utility>

namespace vora {

class Paragraph : public QLabel {
  Q_OBJECT

 public:
  explicit Paragraph(QWidget* parent = nullptr);

  int heightForWidth(int width) const override;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void forget() const;

  // The text the heights are of, and (width, height) pairs, newest first; width -1: empty slot.
  mutable QString measured_;
  mutable std::array<std::pair<int, int>, 4> heights_;
};

}  // namespace vora
