#include "app/ui/kit/stand_in.h"

#include <QFocusEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "app/ui/theme.h"

namespace vora::kit {

StandIn::StandIn(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  connect(this, &QObject::objectNameChanged, this, [this](const QString& name) {
    if (real_) real_->setObjectName(name);
  });
}

QWidget* StandIn::real() {
  if (real_) return real_;
  real_ = make();
  real_->setObjectName(objectName());
  auto* fill = new QVBoxLayout(this);
  fill->setContentsMargins(0, 0, 0, 0);
  fill->addWidget(real_);
  // Sized now, because the new layout places it only when it next activates.
  real_->setGeometry(rect());
  if (isVisible()) real_->show();
  setFocusProxy(real_);
  unsetCursor();
  // Assistive technology reads a control's name off the label whose buddy it is.
  if (QWidget* parent = parentWidget()) {
    for (QLabel* label : parent->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
      if (label->buddy() == this) label->setBuddy(real_);
  }
  return real_;
}

void StandIn::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  real()->setFocus(event->reason());
}

void StandIn::mousePressEvent(QMouseEvent* event) {
  real()->setFocus(Qt::MouseFocusReason);
  event->accept();
}

bool StandIn::event(QEvent* event) { return theme::polishAlone(this, event) || QWidget::event(event); }

}  // namespace vora::kit
