// E-mail, WhatsApp and device-key sign-in, and logout.
#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "app/identity/key_rules.h"
#include "service/api/requests.h"
#include "service/auth/code_sender.h"
#include "service/auth/login_guard.h"
#include "service/auth/sessions.h"
#include "service/core/crypto.h"
#include "service/http/offload.h"
#include "service/routes.h"

namespace vora::service {

namespace {

// argon2id with at least m = 19 MiB, t = 2, p = 1.
constexpr unsigned long long kPwOps = 2;
// 19 MiB in bytes: 19 shifted left by 20.
constexpr size_t kPwMem = 19u << 20;

std::string hashPassword(const std::string& password) {
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, password.data(), password.size(), kPwOps, kPwMem,
                            crypto_pwhash_ALG_ARGON2ID13) != 0)
    throw std::runtime_error("password hashing ran out of memory");
  return out;
}

bool passwordMatches(const std::string& hash, const std::string& password) {
  // The stored string carries its own algorithm and limits, so the check uses the settings the
  // hash was made with.
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

// A hash to verify against when the e-mail is unknown, so both answers take as long.
const std::string& decoyHash() {
  // Made on first use, so the first unknown e-mail pays for two hashes; the language makes this
  // static's initialization run once across threads.
  static const std::string h = hashPassword(randomText(16));
  return h;
}

constexpr int64_t kCodeLifetime = 10 * 60;
// A code may be tried this many times before it is dropped.
constexpr int kCodeAttempts = 5;
constexpr int64_t kChallengeLifetime = 5 * 60;
constexpr int64_t kDay = 24 * 3600;

// Password sign-in's guards: back-off by e-mail address and by client address (shared by the
// services on one Redis), and the bound on hashes running at once.
struct PasswordGuard {
  // Both back-offs share the delay schedule but allow their own number of free failures, each
  // keeping up to 200000 keys in memory.
  PasswordGuard(const Settings& s, RedisLink* shared)
      : accounts(s.loginFailuresPerAccount, s.loginBackoffSeconds, s.loginBackoffMaxSeconds,
                 200000, shared, "account"),
        addresses(s.loginFailuresPerAddress, s.loginBackoffSeconds, s.loginBackoffMaxSeconds,
                  200000, shared, "address"),
        hashes(s.passwordHashers, s.passwordHashQueue) {}
  Backoff accounts;
  Backoff addresses;
  HashGate hashes;
};

// Every password hash is busy and the queue for one is full.
Response busy() {
  // Asks the client to retry after one second.
  Response r = errorResponse(503, "busy");
  r.headers.emplace_back("retry-after", "1");
  return r;
}

// Stored as salt:hex so the salt can be read back. The phone number is hashed in, so a code only
// matches for the number it was sent to.
std::string codeHash(const std::string& salt, const std::string& phone, const std::string& code) {
  return salt + ":" + sha256Hex(salt + "\n" + phone + "\n" + code);
}

bool codeMatches(const std::string& stored, const std::string& phone, const std::string& code) {
  size_t colon = stored.find(':');
  if (colon == std::string::npos) return false;
  // The salt is everything before the first colon, and the whole stored string is compared with
  // the recomputed one.
  return sameSecret(stored, codeHash(stored.substr(0, colon), phone, code));
}

// With no @, find returns npos and the whole string is kept.
std::string localPart(const std::string& email) { return email.substr(0, email.find('@')); }

}  // namespace

void addSignInRoutes(Router& router, Context& ctx) {
  Store& store = ctx.store;
  auto guard = std::make_shared<PasswordGuard>(ctx.settings, ctx.redis);

  router.add(Method::Post, "/v1/auth/email/register", [&store, guard](const Request& req) {
    auto p = parseEmailRequest(req.body);
    if (!p) return badRequest(p.error, p.field);
    const EmailRequest& r = *p.value;
    Account a{newAccountId(), "email", r.name.empty() ? localPart(r.email) : r.name, r.email};
    // Checked before hashing so a taken address costs no hash; a false return from
    // createEmailAccount is answered the same way.
    if (store.emailLogin(r.email)) return errorResponse(409, "email_taken");
    std::string hash;
    {
      // The ticket lives only for this block, so the slot is freed before the store write.
      auto ticket = guard->hashes.enter();
      if (!ticket) return busy();
      hash = hashPassword(r.password);
    }
    if (!store.createEmailAccount(a, r.email, hash, unixNow()))
      return errorResponse(409, "email_taken");
    return sessionResponse(store, a, "email");
  });

  router.add(Method::Post, "/v1/auth/email/login", [&store, guard](const Request& req) {
    auto p = parseEmailRequest(req.body);
    if (!p) {
      // A malformed address or short password can never match an account.
      if (p.error == "email_invalid" || p.error == "password_short" || p.error == "password_long")
        return errorResponse(401, "credentials_invalid");
      return badRequest(p.error, p.field);
    }
    // An unknown e-mail backs off like a known one, so the wait tells nothing about accounts.
    const std::string accountKey = p.value->email;
    const std::string& addressKey = req.address;
    int64_t now = unixNow();
    // The larger wait wins: an address in back-off is blocked for every e-mail, and an e-mail in
    // back-off for every address.
    int64_t wait = std::max(guard->accounts.wait(accountKey, now), guard->addresses.wait(addressKey, now));
    if (wait > 0) return rateLimited(wait);
    auto login = store.emailLogin(p.value->email);
    bool ok = false;
    {
      auto ticket = guard->hashes.enter();
      if (!ticket) return busy();
      ok = passwordMatches(login ? login->second : decoyHash(), p.value->password);
    }
    if (!login || !ok) {
      // The clock is read again because the slot wait and the hash take time, and the failure is
      // dated from when they end.
      now = unixNow();
      guard->accounts.failed(accountKey, now);
      guard->addresses.failed(addressKey, now);
      return errorResponse(401, "credentials_invalid");
    }
    // The address keeps its count: a guesser holding one good password must not reset it.
    guard->accounts.succeeded(accountKey);
    return sessionResponse(store, login->first, "email");
  });

  std::shared_ptr<CodeSender> sender = makeCodeSender(ctx.settings);
  const bool dev = ctx.settings.dev;
  const CodeBudget budget{ctx.settings.codeSendsPerNumber, ctx.settings.codeSendsPerAddress,
                          ctx.settings.codeSendsPerHour};
  const int failuresPerDay = ctx.settings.codeFailuresPerDay;
  auto& workers = ctx.workers;
  auto& outbound = ctx.outbound;

  router.addAsync(Method::Post, "/v1/auth/whatsapp/start",
                  [&store, &workers, &outbound, sender, dev, budget,
                   failuresPerDay](const Request& req) -> asio::awaitable<Response> {
    if (!sender) co_return errorResponse(503, "whatsapp_unconfigured");
    auto p = parsePhoneStart(req.body);
    if (!p) co_return badRequest(p.error, p.field);
    const std::string& phone = p.value->phone;
    char digits[8];
    // %06u pads to six digits, so 42 becomes 000042; with its terminator that fills 7 of the 8
    // bytes.
    std::snprintf(digits, sizeof digits, "%06u", randomBelow(1000000));
    std::string code = digits;
    int64_t now = unixNow();
    // The store on the workers, the delivery on the outbound pool: a slow messaging service
    // holds only outbound threads.
    auto stored = co_await offload(workers, [&] {
      // A number that used up its failed verifications gets no new code today.
      if (store.phoneFailures(phone, now - kDay) >= failuresPerDay) return CodeSend::NumberSpent;
      // Each code gets its own 12-character salt, and only its hash is stored; the hour window
      // starts 3600 seconds back.
      return store.putPhoneCode(phone, codeHash(randomText(12), phone, code), now + kCodeLifetime,
                                req.address, budget, now, now - 3600);
    });
    // A spent number and an exhausted send budget both get a one-hour Retry-After.
    if (stored != CodeSend::Stored) co_return rateLimited(3600);
    bool sent = co_await offload(outbound, [&] { return sender->send(phone, code); });
    if (!sent) {
      // A code that could not be delivered is removed so that it cannot be verified.
      co_await offload(workers, [&] { store.dropPhoneCode(phone); });
      co_return errorResponse(502, "whatsapp_failed");
    }
    Json body = {{"sent", true}};
    // The code is echoed only in dev mode and only by a sender that reports it echoes codes.
    if (dev && sender->echoesCode()) body["devCode"] = code;
    co_return jsonResponse(200, body);
  });

  router.add(Method::Post, "/v1/auth/whatsapp/verify", [&store, failuresPerDay](const Request& req) {
    auto p = parsePhoneVerify(req.body);
    if (!p) return badRequest(p.error, p.field);
    const PhoneRequest& r = *p.value;
    int64_t now = unixNow();
    // Failures within the last day block the number before its code is even read.
    if (store.phoneFailures(r.phone, now - kDay) >= failuresPerDay) return rateLimited(kDay);
    auto code = store.phoneCode(r.phone);
    if (!code) return errorResponse(400, "code_expired");
    // An expired code, or one whose tries are used up, is removed.
    if (code->expiresAt < now || code->attempts >= kCodeAttempts) {
      store.dropPhoneCode(r.phone);
      return errorResponse(400, "code_expired");
    }
    // The try is counted before the code is compared, so a wrong guess always uses one; a count
    // above five is refused.
    if (store.countPhoneAttempt(r.phone) > kCodeAttempts) return errorResponse(400, "code_expired");
    if (!codeMatches(code->codeHash, r.phone, r.code)) {
      // Only wrong codes add to the day's failures, which the checks here and in the start route
      // read.
      store.addPhoneFailure(r.phone, now);
      return errorResponse(400, "code_invalid");
    }
    // The code is dropped before the account lookup, so it signs in once at most.
    store.dropPhoneCode(r.phone);
    Account a = store.loginAccount("phone", r.phone,
                                   Account{newAccountId(), "whatsapp", r.handle, r.handle},
                                   unixNow());
    return sessionResponse(store, a, "whatsapp");
  });

  const int challengeLimit = ctx.settings.challengesPerAddress;
  router.add(Method::Post, "/v1/auth/key/challenge", [&store, challengeLimit](const Request& req) {
    auto p = parseKeyChallenge(req.body);
    if (!p) return badRequest(p.error, p.field);
    auto key = decodeKey(p.value->publicKey);
    // Only 32-byte keys are accepted, here and at finish.
    if (!key || key->size() != 32) return badRequest("key_invalid", "publicKey");
    std::string challenge = randomText(32);
    int64_t now = unixNow();
    // The re-encoded key is the challenge's subject, so finish can require the same key.
    if (!store.putChallenge(sha256Hex(challenge), "key", encodeKey(*key), now + kChallengeLifetime,
                            req.address, challengeLimit, now))
      return rateLimited(kChallengeLifetime);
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
    // A challenge made for another key is refused, and taking it has spent it anyway.
    if (!subject || *subject != encodeKey(*key)) return errorResponse(401, "challenge_invalid");
    if (!verifyKeyProof(r.publicKey, r.signature, r.challenge, r.name))
      return errorResponse(401, "signature_invalid");
    PublicKey pk;
    std::copy(key->begin(), key->end(), pk.begin());
    std::string name = normalizeKeyName(r.name);
    // The account id and handle are derived from the key itself; a name that normalizes to empty
    // gives the handle as the display name.
    Account a{keyAccountId(pk), "key", name.empty() ? keyHandle(pk) : name, keyHandle(pk)};
    a = store.ensureAccount(a, !name.empty(), unixNow());
    return sessionResponse(store, a, "key");
  });

  router.add(Method::Post, "/v1/auth/logout", [&store](const Request& req) {
    if (!authenticate(store, req)) return unauthorized();
    // The token is hashed the same way authenticate hashed it, and that stored hash is revoked.
    store.revokeToken(tokenHash(req.bearer()));
    return jsonResponse(200, {{"ok", true}});
  });
}

}  // namespace vora::service
