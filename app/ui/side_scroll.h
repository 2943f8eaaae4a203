// A row that scrolls sideways, also with an ordinary mouse wheel.
#pragma once

#include <QScrollArea>

namespace vora {

class SideScroll : public QScrollArea {
  Q_OBJECT

 public:
  explicit SideScroll(QWidget* parent = nullptr);

 protected:
  void wheelEvent(QWheelEvent* event) override;
};

}  // namespace vora
