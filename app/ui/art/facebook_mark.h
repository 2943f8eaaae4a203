// The provider's round "f" logo, drawn from path data through the path interpreter.
#pragma once

#include <QPainterPath>
#include <QWidget>

#include "app/art/svg_path.h"

namespace vora {

// The logo in a 24-unit square, built on first use and kept for the life of the program.
const VectorPath& facebookPath();

// The same path for a QPainter.
QPainterPath toPainterPath(const VectorPath& path);

class FacebookMarkPainter {
 public:
  // Scales the 24-unit logo box to the width of `size` and fills the logo.
  void paint(QPainter& painter, QSizeF size) const;
};

// The 16 × 16 px mark shown beside the provider's sign-in entry; it is decoration only and
// takes no focus.
class FacebookMark : public QWidget {
  Q_OBJECT

 public:
  explicit FacebookMark(QWidget* parent = nullptr);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace vora
