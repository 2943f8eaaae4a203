// One logging category per module, all quiet below warnings by default. Turn one on with
// QT_LOGGING_RULES, for example "vora.peer.debug=true" or "vora.*.info=true". Never log a secret,
// a token, a seed or a document's contents.
#pragma once

#include <QLoggingCategory>

namespace vora {

Q_DECLARE_LOGGING_CATEGORY(lcState)
Q_DECLARE_LOGGING_CATEGORY(lcMarket)
Q_DECLARE_LOGGING_CATEGORY(lcIdentity)
Q_DECLARE_LOGGING_CATEGORY(lcPay)
Q_DECLARE_LOGGING_CATEGORY(lcListings)
Q_DECLARE_LOGGING_CATEGORY(lcChat)
Q_DECLARE_LOGGING_CATEGORY(lcPeer)
Q_DECLARE_LOGGING_CATEGORY(lcPhone)
Q_DECLARE_LOGGING_CATEGORY(lcUi)
Q_DECLARE_LOGGING_CATEGORY(lcHost)

// The text of the exception being handled, for a log line inside a catch block.
const char* currentErrorText() noexcept;

}  // namespace vora
