/*
 * Defines one Qt logging category per module at warning level, and currentErrorText, which
 * rethrows the exception being handled to read its message.
 */
#include "app/core/logging.h"

#include <exception>
#include <stdexcept>

namespace vora {

Q_LOGGING_CATEGORY(lcState, "vora.state", QtWarningMsg)
Q_LOGGING_CATEGORY(lcMarket, "vora.market", QtWarningMsg)
Q_LOGGING_CATEGORY(lcIdentity, "vora.identity", QtWarningMsg)
Q_LOGGING_CATEGORY(lcPay, "vora.pay", QtWarningMsg)
Q_LOGGING_CATEGORY(lcListings, "vora.listings", QtWarningMsg)
Q_LOGGING_CATEGORY(lcChat, "vora.chat", QtWarningMsg)
Q_LOGGING_CATEGORY(lcPeer, "vora.peer", QtWarningMsg)
Q_LOGGING_CATEGORY(lcPhone, "vora.phone", QtWarningMsg)
Q_LOGGING_CATEGORY(lcUi, "vora.ui", QtWarningMsg)
Q_LOGGING_CATEGORY(lcHost, "vora.host", QtWarningMsg)

const char* currentErrorText() noexcept {
  try {
    // With no exception being handled nothing is rethrown and the text is "no error".
    if (auto e = std::current_exception()) std::rethrow_exception(e);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
  return "no error";
}

}  // namespace vora
