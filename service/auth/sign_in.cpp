// E-mail, WhatsApp and device-key sign-in, and logout.
#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "app/identity/key_rules.h"
#include "service/api/requests.h"
#include "service/auth/code_sender.h"
#include "service/auth/sessions.h"
#include "service/core/crypto.h"
#include "service/routes.h"

namespace vora::service {

namespace {

// argon2id with at least m = 19 MiB, t = 2, p = 1.
constexpr unsigned long long kPwOps = 2;
constexpr size_t kPwMem = 19u << 20;

std::string hashPassword(const std::string& password) {
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, password.data(), password.size(), kPwOps, kPwMem,
                            crypto_pwhash_ALG_ARGON2ID13) != 0)
    throw std::runtime_error("password hashing ran out of memory");
  return out;
}

bool passwordMatches(const std::string& hash, const std::string& password) {
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

// A hash to verify against when the e-mail is unknown, so both answers take as long.
const std::string& decoyHash() {
  static const std::string h = hashPassword(randomText(16));
  return h;
}

constexpr int64_t kCodeLifetime = 10 * 60;
constexpr int kCodeAttempts = 5;
constexpr int kSendsPerHour = 5;
constexpr int64_t kChallengeLifetime = 5 * 60;

std::string codeHash(const std::string& salt, const std::string& phone, const std::string& code) {
  return salt + ":" + sha256Hex(salt + "\n" + phone + "\n" + code);
}

bool codeMatches(const std::string& stored, const std::string& phone, const std::string& code) {
  size_t colon = stored.find(':');
  if (colon == std::string::npos) return false;
  return sameSecret(stored, codeHash(stored.substr(0, colon), phone, code));
}

std::string localPart(const std::string& email) { return email.substr(0, email.find('@')); }

}  // namespace

void addSignInRoutes(Router& router, Context& ctx) {
  Store& store = ctx.store;

  router.add(Method::Post, "/v1/auth/email/register", [&store](const Request& req) {
    auto p = parseEmailRequest(req.body);
    if (!p) return badRequest(p.error, p.field);
    const EmailRequest& r = *p.value;
    Account a{newAccountId(), "email", r.name.empty() ? localPart(r.email) : r.name, r.email};
    if (store.emailLogin(r.email)) return errorResponse(409, "email_taken");
    if (!store.createEmailAccount(a, r.email, hashPassword(r.password), unixNow()))
      return errorResponse(409, "email_taken");
    return sessionResponse(store, a, "email");
  });

  router.add(Method::Post, "/v1/auth/email/login", [&store](const Request& req) {
    auto p = parseEmailRequest(req.body);
    if (!p) {
      // A malformed address or short password can never match an account.
      if (p.error == "email_invalid" || p.error == "password_short" || p.error == "password_long")
        return errorResponse(401, "credentials_invalid");
      return badRequest(p.error, p.field);
    }
    auto login = store.emailLogin(p.value->email);
    bool ok = passwordMatches(login ? login->second : decoyHash(), p.value->password);
    if (!login || !ok) return errorResponse(401, "credentials_invalid");
    return sessionResponse(store, login->first, "email");
  });

  std::shared_ptr<CodeSender> sender = makeCodeSender(ctx.settings);
  bool dev = ctx.settings.dev;

  router.add(Method::Post, "/v1/auth/whatsapp/start", [&store, sender, dev](const Request& req) {
    if (!sender) return errorResponse(503, "whatsapp_unconfigured");
    auto p = parsePhoneStart(req.body);
    if (!p) return badRequest(p.error, p.field);
    const std::string& phone = p.value->phone;
    char digits[8];
    std::snprintf(digits, sizeof digits, "%06u", randomBelow(1000000));
    std::string code = digits;
    int64_t now = unixNow();
    if (!store.putPhoneCode(phone, codeHash(randomText(12), phone, code), now + kCodeLifetime, now,
                            now - 3600, kSendsPerHour))
      return errorResponse(429, "rate_limited");
    if (!sender->send(phone, code)) {
      store.dropPhoneCode(phone);
      return errorResponse(502, "whatsapp_failed");
    }
    Json body = {{"sent", true}};
    if (dev) body["devCode"] = code;
    return jsonResponse(200, body);
  });

  router.add(Method::Post, "/v1/auth/whatsapp/verify", [&store](const Request& req) {
    auto p = parsePhoneVerify(req.body);
    if (!p) return badRequest(p.error, p.field);
    const PhoneRequest& r = *p.value;
    auto code = store.phoneCode(r.phone);
    if (!code) return errorResponse(400, "code_expired");
    if (code->expiresAt < unixNow() || code->attempts >= kCodeAttempts) {
      store.dropPhoneCode(r.phone);
      return errorResponse(400, "code_expired");
    }
    if (store.countPhoneAttempt(r.phone) > kCodeAttempts) return errorResponse(400, "code_expired");
    if (!codeMatches(code->codeHash, r.phone, r.code)) return errorResponse(400, "code_invalid");
    store.dropPhoneCode(r.phone);
    Account a = store.loginAccount("phone", r.phone,
                                   Account{newAccountId(), "whatsapp", r.handle, r.handle},
                                   unixNow());
    return sessionResponse(store, a, "whatsapp");
  });

  router.add(Method::Post, "/v1/auth/key/challenge", [&store](const Request& req) {
    auto p = parseKeyChallenge(req.body);
    if (!p) return badRequest(p.error, p.field);
    auto key = decodeKey(p.value->publicKey);
    if (!key || key->size() != 32) return badRequest("key_invalid", "publicKey");
    std::string challenge = randomText(32);
    store.putChallenge(sha256Hex(challenge), "key", encodeKey(*key), unixNow() + kChallengeLifetime);
    return jsonResponse(200, {{"challenge", challenge}});
  });

  router.add(Method::Post, "/v1/auth/key/finish", [&store](const Request& req) {
    auto p = parseKeyFinish(req.body);
    if (!p) return badRequest(p.error, p.field);
    const KeyFinishRequest& r = *p.value;
    auto key = decodeKey(r.publicKey);
    if (!key || key->size() != 32) return badRequest("key_invalid", "publicKey");
    // The challenge is spent by this attempt whatever its outcome.
    auto subject = store.takeChallenge(sha256Hex(r.challenge), "key", unixNow());
    if (!subject || *subject != encodeKey(*key)) return errorResponse(401, "challenge_invalid");
    if (!verifyKeyProof(r.publicKey, r.signature, r.challenge, r.name))
      return errorResponse(401, "signature_invalid");
    PublicKey pk;
    std::copy(key->begin(), key->end(), pk.begin());
    std::string name = normalizeKeyName(r.name);
    Account a{keyAccountId(pk), "key", name.empty() ? keyHandle(pk) : name, keyHandle(pk)};
    a = store.ensureAccount(a, !name.empty(), unixNow());
    return sessionResponse(store, a, "key");
  });

  router.add(Method::Post, "/v1/auth/logout", [&store](const Request& req) {
    if (!authenticate(store, req)) return unauthorized();
    store.revokeToken(tokenHash(req.bearer()));
    return jsonResponse(200, {{"ok", true}});
  });
}

}  // namespace vora::service
