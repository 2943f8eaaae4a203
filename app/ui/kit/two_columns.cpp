/*
 * Lays out a main column and a side column in one box row with stretches 3 and 2. The row turns
 * top-to-bottom, with no stretch, while the top-level window is narrower than foldBelow_. The
 * window's width decides this, not this widget's own width. It is watched through an event filter
 * that is installed when the widget is shown.
 */
#include "app/ui/kit/two_columns.h"

#include <QBoxLayout>
#include <QEvent>

#include "app/ui/theme.h"

namespace vora {

namespace {

QVBoxLayout* column() {
  auto* c = new QVBoxLayout;
  c->setContentsMargins(0, 0, 0, 0);
  c->setSpacing(12);
  return c;
}

}  // namespace

TwoColumns::TwoColumns(QWidget* parent, int foldBelow) : QWidget(parent), foldBelow_(foldBelow) {
  row_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
  row_->setContentsMargins(0, 0, 0, 0);
  row_->setSpacing(16);
  main_ = column();
  side_ = column();
  row_->addLayout(main_, 3);
  row_->addLayout(side_, 2);
}

void TwoColumns::showEvent(QShowEvent* event) {
  QWidget* w = window();
  // The widget may now be shown in a different window. The filter moves with it, so resizes of the
  // old window stop folding these columns.
  if (w != watchedWindow_) {
    if (watchedWindow_) watchedWindow_->removeEventFilter(this);
    watchedWindow_ = w;
    w->installEventFilter(this);
  }
  fold(w->width() < foldBelow_);
  QWidget::showEvent(event);
}

bool TwoColumns::eventFilter(QObject* watched, QEvent* event) {
  if (watched == watchedWindow_ && event->type() == QEvent::Resize) fold(watchedWindow_->width() < foldBelow_);
  return QWidget::eventFilter(watched, event);
}

void TwoColumns::fold(bool folded) {
  // Returning early on an unchanged state means foldedChanged is emitted once per real change,
  // even though every window resize calls this.
  if (folded == folded_) return;
  folded_ = folded;
  row_->setDirection(folded ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
  row_->setStretch(0, folded ? 0 : 3);
  row_->setStretch(1, folded ? 0 : 2);
  emit foldedChanged(folded);
}

bool TwoColumns::event(QEvent* event) { return theme::polishAlone(this, event) || QWidget::event(event); }

}  // namespace vora
