/*
 * Builds card widgets: card returns a themed Box with a vertical layout that cardLayout later
 * casts back to. ListCard stacks rows in one column and, in its rule mode, puts a hairline between
 * each two.
 */
#include "app/ui/kit/cards.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

#include "app/ui/kit/box.h"
#include "app/ui/screen.h"
#include "app/ui/theme.h"

namespace vora::kit {

QWidget* card(QWidget* parent, QMargins margins, int spacing, std::optional<QRgb> ground) {
  auto* frame = new Box(parent);
  theme::makeCard(frame, ground);
  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(margins);
  layout->setSpacing(spacing);
  return frame;
}

// Only valid for widgets made by card(), whose layout is a QVBoxLayout; static_cast does no check.
QVBoxLayout* cardLayout(QWidget* card) { return static_cast<QVBoxLayout*>(card->layout()); }

QLabel* sectionTitle(QWidget* parent) {
  return theme::textLabel(parent, theme::kSectionPixels, QFont::Bold);
}

ListCard::ListCard(QWidget* parent, Between between) : QWidget(parent), between_(between) {
  theme::makeCard(this);
  column_ = new QVBoxLayout(this);
  // Rule mode gets 4 px margins above and below only, while the other mode pads 8 px on every
  // side.
  if (between == Between::rule) {
    column_->setContentsMargins(0, 4, 0, 4);
  } else {
    column_->setContentsMargins(8, 8, 8, 8);
  }
  column_->setSpacing(0);
}

void ListCard::addRow(QWidget* row) {
  // A rule goes above every row but the first, e.g. three rows get two rules.
  if (rows_ > 0 && between_ == Between::rule) {
    auto* rule = new QFrame(this);
    theme::makeRule(rule);
    column_->addWidget(rule);
  }
  column_->addWidget(row);
  ++rows_;
}

void ListCard::clear() {
  // The count resets so the next row added again gets no rule above it.
  clearLayout(column_);
  rows_ = 0;
}

bool ListCard::event(QEvent* event) { return theme::polishAlone(this, event) || QWidget::event(event); }

}  // namespace vora::kit
