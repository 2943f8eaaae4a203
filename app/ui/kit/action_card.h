// A card of lines with its actions at the right, centred beside them: a dish's name, description
// and price, and Add. One widget, where a card holding its text and a row of actions would be three.
// It lies on a page's ground.
#pragma once

#include <QMargins>

#include "app/ui/kit/text_stack.h"

class QHBoxLayout;

namespace vora::kit {

class ActionCard : public TextStack {
  Q_OBJECT

 public:
  // `margins` inside the card's hairline; `spacing` pixels between two lines.
  ActionCard(QMargins margins, int spacing, QWidget* parent = nullptr);

  // Puts `action`, a child of the card, at the right of those added before. An action hidden
  // takes no room.
  void addAction(QWidget* action);

 private:
  QHBoxLayout* row_;
};

}  // namespace vora::kit
