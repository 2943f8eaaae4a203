/*
 * Delivers sign-in codes either through the WhatsApp Cloud API, as an authentication template, or
 * in development by only writing them to the log. makeCodeSender prefers the configured API
 * sender, falls back to the log sender only in dev mode, and otherwise returns nullptr, which
 * callers must check.
 */
#include "service/auth/code_sender.h"

#include "app/core/json_read.h"
#include "service/core/log.h"
#include "service/core/outbound.h"

namespace vora::service {

namespace {

class LogSender final : public CodeSender {
 public:
  bool send(const std::string& phone, const std::string& code) override {
    // The code goes only into the log, which is why this sender reports echoesCode.
    log::event("whatsapp_dev_code", {{"phone", phone}, {"code", code}});
    return true;
  }
  bool echoesCode() const override { return true; }
};

// Sends an authentication template whose body and copy-code button carry the code.
class CloudApiSender final : public CodeSender {
 public:
  explicit CloudApiSender(WhatsAppSettings s) : s_(std::move(s)) {}

  bool send(const std::string& phone, const std::string& code) override {
    // The same parameter fills both the template body and the URL button at index "0", given as a
    // string.
    Json param = {{"type", "text"}, {"text", code}};
    Json body = {
        {"messaging_product", "whatsapp"},
        {"to", phone},
        {"type", "template"},
        {"template",
         {{"name", s_.templateName},
          {"language", {{"code", s_.language}}},
          {"components",
           Json::array({{{"type", "body"}, {"parameters", Json::array({param})}},
                        {{"type", "button"},
                         {"sub_type", "url"},
                         {"index", "0"},
                         {"parameters", Json::array({param})}}})}}}};
    auto r = httpPost(s_.apiBase + "/" + s_.phoneNumberId + "/messages",
                      {{"authorization", "Bearer " + s_.accessToken},
                       {"content-type", "application/json"}},
                      body.dump(), 15);
    // Failure is whatever r.ok() reports. The status and error are logged, but the code is not.
    if (!r.ok()) {
      log::error("whatsapp_send_failed", {{"status", r.status}, {"error", r.error}});
      return false;
    }
    return true;
  }

 private:
  WhatsAppSettings s_;
};

}  // namespace

std::unique_ptr<CodeSender> makeCodeSender(const Settings& settings) {
  // A complete WhatsApp configuration wins even when dev is set.
  if (settings.whatsapp.configured()) return std::make_unique<CloudApiSender>(settings.whatsapp);
  if (settings.dev) return std::make_unique<LogSender>();
  return nullptr;
}

}  // namespace vora::service
