// Delivery of WhatsApp sign-in codes.
#pragma once

#include <memory>
#include <string>

#include "service/core/settings.h"

namespace vora::service {

class CodeSender {
 public:
  virtual ~CodeSender() = default;
  // Sends `code` to the number (digits with country code); false when delivery failed.
  virtual bool send(const std::string& phoneDigits, const std::string& code) = 0;
  // True only for the development sender, which delivers nothing: its codes may be answered to
  // the client. A real sender's code never leaves the service any other way.
  virtual bool echoesCode() const { return false; }
};

// The WhatsApp Cloud API sender when configured; with `dev` and no configuration, a sender that
// only logs; otherwise nullptr (WhatsApp sign-in is then unconfigured).
std::unique_ptr<CodeSender> makeCodeSender(const Settings& settings);

}  // namespace vora::service
