/*
 * Hands each event to theme::polishAlone first, and to QWidget only when that declines it.
 */
#include "app/ui/kit/box.h"

#include "app/ui/theme.h"

namespace vora::kit {

bool Box::event(QEvent* event) { return theme::polishAlone(this, event) || QWidget::event(event); }

}  // namespace vora::kit
