// A small OAuth 2 provider on a loopback port: an authorization page that sends the browser
// straight back with a code (or with "access_denied"), a token endpoint that checks the client,
// the code and the PKCE verifier, and a user-info endpoint for the access token it gave out.
#pragma once

#include <QCryptographicHash>
#include <QUrl>
#include <QUrlQuery>

#include "tests/identity/scripted_server.h"

namespace vora::testing {

// Holds one outstanding code, challenge, redirect and access token at a time; each successful
// authorize replaces the previous code.
class OAuthProvider {
 public:
  static constexpr const char* kClientId = "vora-test-client";
  static constexpr const char* kClientSecret = "vora-test-secret";
  static constexpr const char* kSubject = "user-4242";
  static constexpr const char* kName = "Srey Mom";

  // Every request the server reads goes to answer(), which dispatches on method and path.
  OAuthProvider() : server_([this](const SeenRequest& r) { return answer(r); }) {}

  QString url() const { return server_.url(); }
  // The counters let tests check how many exchanges succeeded or were refused.
  bool denies = false;         // the user says no at the provider
  int tokensIssued = 0;
  int tokenRefusals = 0;

 private:
  static QUrlQuery queryOf(const QByteArray& target) {
    int q = target.indexOf('?');
    // Everything after the first '?'; a target without one has an empty query.
    return QUrlQuery(q < 0 ? QString() : QString::fromUtf8(target.mid(q + 1)));
  }
  static QString field(const QUrlQuery& q, const char* name) {
    return q.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
  }
  static ScriptedAnswer json(int status, const QByteArray& body) {
    return ScriptedAnswer{status, "application/json", body};
  }

  ScriptedAnswer answer(const SeenRequest& r) {
    const QByteArray path = r.target.left(r.target.indexOf('?') < 0 ? r.target.size() : r.target.indexOf('?'));
    if (r.method == "GET" && path == "/authorize") return authorize(queryOf(r.target));
    if (r.method == "POST" && path == "/token") return token(QUrlQuery(QString::fromUtf8(r.body)));
    if (r.method == "GET" && path == "/userinfo") {
      auto auth = r.headers.find("authorization");
      // Only the most recent access token is accepted, written exactly after "Bearer ".
      if (auth == r.headers.end() || auth->second != "Bearer " + accessToken_)
        return json(401, R"({"error":"invalid_token"})");
      return json(200, QByteArray(R"({"sub":")") + kSubject + R"(","name":")" + kName + "\"}");
    }
    return json(404, R"({"error":"not_found"})");
  }

  // Always redirects to redirect_uri with the state echoed back. A refusal, an unknown client, a
  // response type other than code or a challenge method other than S256 get error=access_denied;
  // otherwise a new numbered code is issued.
  ScriptedAnswer authorize(const QUrlQuery& q) {
    QUrl back(field(q, "redirect_uri"));
    QUrlQuery reply;
    reply.addQueryItem("state", field(q, "state"));
    if (denies || field(q, "client_id") != kClientId || field(q, "response_type") != "code" ||
        field(q, "code_challenge_method") != "S256") {
      reply.addQueryItem("error", "access_denied");
    } else {
      code_ = "code-" + QByteArray::number(++codes_);
      challenge_ = field(q, "code_challenge").toUtf8();
      redirect_ = field(q, "redirect_uri");
      reply.addQueryItem("code", QString::fromUtf8(code_));
    }
    back.setQuery(reply);
    // The redirect target goes out as an extra Location header on a 302.
    return ScriptedAnswer{302, "text/html", "", {{"Location", back.toEncoded()}}};
  }

  ScriptedAnswer token(const QUrlQuery& form) {
    const QByteArray verifier = field(form, "code_verifier").toUtf8();
    // The S256 check: the SHA-256 of the verifier, in unpadded URL-safe base64, must equal the
    // stored challenge.
    const QByteArray pkce = QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                                .toBase64(QByteArray::Base64UrlEncoding |
                                          QByteArray::OmitTrailingEquals);
    // Any mismatch counts a refusal and returns invalid_grant. An empty code_ means no code is
    // outstanding, including after one was exchanged.
    if (field(form, "grant_type") != "authorization_code" || code_.isEmpty() ||
        field(form, "code").toUtf8() != code_ || field(form, "client_id") != kClientId ||
        field(form, "client_secret") != kClientSecret || field(form, "redirect_uri") != redirect_ ||
        pkce != challenge_) {
      ++tokenRefusals;
      return json(400, R"({"error":"invalid_grant"})");
    }
    code_.clear();  // a code is good once
    ++tokensIssued;
    // Numbered by tokensIssued, so each exchange replaces the token that userinfo accepts.
    accessToken_ = "access-" + QByteArray::number(tokensIssued);
    return json(200, R"({"access_token":")" + accessToken_ + R"(","token_type":"Bearer"})");
  }

  QByteArray code_;
  QByteArray challenge_;
  QString redirect_;
  QByteArray accessToken_;
  int codes_ = 0;
  ScriptedServer server_;
};

}  // namespace vora::testing
