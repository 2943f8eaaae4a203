/*
 * Shows the call in progress as a card: a bold, wrapping status line above a CallControls row that
 * includes Mute. refresh rebuilds both from the handset and must be called again whenever the call
 * or the locale changes.
 */
#include "app/ui/phone/live_call.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/ui/phone/call_controls.h"
#include "app/ui/phone/phone_texts.h"
#include "app/ui/theme.h"

namespace vora {

LiveCall::LiveCall(const AppLocalizations& l10n, Handset& handset, QWidget* parent)
    : QWidget(parent), handset_(handset) {
  setObjectName(QStringLiteral("live_call"));
  theme::makeCard(this);
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("live_status"));
  status_->setFont(theme::appFont(theme::kCallPixels, QFont::Bold));
  status_->setWordWrap(true);
  controls_ = new CallControls(handset, "live", /*offerMute=*/true, this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(18, 16, 18, 16);
  layout->setSpacing(12);
  layout->addWidget(status_);
  layout->addWidget(controls_, 0, Qt::AlignLeft);
  // The card is filled once here, so it never shows empty before the first outside refresh.
  refresh(l10n);
}

void LiveCall::refresh(const AppLocalizations& l10n) {
  status_->setText(callStatusText(l10n, handset_));
  controls_->refresh(l10n);
}

bool LiveCall::event(QEvent* event) { return theme::polishAlone(this, event) || QWidget::event(event); }

}  // namespace vora
