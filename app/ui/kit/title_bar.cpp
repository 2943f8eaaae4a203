/*
 * Builds the bar at the top of a page as one horizontal row: the back button, a title that takes
 * all spare width, then action buttons appended at the right. The back button pops the owner's
 * navigator. The title either follows a Text, which refresh translates again, or holds data text
 * set by setTitleText, which refresh leaves alone. Only refresh updates the translation and the
 * back button's visibility, so it has to run after the language or the owner's place in the stack
 * changes.
 */
#include "app/ui/kit/title_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include "app/l10n/shell_texts.h"
#include "app/ui/navigator.h"
#include "app/ui/screen.h"
#include "app/ui/paragraph.h"
#include "app/ui/theme.h"

namespace vora {

TitleBar::TitleBar(Screen& owner, QWidget* parent) : QWidget(parent), owner_(owner) {
  setObjectName(QStringLiteral("title_bar"));
  setAttribute(Qt::WA_StyledBackground);
  setFixedHeight(theme::kTitleBarHeight);
  row_ = new QHBoxLayout(this);
  row_->setContentsMargins(8, 8, 8, 8);
  row_->setSpacing(4);
  back_ = iconButton(Icon::arrowBack, theme::color(theme::kInk), "back_button", this);
  connect(back_, &QToolButton::clicked, this, [this] { owner_.ctx().nav.pop(); });
  owner.bindToolTip(back_, shell_text::kBack);
  title_ = new Paragraph(this);
  title_->setWordWrap(false);
  title_->setObjectName(QStringLiteral("title_text"));
  title_->setFont(theme::appFont(theme::kTitlePixels, QFont::Medium));
  row_->addWidget(back_);
  row_->addSpacing(4);
  // Stretch 1 gives the title all spare width, which pushes every later action button to the right
  // edge.
  row_->addWidget(title_, 1);
}

void TitleBar::setTitle(Text title) {
  titleText_ = title;
  title_->setText(owner_.text(title));
}

void TitleBar::setTitleText(const QString& title) {
  // Clearing the Text keeps refresh from writing a translation over the data title.
  titleText_.reset();
  title_->setText(title);
}

QToolButton* TitleBar::addAction(Icon icon, const char* objectName, Text toolTip) {
  auto* button = iconButton(icon, theme::color(theme::kInk), objectName, this);
  owner_.bindToolTip(button, toolTip);
  // Pages add their actions after their bodies: Tab still reaches them right after the bar's
  // earlier buttons.
  QWidget* before = back_;
  // Walks back from the end of the row to the last widget that is not the title. Spacing items
  // have no widget and are skipped. If the row holds only the title and spacing, the back button
  // stays as the tab predecessor.
  for (int i = row_->count() - 1; i >= 0; --i) {
    QWidget* w = row_->itemAt(i)->widget();
    if (w && w != title_) {
      before = w;
      break;
    }
  }
  QWidget::setTabOrder(before, button);
  row_->addWidget(button);
  return button;
}

void TitleBar::refresh() {
  if (titleText_) title_->setText(owner_.text(*titleText_));
  // An index above 0 means there is a screen below the owner to go back to.
  back_->setVisible(owner_.ctx().nav.indexOf(&owner_) > 0);
}

}  // namespace vora
