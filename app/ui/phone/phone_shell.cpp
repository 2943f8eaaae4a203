/*
 * Puts a call banner above the page stack and keeps it in step with the handset. PhoneShell stacks
 * the banner over the pages and wires its refreshes: each handset change and each locale change in
 * the state redraw it. The banner hides while the phone is idle. The full status text is kept in
 * statusText_, so it can be cut again to two lines whenever the label's width changes.
 */
#include "app/ui/phone/phone_shell.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextLayout>
#include <QVBoxLayout>

#include "app/phone/handset.h"
#include "app/ui/app_context.h"
#include "app/ui/phone/call_controls.h"
#include "app/ui/phone/phone_texts.h"
#include "app/ui/theme.h"

namespace vora {

namespace {

// `text` broken at `width` into at most two lines; what does not fit ends in an ellipsis.
QString twoLines(const QString& text, const QFont& font, int width) {
  QTextLayout layout(text, font);
  layout.beginLayout();
  QTextLine first = layout.createLine();
  // Without a valid first line, firstEnd stays at the text's length and the text comes back whole.
  int firstEnd = static_cast<int>(text.size());
  if (first.isValid()) {
    first.setLineWidth(width);
    firstEnd = first.textStart() + first.textLength();
  }
  layout.endLayout();
  // A text that fits on the first line is returned unchanged.
  if (firstEnd >= text.size()) return text;
  const QFontMetrics fm(font);
  // The first line is kept as laid out, and only the remainder is elided; a long status therefore
  // breaks after the words that fit and ends its second line in an ellipsis.
  return text.left(firstEnd).trimmed() + QLatin1Char('\n') +
         fm.elidedText(text.mid(firstEnd).trimmed(), Qt::ElideRight, width);
}

}  // namespace

PhoneBanner::PhoneBanner(AppContext& ctx, Handset& handset, QWidget* parent)
    : QWidget(parent), ctx_(ctx), handset_(handset) {
  setObjectName(QStringLiteral("phone_banner"));
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("QWidget#phone_banner { background: %1; }").arg(theme::css(theme::kBanner)));
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("banner_text"));
  theme::setTextColour(status_, theme::kOnBanner);
  status_->setFont(theme::appFont(theme::kBodyPixels, QFont::DemiBold));
  // The ignored horizontal policy lets the layout shrink the label below its text's width, so the
  // text is cut to fit rather than widening the bar.
  status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  status_->installEventFilter(this);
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

bool PhoneBanner::eventFilter(QObject* watched, QEvent* event) {
  // The status is cut to the width it has, which changes with the buttons beside it.
  if (watched == status_ && event->type() == QEvent::Resize) showStatus();
  // The event still goes on to the base filter, so the label handles the resize as usual.
  return QWidget::eventFilter(watched, event);
}

void PhoneBanner::showStatus() {
  // A floor of 40 pixels keeps the cut usable while the label's width is still zero or tiny,
  // before layout. The tooltip keeps the uncut text.
  status_->setText(twoLines(statusText_, status_->font(), std::max(status_->width(), 40)));
  status_->setToolTip(statusText_);
}

PhoneShell::PhoneShell(AppContext& ctx, QWidget* pages, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("phone_shell"));
  Handset& handset = ctx.handset();
  auto* banner = new PhoneBanner(ctx, handset, this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(banner);
  layout->addWidget(pages, 1);
  connect(&handset, &Handset::changed, banner, &PhoneBanner::refresh);
  // Of the state, the banner shows only texts.
  connect(&ctx.state, &VoraState::changed, banner, [banner](Changes what) {
    // Only locale changes matter here; other state changes leave the banner alone.
    if (what & Change::locale) banner->refresh();
  });
}

}  // namespace vora
