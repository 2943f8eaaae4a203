#include "app/ui/kit/action_card.h"

#include <QHBoxLayout>

#include "app/ui/theme.h"

namespace vora::kit {

namespace {

// Between the lines and an action, and between two actions.
constexpr int kActionGap = 12;

}  // namespace

ActionCard::ActionCard(QMargins margins, int spacing, QWidget* parent) : TextStack(spacing, parent) {
  makeCard(theme::kBackground);
  row_ = new QHBoxLayout(this);
  row_->setContentsMargins(margins);
  row_->setSpacing(kActionGap);
  row_->addItem(linesRoom());
}

void ActionCard::addAction(QWidget* action) { row_->addWidget(action, 0, Qt::AlignVCenter); }

}  // namespace vora::kit
