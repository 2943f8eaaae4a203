/*
 * Raises a desktop note for each new text line from someone else while the app is away, and turns
 * a click on a note's default action into opening that note's room. Both sides share the "chat:"
 * tag prefix: onStored tags a note with its room, and onActivated strips the prefix to get the
 * room back. Lines stamped before construction time are treated as history and ignored.
 */
#include "app/chat/chat_alerts.h"

#include "app/core/vora_state.h"
#include "app/l10n/alert_texts.h"
#include "app/platform/notifier.h"

namespace vora {

namespace {
const QString kTagPrefix = QStringLiteral("chat:");
}

// One tag per room, so every note for a room shares the same tag.
QString ChatAlerts::tagOf(const std::string& room) { return kTagPrefix + QString::fromStdString(room); }

ChatAlerts::ChatAlerts(VoraState& state, Notifier& notifier, Away away, Language language, Open open,
                       QObject* parent)
    : QObject(parent),
      state_(state),
      notifier_(notifier),
      away_(std::move(away)),
      language_(std::move(language)),
      open_(std::move(open)),
      // Talk lines are stamped to the millisecond.
      since_(std::chrono::floor<std::chrono::milliseconds>(nowInstant())) {
  // Every stored talk line passes through onStored; the filters there decide which ones become
  // notes.
  connect(&state_, &VoraState::talkStored, this, &ChatAlerts::onStored);
  connect(&notifier_, &Notifier::activated, this, &ChatAlerts::onActivated);
}

void ChatAlerts::onStored(const ChatMessage& m) {
  // Lines moved in while restoring, and lines from before the start (a room's history), are
  // never news.
  if (!state_.loaded || !away_()) return;
  // Only text kinds count. Lines whose `who` is the user's own, or stamped before since_, raise
  // nothing.
  if (m.kind != MessageKind::text || m.who == state_.who() || m.at < since_) return;
  const AppLocalizations& l10n = language_();
  notifier_.show(Note{.tag = tagOf(m.placeId),
                      .summary = l10n.text(alert_text::kNewMessageFrom).arg(QString::fromStdString(m.name)),
                      .body = QString::fromStdString(m.text),
                      .actions = {{QString::fromLatin1(kDefaultNoteAction), l10n.text(alert_text::kOpen)}},
                      .category = QStringLiteral("im.received")});
}

void ChatAlerts::onActivated(const QString& tag, const QString& action) {
  // Activations of other notes, or of actions other than the default, are ignored.
  if (!tag.startsWith(kTagPrefix) || action != QLatin1String(kDefaultNoteAction)) return;
  open_(tag.mid(kTagPrefix.size()).toStdString());
}

}  // namespace vora
