// Blocking outbound HTTP(S) over libcurl, for the WhatsApp sender, provider token exchange and
// the routing server. Call from the worker pool only.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vora::service {

struct OutboundResult {
  long status = 0;     // 0 when the request did not complete
  std::string body;
  std::string error;   // transport error text
  bool ok() const { return error.empty() && status >= 200 && status < 300; }
};

using Headers = std::vector<std::pair<std::string, std::string>>;

OutboundResult httpGet(const std::string& url, const Headers& headers, long timeoutSeconds);
OutboundResult httpPost(const std::string& url, const Headers& headers, const std::string& body,
                        long timeoutSeconds);

}  // namespace vora::service
