#include "app/ui/kit/action_card.h"

#include <QHBoxLayout>
#include <QPainter>

#include "app/ui/measure_memo.h"
#include "app/ui/theme.h"

namespace vora::kit {

namespace {

// Between the lines and an action, and between two actions.
constexpr int kActionGap = 12;

}  // namespace

ActionCard::ActionCard(QMargins margins, int spacing, QWidget* parent) : TextStack(spacing, parent) {
  theme::markCard(this);
  row_ = new QHBoxLayout(this);
  row_->setContentsMargins(margins);
  row_->setSpacing(kActionGap);
  row_->addItem(linesRoom());
}

void ActionCard::addAction(QWidget* action) { row_->addWidget(action, 0, Qt::AlignVCenter); }

void ActionCard::paintEvent(QPaintEvent*) {
  // What the picture shows: the lines, and where they go in the card.
  const QRect area = linesRect();
  QString name = QStringLiteral("vora_action_card");
  for (const int n : {area.x(), area.y(), area.width(), spacing(), static_cast<int>(layoutDirection())}) {
    name += QLatin1Char('_');
    name += QString::number(n);
  }
  for (const Line& l : lines()) {
    name += QChar(0x1f);
    name += l.text;
    name += QChar(0x1f);
    name += fontKey(l.font);
    name += QChar(0x1f);
    name += QString::number(l.colour, 16);
  }
  const QPixmap look = theme::keptPicture(
      name, size(), devicePixelRatioF(),
      [this](QPainter& p) {
        theme::paintCardBox(p, size(), theme::kBackground);
        paintLines(p);
      },
      true);
  QPainter(this).drawPixmap(0, 0, look);
}

}  // namespace vora::kit
