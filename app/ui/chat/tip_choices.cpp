/*
 * Builds the tip chooser: a bold title and a note, one chip per entry of kTipChoicesUsd, and a "$"
 * field for another amount. A tapped chip and Return in the field both go through chose(), which
 * stores the amount with the state's setTip, re-selects chips and then runs onChanged. refresh()
 * picks the chip that matches the state's tipUsd, and it also runs on every rebuild of the owner.
 */
#include "app/ui/chat/tip_choices.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "app/core/vora_state.h"
#include "app/pay/tips.h"
#include "app/ui/chat/chat_texts.h"
#include "app/ui/kit/chips.h"
#include "app/ui/kit/field.h"
#include "app/ui/kit/money.h"
#include "app/ui/paragraph.h"
#include "app/ui/screen.h"
#include "app/ui/theme.h"

namespace vora {

TipChoices::TipChoices(Screen& owner, std::function<void()> onChanged, QWidget* parent)
    : QWidget(parent), owner_(owner), onChanged_(std::move(onChanged)) {
  setObjectName(QStringLiteral("tip_choices"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);

  auto* title = new Paragraph(this);
  title->setWordWrap(false);
  title->setObjectName(QStringLiteral("tip_title"));
  title->setFont(theme::appFont(theme::kBodyPixels, QFont::DemiBold));
  owner.bindText(title, chat_text::kTipTheDriver);
  auto* note = new Paragraph(this);
  note->setObjectName(QStringLiteral("tip_note"));
  owner.bindText(note, chat_text::kTipNote);
  column->addWidget(title);
  column->addWidget(note);

  // The chip index maps straight back into kTipChoicesUsd, so the chips must be added in that
  // list's order, as the loop below does.
  chips_ = new ChoiceChips([this](int i) { chose(kTipChoicesUsd[static_cast<size_t>(i)]); }, this);
  for (double usd : kTipChoicesUsd) {
    // Each object name carries the amount in cents, so 2.5 becomes "tip_250". The zero choice
    // shows the bound "no tip" text instead of a price.
    Chip* chip = chips_->add(QStringLiteral("tip_%1").arg(static_cast<int>(usd * 100)));
    if (usd == 0) {
      owner.bindText(chip, chat_text::kNoTip);
    } else {
      chip->setText(kit::usdText(usd));
    }
  }
  column->addWidget(chips_);

  auto* otherRow = new QHBoxLayout();
  otherRow->setSpacing(6);
  auto* label = new QLabel(this);
  owner.bindText(label, chat_text::kOtherAmount);
  auto* dollar = new QLabel(QStringLiteral("$"), this);
  other_ = new kit::Field(this);
  other_->setObjectName(QStringLiteral("tip_other"));
  other_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  // Only digits and dots can be typed. tipFromText turns the text into an amount when Return is
  // pressed.
  other_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), other_));
  owner.bindPlaceholder(other_, chat_text::kOtherAmount);
  label->setBuddy(other_);
  connect(other_, &QLineEdit::returnPressed, this,
          [this] { chose(tipFromText(other_->text().toStdString())); });
  otherRow->addWidget(label);
  otherRow->addWidget(dollar);
  otherRow->addWidget(other_, 1);
  column->addLayout(otherRow);

  owner.onRebuild(this, [this](const AppLocalizations&) { refresh(); });
}

const std::vector<Chip*>& TipChoices::chips() const { return chips_->chips(); }

void TipChoices::chose(double usd) {
  owner_.state().setTip(usd);
  refresh();
  if (onChanged_) onChanged_();
}

void TipChoices::refresh() {
  const double tip = owner_.state().tipUsd;
  int chosen = -1;
  // There is no break, so if several choices match, the last one wins. If the tip matches no
  // choice, chosen stays -1 and is passed to select() as it is.
  for (size_t i = 0; i < kTipChoicesUsd.size(); ++i) {
    if (isChosenTip(tip, kTipChoicesUsd[i])) chosen = static_cast<int>(i);
  }
  chips_->select(chosen);
}

bool TipChoices::event(QEvent* event) { return theme::polishAlone(this, event) || QWidget::event(event); }

}  // namespace vora
