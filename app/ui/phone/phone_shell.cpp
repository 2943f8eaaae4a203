#include "app/ui/phone/phone_shell.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/phone/handset.h"
#include "app/ui/app_context.h"
#include "app/ui/phone/call_controls.h"
#include "app/ui/phone/phone_texts.h"
#include "app/ui/theme.h"

namespace vora {

namespace {
constexpr QRgb kBannerColour = 0xFF1A1410;
}

PhoneBanner::PhoneBanner(AppContext& ctx, Handset& handset, QWidget* parent)
    : QWidget(parent), ctx_(ctx), handset_(handset) {
  setObjectName(QStringLiteral("phone_banner"));
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("QWidget#phone_banner { background: %1; }")
                    .arg(QColor::fromRgba(kBannerColour).name()));
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("banner_text"));
  status_->setStyleSheet(QStringLiteral("color: white;"));
  status_->setFont(theme::appFont(theme::kBodyPixels, QFont::DemiBold));
  status_->setWordWrap(true);
  status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  controls_ = new CallControls(handset, "banner", /*offerMute=*/false, this);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 10, 12, 10);
  row->setSpacing(12);
  row->addWidget(status_, 1);
  row->addWidget(controls_);
  refresh();
}

void PhoneBanner::refresh() {
  const AppLocalizations& l = ctx_.l10n();
  setVisible(handset_.phase() != CallPhase::idle);
  statusText_ = callStatusText(l, handset_);
  showStatus();
  controls_->refresh(l);
}

void PhoneBanner::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  showStatus();
}

void PhoneBanner::showStatus() {
  // At most two lines: what does not fit ends in an ellipsis.
  const QFontMetrics fm(status_->font());
  const int width = std::max(status_->width(), 80);
  status_->setText(fm.elidedText(statusText_, Qt::ElideRight, width * 2 - fm.averageCharWidth() * 2));
  status_->setMaximumHeight(fm.lineSpacing() * 2 + 2);
  status_->setToolTip(statusText_);
}

PhoneShell::PhoneShell(AppContext& ctx, QWidget* pages, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("phone_shell"));
  Handset& handset = ctx.handset();
  banner_ = new PhoneBanner(ctx, handset, this);
  if (!pages) pages = new QWidget(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(banner_);
  layout->addWidget(pages, 1);
  connect(&handset, &Handset::changed, banner_, &PhoneBanner::refresh);
  connect(&ctx.state, &VoraState::changed, banner_, &PhoneBanner::refresh);
}

}  // namespace vora
