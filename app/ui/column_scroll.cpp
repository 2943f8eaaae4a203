#include "app/ui/column_scroll.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vora {

ColumnScroll::ColumnScroll(int maxWidth, QMargins padding, QWidget* parent) : QScrollArea(parent) {
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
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
