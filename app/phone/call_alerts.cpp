/*
 * Bridges the handset and the desktop notifier. On each handset change, a ringing phase while
 * away_ reports the window in the background shows one critical note with accept, decline and open
 * actions. When the ringing stops, the note is withdrawn. A press on the note comes back through
 * onActivated and acts on the handset or raises the window.
 */
#include "app/phone/call_alerts.h"

#include "app/l10n/alert_texts.h"
#include "app/phone/handset.h"
#include "app/platform/notifier.h"

namespace vora {

CallAlerts::CallAlerts(Handset& handset, Notifier& notifier, Away away, Language language, Raise raise,
                       QObject* parent)
    : QObject(parent),
      handset_(handset),
      notifier_(notifier),
      away_(std::move(away)),
      language_(std::move(language)),
      raise_(std::move(raise)) {
  connect(&handset_, &Handset::changed, this, &CallAlerts::onHandset);
  connect(&notifier_, &Notifier::activated, this, &CallAlerts::onActivated);
}

void CallAlerts::onHandset() {
  const bool ringing = handset_.phase() == CallPhase::ringing;
  // This is checked on every change signal, so shown_ stops repeat notes during one ring. A note
  // can still appear mid-ring if the window goes to the back and another change follows.
  if (ringing && !shown_ && away_()) {
    const AppLocalizations& l10n = language_();
    notifier_.show(Note{.tag = kTag,
                        .summary = l10n.text(alert_text::kIncomingCall),
                        .body = l10n.text(alert_text::kIsCalling).arg(QString::fromStdString(handset_.shownPeer())),
                        .actions = {{QStringLiteral("accept"), l10n.text(alert_text::kAccept)},
                                    {QStringLiteral("decline"), l10n.text(alert_text::kDecline)},
                                    {QString::fromLatin1(kDefaultNoteAction), l10n.text(alert_text::kOpen)}},
                        .urgency = NoteUrgency::critical,
                        .category = QStringLiteral("call.incoming")});
    shown_ = true;
  } else if (!ringing && shown_) {
    shown_ = false;
    notifier_.withdraw(kTag);
  }
}

void CallAlerts::onActivated(const QString& tag, const QString& action) {
  if (tag != kTag) return;
  // Clearing shown_ lets the next ringing show a note, and keeps the end of this ring from
  // withdrawing it again.
  shown_ = false;
  // A note pressed after the ringing ended (answered in the window, hung up) changes nothing.
  const bool ringing = handset_.phase() == CallPhase::ringing;
  if (action == QLatin1String("accept")) {
    if (ringing) handset_.accept();
    // The window is raised even when the ringing had already ended.
    raise_();
  } else if (action == QLatin1String("decline")) {
    if (ringing) handset_.hangup();
  } else if (action == QLatin1String(kDefaultNoteAction)) {
    raise_();
  }
}

}  // namespace vora
