#include "app/ui/kit/growing_column.h"

#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QLayoutItem>

#include <algorithm>
#include <climits>

#include "app/ui/theme.h"

namespace vora::kit {

GrowingColumn::GrowingColumn(Maker make, int rowHeight, int spacing, QWidget* parent)
    : QWidget(parent), make_(std::move(make)), rowHeight_(std::max(rowHeight, 1)), layout_(new QVBoxLayout(this)) {
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(spacing);
}

void GrowingColumn::setKeys(std::vector<std::string> keys) {
  keys_ = std::move(keys);
  reach_ = 0;
  place();
}

void GrowingColumn::dropRows() {
  for (QWidget* row : placed_) layout_->removeWidget(row);
  placed_.clear();
  for (auto& [key, row] : rows_) delete row;
  rows_.clear();
  place();
}

void GrowingColumn::renew(std::vector<std::string> keys) {
  keys_.clear();
  dropRows();
  setKeys(std::move(keys));
}

void GrowingColumn::growTo(size_t count) {
  if (count <= reach_ || reach_ >= keys_.size()) return;
  reach_ = count;
  place();
}

std::vector<QWidget*> GrowingColumn::shownRows() const { return placed_; }

QWidget* GrowingColumn::rowOf(const std::string& key) {
  QWidget*& row = rows_[key];
  if (!row) row = make_(key, this);
  return row;
}

void GrowingColumn::place() {
  std::vector<QWidget*> next;
  if (reach_ == 0 && !isVisible()) {
    // One row to begin with: once shown, the column knows where it stands and fills the window.
    reach_ = 1;
    filled_ = false;
  } else if (reach_ == 0 && completeAfterPainting_) {
    // A list given while shown is made whole at once, so no frame shows part of it.
    reach_ = keys_.size();
  } else if (reach_ == 0) {
    // A screenful: as many rows as the window's height holds.
    const int budget = window() && window()->height() > 0 ? window()->height() : 720;
    reach_ = static_cast<size_t>(budget / (rowHeight_ + layout_->spacing()) + 1);
  }
  const size_t n = std::min(reach_, keys_.size());
  next.reserve(n);
  for (size_t i = 0; i < n; ++i) next.push_back(rowOf(keys_[i]));
  // Unchanged rows stay where they are; the layout is only rebuilt when the order changes.
  if (next != placed_) {
    for (QWidget* row : placed_) layout_->removeWidget(row);
    for (QWidget* row : placed_)
      if (std::find(next.begin(), next.end(), row) == next.end()) row->hide();
    for (QWidget* row : next) {
      layout_->addWidget(row);
      row->show();
    }
    placed_ = std::move(next);
  }
  followScrolling();
}

void GrowingColumn::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  if (!completeAfterPainting_ || completing_ || reach_ >= keys_.size()) return;
  completing_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        completing_ = false;
        growTo();
      },
      Qt::QueuedConnection);
}

void GrowingColumn::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  fillWindow();
  followScrolling();
}

void GrowingColumn::fillWindow() {
  if (filled_ || !isVisible()) return;
  filled_ = true;
  if (reach_ >= keys_.size() || placed_.empty()) return;
  // Rows like those made, from where the next would start to the window's bottom edge. A row that
  // would start below it is not seen in the first frame. The rows are placed by now, but their
  // heights may still be those of a layout before their texts were set (a scroll area gives its
  // content its new height only later): each takes the height it asks for at its width.
  QWidget* top = window();
  int nextTop = placed_.front()->mapTo(top, QPoint(0, 0)).y();
  int shortest = INT_MAX;
  for (QWidget* row : placed_) {
    const QWidgetItem item(row);
    const int asked = item.hasHeightForWidth() ? item.heightForWidth(row->width()) : item.sizeHint().height();
    const int height = std::max(row->height(), asked);
    nextTop += height + layout_->spacing();
    shortest = std::min(shortest, height);
  }
  const int missing = top->height() - nextTop;
  if (missing <= 0) return;
  const int step = (shortest > 0 ? shortest : rowHeight_) + layout_->spacing();
  growTo(reach_ + static_cast<size_t>((missing + step - 1) / step));
  // The new rows are laid out before the frame that shows them.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

// Grows when the scrolling view above, once scrolled, comes within a view's height of its end, and
// when the rows made so far do not fill it.
void GrowingColumn::followScrolling() {
  // A column completed after painting has no need to.
  if (scroll_ || completeAfterPainting_) return;
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    if (auto* area = qobject_cast<QScrollArea*>(w)) {
      scroll_ = area;
      break;
    }
  }
  if (!scroll_) return;
  QScrollBar* bar = scroll_->verticalScrollBar();
  connect(bar, &QScrollBar::valueChanged, this, &GrowingColumn::growNearEnd, Qt::QueuedConnection);
  connect(bar, &QScrollBar::rangeChanged, this, &GrowingColumn::growNearEnd, Qt::QueuedConnection);
}

void GrowingColumn::growNearEnd() {
  if (!scroll_ || reach_ >= keys_.size() || !isVisible()) return;
  // Until the user scrolls, only a list too short to fill the view grows.
  const QScrollBar* bar = scroll_->verticalScrollBar();
  const bool unfilled = bar->maximum() == 0;
  const bool nearEnd = bar->value() > 0 && bar->maximum() - bar->value() <= scroll_->viewport()->height();
  if (unfilled || nearEnd) growTo(reach_ + kStep);
}

bool GrowingColumn::event(QEvent* event) { return theme::polishAlone(this, event) || QWidget::event(event); }

}  // namespace vora::kit
