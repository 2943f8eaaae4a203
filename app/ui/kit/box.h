// A plain container: a widget that only holds others in its layout (a card's box, a row, a
// column of parts). Unlike a bare QWidget, it is not worked out against the style sheet when it
// first shows (see theme::polishAlone).
#pragma once

#include <QWidget>

namespace vora::kit {

class Box : public QWidget {
  Q_OBJECT

 public:
  explicit Box(QWidget* parent = nullptr) : QWidget(parent) {}

 protected:
  bool event(QEvent* event) override;
};

}  // namespace vora::kit
