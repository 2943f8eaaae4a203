// Texts of the desktop notifications: a call ringing and a chat line that came while the window
// was in the background. The call's texts are the call banner's own.
#pragma once

#include "app/l10n/l10n.h"

namespace vora::alert_text {

inline constexpr Text kIncomingCall{"ការហៅចូល", "Incoming call"};
inline constexpr Text kIsCalling{"%1 កំពុងហៅ", "%1 is calling"};
inline constexpr Text kAccept{"ទទួល", "Accept"};
inline constexpr Text kDecline{"បដិសេធ", "Decline"};
inline constexpr Text kNewMessageFrom{"សារថ្មីពី %1", "New message from %1"};
inline constexpr Text kOpen{"បើក", "Open"};

}  // namespace vora::alert_text
