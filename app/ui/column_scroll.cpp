#include "app/ui/column_scroll.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollBar>
#include <QVBoxLayout>

namespace vora {

namespace {

// Page Up and Page Down that no control took scroll the column from anywhere on its screen (the
// title bar's buttons included).
class PageKeys final : public QObject {
 public:
  explicit PageKeys(QScrollArea* area) : QObject(area), area_(area) {}

  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress || !area_->isVisible()) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    QScrollBar* bar = area_->verticalScrollBar();
    if (key->matches(QKeySequence::MoveToNextPage)) bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    else if (key->matches(QKeySequence::MoveToPreviousPage)) bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    else return false;
    return true;
  }

 private:
  QScrollArea* area_;
};

}  // namespace

ColumnScroll::ColumnScroll(int maxWidth, QMargins padding, QWidget* parent) : QScrollArea(parent) {
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Tab goes to the items themselves, and the column scrolls to the one with the focus; the page
  // keys scroll it from wherever the focus is.
  setFocusPolicy(Qt::NoFocus);
  if (parent) parent->installEventFilter(new PageKeys(this));
  auto* body = new QWidget;
  auto* row = new QHBoxLayout(body);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto* holder = new QWidget(body);
  holder->setMaximumWidth(maxWidth);
  holder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  column_ = new QVBoxLayout(holder);
  column_->setContentsMargins(padding);
  column_->setSpacing(0);
  column_->addStretch(1);
  row->addStretch(0);
  row->addWidget(holder, 1);
  row->addStretch(0);
  setWidget(body);
}

void ColumnScroll::add(QWidget* item, int spaceBefore) {
  const int at = column_->count() - 1;
  if (spaceBefore > 0) {
    column_->insertSpacing(at, spaceBefore);
    column_->insertWidget(at + 1, item);
  } else {
    column_->insertWidget(at, item);
  }
}

}  // namespace vora
