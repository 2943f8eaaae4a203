/*
 * Turns a QFrame into one pressable target: a left-button release inside the frame, or Return,
 * Enter or Space while it has focus, calls the stored callback, and hovering sets a rounded
 * highlight style sheet that leaving clears.
 */
#include "app/ui/directory/tap_row.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include "app/ui/kit/pressable.h"
#include "app/ui/theme.h"

namespace vora {

TapRow::TapRow(std::function<void()> onTap, QWidget* parent) : QFrame(parent), onTap_(std::move(onTap)) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  kit::makePressable(this);
  setAutoFillBackground(false);
}

void TapRow::mouseReleaseEvent(QMouseEvent* event) {
  // Checking where the button was released means a press dragged off the row before release does
  // not tap.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    onTap_();
    return;
  }
  QFrame::mouseReleaseEvent(event);
}

void TapRow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
    onTap_();
    return;
  }
  QFrame::keyPressEvent(event);
}

void TapRow::enterEvent(QEnterEvent* event) {
  setStyleSheet(QStringLiteral("vora--TapRow { background: %1; border-radius: 8px; }").arg(theme::css(theme::kInkHover)));
  QFrame::enterEvent(event);
}

void TapRow::leaveEvent(QEvent* event) {
  // An empty style sheet drops the hover background set in enterEvent.
  setStyleSheet(QString());
  QFrame::leaveEvent(event);
}

}  // namespace vora
