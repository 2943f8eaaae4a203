#include "app/ui/page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/l10n/shell_texts.h"
#include "app/ui/column_scroll.h"
#include "app/ui/icons.h"
#include "app/ui/navigator.h"
#include "app/ui/theme.h"

namespace vora {

Page::Page(AppContext& ctx, Text title, QWidget* parent, int maxWidth)
    : Screen(ctx, parent), title_(title) {
  setProperty("page", true);
  setAttribute(Qt::WA_StyledBackground);

  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("title_bar"));
  bar->setAttribute(Qt::WA_StyledBackground);
  bar->setFixedHeight(60);
  auto* barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(8, 8, 16, 8);
  barRow->setSpacing(8);
  back_ = iconButton(Icon::arrowBack, theme::color(theme::kInk), "back_button", bar);
  connect(back_, &QToolButton::clicked, this, [this] { this->ctx().nav.pop(); });
  bindToolTip(back_, shell_text::kBack);
  titleLabel_ = new QLabel(bar);
  titleLabel_->setObjectName(QStringLiteral("title_text"));
  titleLabel_->setFont(theme::appFont(theme::kTitlePixels, QFont::Medium));
  barRow->addWidget(back_);
  barRow->addWidget(titleLabel_, 1);

  auto* scroll = new ColumnScroll(maxWidth, QMargins(16, 8, 16, 32), this);
  list_ = scroll->column();
  list_->setSpacing(12);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(bar);
  layout->addWidget(scroll, 1);
}

void Page::setTitle(Text title) {
  title_ = title;
  titleLabel_->setText(text(title));
}

void Page::setTitleText(const QString& title) {
  title_.reset();
  titleLabel_->setText(title);
}

void Page::addItem(QWidget* item) { list_->insertWidget(list_->count() - 1, item); }

void Page::refresh() {
  if (title_) titleLabel_->setText(text(*title_));
  back_->setVisible(ctx().nav.indexOf(this) > 0);
}

}  // namespace vora
