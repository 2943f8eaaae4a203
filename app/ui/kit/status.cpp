/*
 * Builds a centred status block with an icon, a message, an optional detail and an optional
 * button. The texts are kept as keys and filled in by retranslate, so the labels are empty until
 * it is called. The detail and the button exist only when their inputs were given, and retranslate
 * checks those same pointers.
 */
#include "app/ui/kit/status.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/ui/paragraph.h"
#include "app/ui/theme.h"

namespace vora {

Status::Status(Icon icon, Text message, std::optional<Text> detail, std::optional<Text> buttonLabel,
               std::function<void()> action, QWidget* parent)
    : QWidget(parent), message_(message), detail_(detail), buttonLabel_(buttonLabel) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 32, 16, 32);
  layout->setSpacing(8);
  // Centred in any room beyond its own.
  layout->addStretch(1);

  auto* iconLabel = new QLabel(glyph(icon), this);
  iconLabel->setObjectName(QStringLiteral("status_icon"));
  iconLabel->setFont(iconFont(theme::kStatusIconPixels));
  theme::setTextColour(iconLabel, theme::kSecondary);
  iconLabel->setAlignment(Qt::AlignCenter);
  layout->addWidget(iconLabel);

  messageLabel_ = new Paragraph(this);
  messageLabel_->setObjectName(QStringLiteral("status_message"));
  messageLabel_->setAlignment(Qt::AlignCenter);
  messageLabel_->setFont(theme::appFont(theme::kLeadPixels, QFont::Medium));
  layout->addWidget(messageLabel_);

  if (detail_) {
    detailLabel_ = new Paragraph(this);
    detailLabel_->setObjectName(QStringLiteral("status_detail"));
    detailLabel_->setAlignment(Qt::AlignCenter);
    theme::makeFaint(detailLabel_);
    layout->addWidget(detailLabel_);
  }
  // Without an action the label is ignored, and without a label the action is dropped; in either
  // case button() returns null.
  if (buttonLabel_ && action) {
    button_ = new QPushButton(this);
    button_->setObjectName(QStringLiteral("status_button"));
    button_->setCursor(Qt::PointingHandCursor);
    button_->setFocusPolicy(Qt::TabFocus);
    // The action is moved into the slot, which owns it for as long as the connection lasts.
    connect(button_, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
    layout->addSpacing(8);
    layout->addWidget(button_, 0, Qt::AlignHCenter);
  }
  layout->addStretch(1);
}

void Status::retranslate(const AppLocalizations& l10n) {
  messageLabel_->setText(l10n.text(message_));
  // detail_ holds a value exactly when detailLabel_ exists, so the pointer check guards the
  // dereference.
  if (detailLabel_) detailLabel_->setText(l10n.text(*detail_));
  if (button_) button_->setText(l10n.text(*buttonLabel_));
}

bool Status::event(QEvent* event) { return theme::polishAlone(this, event) || QWidget::event(event); }

}  // namespace vora
