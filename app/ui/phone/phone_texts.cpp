/*
 * Maps handset states to localised sentences: one per fault, and a status line per call phase. The
 * status names the peer while dialing or ringing and shows the elapsed clock while live.
 */
#include "app/ui/phone/phone_texts.h"

#include "app/phone/handset.h"

namespace vora {

namespace t = phone_text;

std::optional<QString> faultText(const AppLocalizations& l10n, PhoneFault fault) {
  switch (fault) {
    case PhoneFault::none:
      return std::nullopt;
    case PhoneFault::busy:
      return l10n.text(t::kBusy);
    case PhoneFault::unreachable:
      return l10n.text(t::kUnreachable);
    case PhoneFault::declined:
      return l10n.text(t::kDeclined);
    case PhoneFault::self:
      return l10n.text(t::kSelf);
    case PhoneFault::offline:
      return l10n.text(t::kOffline);
    case PhoneFault::gear:
      return l10n.text(t::kGear);
    case PhoneFault::timeout:
      return l10n.text(t::kTimeout);
  }
  // Reached only by a fault value outside the enum, which is treated as no fault.
  return std::nullopt;
}

QString callStatusText(const AppLocalizations& l10n, const Handset& handset) {
  const QString peer = QString::fromStdString(handset.shownPeer());
  switch (handset.phase()) {
    case CallPhase::idle:
      return {};
    case CallPhase::dialing:
      return l10n.text(t::kCalling).arg(peer);
    case CallPhase::ringing:
      return l10n.text(t::kIsCalling).arg(peer);
    case CallPhase::live:
      // While live, the status shows phoneClock of the handset's seconds instead of the peer's
      // name.
      return l10n.text(t::kInCall).arg(QString::fromStdString(phoneClock(handset.seconds())));
  }
  return {};
}

}  // namespace vora
