#include "app/ui/side_scroll.h"

#include <QScrollBar>
#include <QWheelEvent>

namespace vora {

SideScroll::SideScroll(QWidget* parent) : QScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Tab goes to the items themselves, and the rail scrolls to the one with the focus.
  setFocusPolicy(Qt::NoFocus);
}

void SideScroll::wheelEvent(QWheelEvent* event) {
  const QPoint delta = event->angleDelta();
  const int step = delta.x() != 0 ? delta.x() : delta.y();
  QScrollBar* bar = horizontalScrollBar();
  // At an end, the wheel goes on to scroll the page.
  const bool atEnd = step > 0 ? bar->value() == bar->minimum() : bar->value() == bar->maximum();
  if (step == 0 || atEnd) {
    event->ignore();
    return;
  }
  bar->setValue(bar->value() - step);
  event->accept();
}

}  // namespace vora
