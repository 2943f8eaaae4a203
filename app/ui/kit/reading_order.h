// Tab that follows the layout. The controls of a window are visited in reading order: top to
// bottom, and along one row from left to right (Khmer and English both read left to right),
// wherever in the code each control was made, however the columns are folded and however far a
// list is scrolled. Screens route Tab and Shift+Tab through here.
#pragma once

#include <QList>

class QWidget;

namespace vora::kit {

// The controls Tab stops at in `window` (shown, enabled, taking Tab focus), in reading order.
QList<QWidget*> readingOrder(QWidget* window);

// Moves the focus of `window` to the control after (or before) the one with the focus, wrapping
// around at the ends, and scrolls it into view. From a control that has just been hidden or
// disabled it moves to the control after (or before) the place it had; from nowhere, to the
// first (or last) control. False when the window has no control to take the focus.
bool focusInReadingOrder(QWidget* window, bool next);

}  // namespace vora::kit
