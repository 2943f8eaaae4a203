// The client for the service's JSON endpoints: sign-in, sign-out, ledger, reports and trust,
// and the phone directory.
#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <QByteArray>
#include <QCoroTask>

#include "app/core/json_read.h"
#include "app/core/records.h"

namespace vora {

class UrlOpener;

// A failure the service reported, or an answer the client cannot use, as a short code
// ("failed", "email_taken", ...).
class AuthApiException : public std::runtime_error {
 public:
  explicit AuthApiException(std::string code)
      : std::runtime_error("service error: " + code), code_(std::move(code)) {}
  const std::string& code() const { return code_; }

 private:
  std::string code_;
};

// A sign-in flow's own check failed; reported like AuthApiException.
class AuthException : public std::runtime_error {
 public:
  explicit AuthException(std::string code)
      : std::runtime_error("sign-in error: " + code), code_(std::move(code)) {}
  const std::string& code() const { return code_; }

 private:
  std::string code_;
};

// The request got no HTTP answer: connection refused or reset, TLS failure, time-out.
class TransportError : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The answer's bytes are not valid in its charset, or its text is not JSON.
class AnswerFormatError : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The answer's text from its bytes and its "content-type": UTF-8 for "application/json" without a
// charset; else the named charset when it is UTF-8, Latin-1 or ASCII; else Latin-1. Decoding is
// strict: malformed bytes raise AnswerFormatError. The result is UTF-8.
std::string decodeAnswerText(std::string_view body, std::string_view contentType);

// Longest quiet spell of a request before it is abandoned as a transport failure.
inline constexpr std::chrono::milliseconds kServiceStallLimit{30000};

// The browser sign-in polls the service once a second, at most 180 times.
struct ProviderPolling {
  std::chrono::milliseconds interval{1000};
  int maxPolls = 180;
};

// What the service answered to a safety report: its id and status, none when absent or null.
struct ReportFiled {
  std::optional<std::string> id;
  std::optional<std::string> status;
};

// The caller's own partner review as the service keeps it.
struct DriverStatus {
  std::string review;  // "" when absent or null
  std::string note;    // "" when absent or null
  bool suspended = false;  // only the JSON value true
  // The caller's reports when "reports" is a list (rejected elements left out).
  std::optional<std::vector<PlatformReport>> reports;
};

class AuthApi {
 public:
  // POST base URL + path with the body's JSON text; the token, when not empty, as bearer.
  // Answers with the JSON object of a status below 400; raises AuthApiException with the
  // service's "error" code otherwise, TransportError or AnswerFormatError as they come.
  static QCoro::Task<Json> post(std::string path, Json body = Json::object(),
                                std::string token = {});
  static QCoro::Task<Json> get(std::string path, std::string token = {});

  // Browser sign-in with an outside provider: starts it at the service, opens the provider's
  // page, and polls until the service reports the outcome. Answers the final ("ready") poll.
  static QCoro::Task<Json> finishProvider(std::string provider, UrlOpener* opener,
                                          ProviderPolling polling = {});

  // POST /v1/auth/logout.
  static QCoro::Task<> logout(std::string token);

  // POST /v1/ledger. Nothing without a token (and no request); the ledger root when the service
  // answers "ok" true with a root; AuthApiException "ledger_failed" for any other answer.
  static QCoro::Task<std::optional<std::string>> postLedger(Json line, std::string token);

  // POST /v1/report with {"category", "subjectId"}.
  static QCoro::Task<ReportFiled> fileReport(std::string category, std::string subjectId,
                                             std::string token);
  // GET /v1/suspended: the text forms of "staffIds", nothing when that is not a list.
  static QCoro::Task<std::optional<std::vector<std::string>>> suspendedStaffIds();
  // GET /v1/driver/status.
  static QCoro::Task<DriverStatus> driverStatus(std::string token);

  // POST /v1/phone/here with {"endpoint", "addr"}; the answer is not read.
  static QCoro::Task<> phoneHere(std::string endpoint, std::string addr, std::string token);
  // GET /v1/phone/find?q= + the query as a URL query component: the answer's "matches" value
  // (null when absent), for the phone directory's reader.
  static QCoro::Task<Json> phoneFind(std::string query, std::string token);

 private:
  static QCoro::Task<Json> _send(QByteArray method, std::string path, std::string token,
                                 std::optional<Json> body);
};

}  // namespace vora
