/*
 * Builds the row of call buttons for a Handset and shows only the ones that fit its current phase.
 * The constructor makes each button, wires its click straight to a handset call and lays the
 * buttons out in a fixed order. Nothing here listens for changes, so refresh must be called again
 * whenever the phase, the mute state or the locale changes. Mute exists only when offered, so
 * every use of mute_ checks it for null first.
 */
#include "app/ui/phone/call_controls.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "app/phone/handset.h"
#include "app/ui/icons.h"
#include "app/ui/phone/phone_texts.h"
#include "app/ui/theme.h"

namespace vora {

namespace {

// Makes one icon button whose object name joins prefix and role with an underscore; for example,
// "live" and "mute" give "live_mute". The icon is tinted in the on-primary colour, and the parent
// owns the button.
QPushButton* button(const char* prefix, const char* role, Icon icon, QWidget* parent) {
  auto* b = new QPushButton(parent);
  b->setObjectName(QString::fromLatin1(prefix) + QLatin1Char('_') + QLatin1String(role));
  b->setCursor(Qt::PointingHandCursor);
  b->setIcon(makeIcon(icon, theme::color(theme::kOnPrimary)));
  b->setIconSize({theme::kCallIconPixels, theme::kCallIconPixels});
  return b;
}

}  // namespace

CallControls::CallControls(Handset& handset, const char* prefix, bool offerMute, QWidget* parent)
    : QWidget(parent), handset_(handset) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  accept_ = button(prefix, "accept", Icon::call, this);
  // A dynamic property that style rules can select on; it marks Accept apart from the other
  // buttons.
  accept_->setProperty("accept", true);
  connect(accept_, &QPushButton::clicked, this, [this] { handset_.accept(); });
  decline_ = button(prefix, "decline", Icon::callEnd, this);
  // Decline and Hang up both end the call through handset_.hangup(); they differ only in the
  // phases that show them.
  connect(decline_, &QPushButton::clicked, this, [this] { handset_.hangup(); });
  if (offerMute) {
    mute_ = button(prefix, "mute", Icon::mic, this);
    mute_->setProperty("outline", true);
    connect(mute_, &QPushButton::clicked, this, [this] { handset_.toggleMute(); });
  }
  hangup_ = button(prefix, "hangup", Icon::callEnd, this);
  connect(hangup_, &QPushButton::clicked, this, [this] { handset_.hangup(); });
  row->addWidget(accept_);
  row->addWidget(decline_);
  // mute_ stays null when Mute is not offered, so it is added only when it was made.
  if (mute_) row->addWidget(mute_);
  row->addWidget(hangup_);
}

// Re-reads the phase on each call. Ringing shows Accept and Decline, dialing or live shows Hang
// up, and live alone shows Mute; idle hides every button.
void CallControls::refresh(const AppLocalizations& l10n) {
  namespace t = phone_text;
  const CallPhase phase = handset_.phase();
  accept_->setText(l10n.text(t::kAccept));
  decline_->setText(l10n.text(t::kDecline));
  hangup_->setText(l10n.text(t::kHangUp));
  accept_->setVisible(phase == CallPhase::ringing);
  decline_->setVisible(phase == CallPhase::ringing);
  hangup_->setVisible(phase == CallPhase::dialing || phase == CallPhase::live);
  if (mute_) {
    const bool muted = handset_.muted();
    mute_->setText(l10n.text(muted ? t::kMuted : t::kMute));
    // Mute swaps its icon between mic and micOff and draws it in ink rather than on-primary, to
    // match the outline look set in the constructor.
    mute_->setIcon(makeIcon(muted ? Icon::micOff : Icon::mic, theme::color(theme::kInk)));
    mute_->setVisible(phase == CallPhase::live);
  }
}

// The event is first offered to theme::polishAlone; QWidget handles it only when that returns
// false.
bool CallControls::event(QEvent* event) { return theme::polishAlone(this, event) || QWidget::event(event); }

}  // namespace vora
