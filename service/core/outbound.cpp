/*
 * Runs one blocking HTTP request per call on a fresh curl handle and collects the answer in
 * memory; httpGet and httpPost differ only in whether perform gets a body. Failures come back in
 * OutboundResult.error, with status left at 0, instead of as exceptions.
 */
#include "service/core/outbound.h"

#include <memory>

#include <curl/curl.h>

namespace vora::service {

namespace {

struct CurlGlobal {
  CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
  ~CurlGlobal() { curl_global_cleanup(); }
};

// 4 MiB, the largest answer body that is kept.
constexpr size_t kMaxAnswer = 4 << 20;

size_t collect(char* data, size_t size, size_t n, void* user) {
  auto* out = static_cast<std::string*>(user);
  // Returning less than the chunk size makes curl stop with a write error, so an answer over 4 MiB
  // ends as a failure.
  if (out->size() + size * n > kMaxAnswer) return 0;  // aborts the transfer
  out->append(data, size * n);
  return size * n;
}

OutboundResult perform(const std::string& url, const Headers& headers, const std::string* body,
                       long timeoutSeconds) {
  // Initialised on the first request and cleaned up at process exit.
  static CurlGlobal global;
  OutboundResult result;
  std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) {
    result.error = "curl unavailable";
    return result;
  }
  curl_slist* list = nullptr;
  for (const auto& [k, v] : headers) list = curl_slist_append(list, (k + ": " + v).c_str());
  std::unique_ptr<curl_slist, void (*)(curl_slist*)> listGuard(list, curl_slist_free_all);
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // Keeps curl from using signals for its timeouts, as is needed when several threads run
  // transfers.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, timeoutSeconds);
  // Connecting gets at most 10 s: a 30 s request waits 10 s for a connection, and a 5 s request
  // waits 5 s.
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, std::min(timeoutSeconds, 10L));
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &result.body);
  if (body) {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    // curl reads the body from the caller's string without copying it, and that string lives until
    // perform returns.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body->data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
  }
  CURLcode rc = curl_easy_perform(c);
  if (rc != CURLE_OK) {
    result.error = curl_easy_strerror(rc);
    return result;
  }
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.status);
  return result;
}

}  // namespace

OutboundResult httpGet(const std::string& url, const Headers& headers, long timeoutSeconds) {
  return perform(url, headers, nullptr, timeoutSeconds);
}

OutboundResult httpPost(const std::string& url, const Headers& headers, const std::string& body,
                        long timeoutSeconds) {
  return perform(url, headers, &body, timeoutSeconds);
}

}  // namespace vora::service
