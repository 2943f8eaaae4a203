/*
 * Lays out a screen as a title bar over a body. The OwnBody constructor builds only the bar in a
 * margin-free vertical layout, and the usual constructor delegates to it and then adds a
 * ColumnScroll whose column becomes the item list, stretched to take all the remaining height.
 */
#include "app/ui/page.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/ui/column_scroll.h"

namespace vora {

Page::Page(AppContext& ctx, Text title, OwnBody, QWidget* parent) : Screen(ctx, parent) {
  setAttribute(Qt::WA_StyledBackground);
  bar_ = new TitleBar(*this, this);
  bar_->setTitle(title);
  body_ = new QVBoxLayout(this);
  body_->setContentsMargins(0, 0, 0, 0);
  body_->setSpacing(0);
  body_->addWidget(bar_);
}

Page::Page(AppContext& ctx, Text title, QWidget* parent, int maxWidth)
    : Page(ctx, title, OwnBody{}, parent) {
  auto* scroll = new ColumnScroll(maxWidth, QMargins(16, 8, 16, 32), this);
  list_ = scroll->column();
  list_->setSpacing(12);
  body_->addWidget(scroll, 1);
}

// Null on a page with its own body, where list_ is never set.
QWidget* Page::itemParent() const { return list_ ? list_->parentWidget() : nullptr; }

// Each item goes before the column's last entry, so that entry stays at the end; list_ must be
// set.
void Page::addItem(QWidget* item) { list_->insertWidget(list_->count() - 1, item); }

void Page::refresh() {
  bar_->refresh();
  // Readers name the scrolling list after the page.
  if (auto* scroll = findChild<ColumnScroll*>(QString(), Qt::FindDirectChildrenOnly)) {
    scroll->setAccessibleName(bar_->titleLabel()->text());
  }
}

}  // namespace vora
