/*
 * Talks to the service over HTTP. post and get both funnel into _send, which builds the request
 * with its JSON body and bearer token, waits for the reply, and decodes the bytes to UTF-8 by the
 * content-type's charset. It then parses the text as a JSON object and either answers it or raises
 * the service's error code. The endpoint methods wrap post and get and turn known answer fields
 * into typed results. The anonymous helpers parse the content-type header and escape URL
 * components; none of them keep state between calls.
 */
#include "app/identity/auth_api.h"

#include <algorithm>
#include <array>
#include <memory>

#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include "app/core/settings.h"
#include "app/core/text.h"
#include "app/identity/refused_tokens.h"
#include "app/platform/url_opener.h"

namespace vora {
namespace {

enum class Charset { utf8, latin1, ascii };

// Only A to Z are folded; every other byte, non-ASCII included, passes through unchanged.
std::string lowerAscii(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  });
  return out;
}

// Trims only spaces and tabs, the whitespace HTTP allows around header parameters.
std::string_view trimAscii(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The charset an IANA name (or a common spelling) stands for, when it is one we read.
std::optional<Charset> knownCharset(std::string_view name) {
  static constexpr std::array<std::string_view, 3> kUtf8 = {"utf-8", "utf8", "csutf8"};
  static constexpr std::array<std::string_view, 10> kLatin1 = {
      "iso-8859-1", "iso_8859-1", "iso_8859-1:1987", "iso-ir-100", "latin1",
      "latin-1",    "l1",         "ibm819",          "cp819",      "csisolatin1"};
  static constexpr std::array<std::string_view, 12> kAscii = {
      "us-ascii", "ascii",  "ansi_x3.4-1968", "ansi_x3.4-1986", "iso-ir-6", "iso_646.irv:1991",
      "iso646-us", "us",    "ibm367",         "cp367",          "csascii",  "iso-646.irv:1991"};
  // Names are matched without regard to case, so UTF-8 and Latin1 match utf-8 and latin1.
  std::string n = lowerAscii(name);
  auto in = [&n](const auto& names) { return std::find(names.begin(), names.end(), n) != names.end(); };
  if (in(kUtf8)) return Charset::utf8;
  if (in(kLatin1)) return Charset::latin1;
  if (in(kAscii)) return Charset::ascii;
  return std::nullopt;
}

// Walks the semicolon-separated parameters after the media type. For example, application/json;
// charset="UTF-8" gives media type application/json and charset UTF-8, which knownCharset maps to
// utf8. A later charset parameter overrides an earlier one.
Charset charsetOf(std::string_view contentType) {
  std::string_view rest = contentType;
  size_t semi = rest.find(';');
  std::string mediaType = lowerAscii(trimAscii(rest.substr(0, semi)));
  std::optional<std::string> charset;
  while (semi != std::string_view::npos) {
    rest = rest.substr(semi + 1);
    semi = rest.find(';');
    std::string_view param = trimAscii(rest.substr(0, semi));
    size_t eq = param.find('=');
    // A parameter without an equals sign is skipped rather than ending the scan.
    if (eq == std::string_view::npos) continue;
    if (lowerAscii(trimAscii(param.substr(0, eq))) != "charset") continue;
    std::string_view value = trimAscii(param.substr(eq + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    charset = std::string(value);
  }
  // Without a charset, JSON is read as UTF-8 and any other type as Latin-1; a named but unknown
  // charset also falls back to Latin-1.
  if (!charset) return mediaType == "application/json" ? Charset::utf8 : Charset::latin1;
  return knownCharset(*charset).value_or(Charset::latin1);
}

// Each Latin-1 byte is the code point of the same value, so bytes below 0x80 are copied as they
// are and the others become two UTF-8 bytes; for example 0xE9 gives 0xC3 0xA9.
std::string latin1ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out.push_back(ch);
    } else {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// Whether the exchange broke down. Qt also reports an error for every HTTP status of 400 or
// more (ContentNotFoundError, ProtocolInvalidOperationError, ...); those answers are whole and
// are read. A broken or unreadable answer (network-layer errors, ProtocolFailure) is not.
bool isTransportFailure(const QVariant& status, QNetworkReply::NetworkError e) {
  const int code = static_cast<int>(e);
  // An invalid status means no HTTP status line arrived; Qt's codes from 1 to 99 are the
  // connection-level errors.
  return !status.isValid() || (code > 0 && code < 100) || e == QNetworkReply::ProtocolFailure;
}

// A text as a path segment or query component: everything but unreserved characters escaped.
std::string urlComponent(const std::string& text) {
  // For example, a/b becomes a%2Fb, so it stays one path segment.
  return QUrl::toPercentEncoding(QString::fromStdString(text)).toStdString();
}

std::optional<std::string> textOrNone(const Json& obj, std::string_view key) {
  const Json* v = jr::at(obj, key);
  // Absent and null both give nothing; any other value gives its text form.
  if (jr::isAbsentOrNull(v)) return std::nullopt;
  return jr::textForm(v);
}

}  // namespace

std::string decodeAnswerText(std::string_view body, std::string_view contentType) {
  // Latin-1 cannot fail, since every byte is a character, so only the UTF-8 and ASCII branches
  // throw.
  switch (charsetOf(contentType)) {
    case Charset::utf8:
      if (!text::validUtf8(body)) throw AnswerFormatError("answer is not valid UTF-8");
      return std::string(body);
    case Charset::ascii:
      if (std::any_of(body.begin(), body.end(), [](char c) { return static_cast<unsigned char>(c) > 0x7F; }))
        throw AnswerFormatError("answer is not valid ASCII");
      return std::string(body);
    case Charset::latin1:
      break;
  }
  return latin1ToUtf8(body);
}

QCoro::Task<Json> AuthApi::_send(QByteArray method, std::string path, std::string token,
                                 std::optional<Json> body) {
  QNetworkRequest request(QUrl(apiBaseUrl() + QString::fromStdString(path)));
  // The transfer timeout aborts a request after this long without data, which then counts as a
  // transport failure.
  request.setTransferTimeout(static_cast<int>(kServiceStallLimit.count()));
  QByteArray payload;
  const bool isPost = method == "POST";
  if (isPost) {
    request.setRawHeader("content-type", "application/json");
    // A POST without a body sends an empty object.
    payload = QByteArray::fromStdString(body ? body->dump() : std::string("{}"));
  }
  if (!token.empty())
    request.setRawHeader("authorization", "Bearer " + QByteArray::fromStdString(token));

  // Locals are destroyed in reverse order, so the reply goes before the manager that created it.
  QNetworkAccessManager network;
  std::unique_ptr<QNetworkReply> reply(isPost ? network.post(request, payload)
                                              : network.get(request));
  co_await qCoro(reply.get()).waitForFinished();

  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (isTransportFailure(status, reply->error()))
    throw TransportError(reply->errorString().toStdString());

  // The body is read for error statuses too, since the service's error code is in it.
  const QByteArray bytes = reply->readAll();
  const std::string text =
      decodeAnswerText(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())),
                       reply->rawHeader("content-type").toStdString());
  Json answer = Json::object();
  // An empty body counts as an empty object, so a bodiless success answers {} and a bodiless error
  // raises failed.
  if (!text.empty()) {
    auto parsed = jr::parse(text);
    if (!parsed) throw AnswerFormatError("answer is not JSON");
    answer = std::move(*parsed);
  }
  // A JSON array or scalar is refused with failed whatever the status.
  if (!answer.is_object()) throw AuthApiException("failed");
  if (status.toInt() < 400) co_return answer;
  std::string code = jr::textOr(answer, "error", "failed");
  // The session behind the token is gone; whoever holds it hears of it here.
  if (status.toInt() == 401 && code == "unauthorized") RefusedTokens::report(token);
  throw AuthApiException(std::move(code));
}

QCoro::Task<Json> AuthApi::post(std::string path, Json body, std::string token) {
  co_return co_await _send("POST", std::move(path), std::move(token), std::move(body));
}

QCoro::Task<Json> AuthApi::get(std::string path, std::string token) {
  co_return co_await _send("GET", std::move(path), std::move(token), std::nullopt);
}

QCoro::Task<Json> AuthApi::finishProvider(std::string provider, UrlOpener* opener,
                                          ProviderPolling polling) {
  Json request = {{"provider", provider}};
  // The start call carries no token.
  Json start = co_await post("/v1/auth/provider/start", std::move(request));
  const QString url = QString::fromStdString(jr::textForm(start, "url"));
  // The provider page must open before polling starts; without an opener, or when opening fails,
  // the flow ends with failed.
  if (!opener || !co_await opener->open(url)) throw AuthApiException("failed");
  // The id goes into the path as one escaped segment, so no id can reach another route.
  const std::string pendingPath = "/v1/auth/pending/" + urlComponent(jr::textForm(start, "pending"));
  // Each poll first waits one interval, so with the defaults the first check comes after a second
  // and the last after about three minutes. Statuses other than ready and error, or a missing
  // status, keep the polling going, and any error raised by get ends the flow.
  for (int poll = 0; poll < polling.maxPolls; ++poll) {
    co_await QCoro::sleepFor(polling.interval);
    Json answer = co_await get(pendingPath);
    const Json* status = jr::at(answer, "status");
    if (status && status->is_string()) {
      if (*status == "ready") co_return answer;
      if (*status == "error") throw AuthApiException(jr::textOr(answer, "error", "failed"));
    }
  }
  throw AuthApiException("failed");
}

QCoro::Task<> AuthApi::logout(std::string token) {
  co_await post("/v1/auth/logout", Json::object(), std::move(token));
}

QCoro::Task<std::optional<std::string>> AuthApi::postLedger(Json line, std::string token) {
  if (token.empty()) co_return std::nullopt;
  Json answer = co_await post("/v1/ledger", std::move(line), std::move(token));
  const Json* ok = jr::at(answer, "ok");
  auto root = textOrNone(answer, "root");
  // ok must be the boolean true, not merely truthy, and root must be non-empty text.
  if (ok && ok->is_boolean() && ok->get<bool>() && root && !root->empty()) co_return root;
  throw AuthApiException("ledger_failed");
}

QCoro::Task<ReportFiled> AuthApi::fileReport(std::string category, std::string subjectId,
                                             std::string token) {
  Json report = {{"category", category}, {"subjectId", subjectId}};
  Json answer = co_await post("/v1/report", std::move(report), std::move(token));
  co_return ReportFiled{textOrNone(answer, "id"), textOrNone(answer, "status")};
}

QCoro::Task<std::optional<std::vector<std::string>>> AuthApi::suspendedStaffIds() {
  Json answer = co_await get("/v1/suspended");
  const Json* ids = jr::at(answer, "staffIds");
  if (!ids || !ids->is_array()) co_return std::nullopt;
  std::vector<std::string> out;
  out.reserve(ids->size());
  for (const Json& id : *ids) out.push_back(jr::textForm(&id));
  co_return out;
}

QCoro::Task<DriverStatus> AuthApi::driverStatus(std::string token) {
  Json answer = co_await get("/v1/driver/status", std::move(token));
  DriverStatus status;
  status.review = jr::textOr(answer, "review", "");
  status.note = jr::textOr(answer, "note", "");
  status.suspended = jr::flag(answer, "suspended");
  if (const Json* reports = jr::at(answer, "reports"); reports && reports->is_array()) {
    // The list is engaged even when it stays empty, which tells an empty list apart from a missing
    // reports field.
    status.reports.emplace();
    for (const Json& r : *reports)
      if (auto report = PlatformReport::fromJson(r)) status.reports->push_back(std::move(*report));
  }
  co_return status;
}

QCoro::Task<> AuthApi::phoneHere(std::string endpoint, std::string addr, std::string token) {
  Json here = {{"endpoint", endpoint}, {"addr", addr}};
  co_await post("/v1/phone/here", std::move(here), std::move(token));
}

QCoro::Task<Json> AuthApi::phoneFind(std::string query, std::string token) {
  Json answer = co_await get("/v1/phone/find?q=" + urlComponent(query), std::move(token));
  const Json* matches = jr::at(answer, "matches");
  // A missing matches field answers a default Json, which is null.
  co_return matches ? *matches : Json();
}

}  // namespace vora
