// Passkey registration (attestation "none") and sign-in (assertion) with every check a careful
// WebAuthn relying party makes.
#include <algorithm>

#include "app/identity/key_rules.h"
#include "service/api/requests.h"
#include "service/auth/sessions.h"
#include "service/auth/webauthn.h"
#include "service/core/crypto.h"
#include "service/routes.h"

namespace vora::service {

namespace {

namespace wa = webauthn;
// Challenges are stored with this lifetime, and the start routes send it as the Retry-After when
// the per-address limit refuses one.
constexpr int64_t kChallengeLifetime = 5 * 60;

// The relying party: the id whose SHA-256 must equal the authenticator data's rpIdHash, and the
// origins the client data may name.
struct Rp {
  std::string id;
  std::vector<std::string> origins;
};

// The client data names this challenge, either as the challenge text itself or as the
// base64url of that text's bytes (clients differ in which one they hand to the authenticator).
bool sameChallenge(const std::string& inClientData, const std::string& challenge) {
  return inClientData == challenge ||
         inClientData == base64UrlEncode(reinterpret_cast<const uint8_t*>(challenge.data()),
                                         challenge.size());
}

// Checks the client data; returns an error code or "".
std::string checkClientData(const std::optional<wa::ClientData>& c, const char* type,
                            const std::string& challenge, const Rp& rp) {
  if (!c) return "client_data_invalid";
  if (c->type != type) return "client_data_invalid";
  if (!sameChallenge(c->challenge, challenge)) return "challenge_invalid";
  // A cross-origin call is refused even when its origin is one of the listed ones.
  if (c->crossOrigin) return "origin_invalid";
  // The origin must equal a configured origin exactly; there is no prefix or pattern matching.
  if (std::find(rp.origins.begin(), rp.origins.end(), c->origin) == rp.origins.end())
    return "origin_invalid";
  return "";
}

std::string checkAuthData(const wa::AuthData& a, const Rp& rp) {
  // Authenticator data hashed from any other rp id is refused, so a credential scoped to another
  // site cannot be used here.
  if (a.rpIdHash != sha256(rp.id)) return "rp_invalid";
  if (!(a.flags & wa::kFlagUserPresent)) return "user_presence_missing";
  // User verification is required as well as presence, so presence alone is not enough to register
  // or sign in.
  if (!(a.flags & wa::kFlagUserVerified)) return "user_verification_missing";
  return "";
}

Response denied(const std::string& code) { return errorResponse(401, code); }

}  // namespace

void addPasskeyRoutes(Router& router, Context& ctx) {
  Store& store = ctx.store;
  // Built once when the routes are added and shared by all four handlers, so the settings are not
  // read again per request.
  auto rp = std::make_shared<Rp>(Rp{ctx.settings.passkeyRpId, ctx.settings.origins()});
  const int limit = ctx.settings.challengesPerAddress;

  router.add(Method::Post, "/v1/auth/passkey/register/start", [&store, rp, limit](const Request& req) {
    auto p = parsePasskeyRegisterStart(req.body);
    if (!p) return badRequest(p.error, p.field);
    std::string challenge = randomText(32);
    std::string userId = randomText(16);
    Json subject = {{"userId", userId}, {"name", normalizeKeyName(p.value->name)}};
    int64_t now = unixNow();
    // Only the SHA-256 of the challenge is stored, with the user id and normalized name as its
    // subject, so finish finds it by hashing what the client sends back.
    if (!store.putChallenge(sha256Hex(challenge), "passkey-register", subject.dump(),
                            now + kChallengeLifetime, req.address, limit, now))
      return rateLimited(kChallengeLifetime);
    return jsonResponse(200, {{"challenge", challenge}, {"rpId", rp->id}, {"userId", userId}});
  });

  router.add(Method::Post, "/v1/auth/passkey/register/finish", [&store, rp](const Request& req) {
    auto p = parsePasskeyRegisterFinish(req.body);
    if (!p) return badRequest(p.error, p.field);
    const PasskeyRegisterFinish& r = *p.value;
    // The challenge is taken before the client data or attestation is read, so a finish that fails
    // any later check has still spent it.
    auto subjectText = store.takeChallenge(sha256Hex(r.challenge), "passkey-register", unixNow());
    if (!subjectText) return denied("challenge_invalid");
    auto clientJson = base64UrlDecode(r.clientDataJSON);
    if (!clientJson) return badRequest("client_data_invalid", "clientDataJSON");
    auto client = wa::readClientData(
        std::string_view(reinterpret_cast<const char*>(clientJson->data()), clientJson->size()));
    if (auto e = checkClientData(client, "webauthn.create", r.challenge, *rp); !e.empty())
      return denied(e);
    auto attBytes = base64UrlDecode(r.attestationObject);
    auto att = attBytes ? wa::readAttestationObject(*attBytes) : std::nullopt;
    if (!att) return badRequest("attestation_invalid", "attestationObject");
    // Only the "none" format with an empty statement is accepted; no attestation statement is
    // verified.
    if (att->fmt != "none" || !att->emptyStatement) return denied("attestation_unsupported");
    auto auth = wa::readAuthData(att->authData);
    // Registration needs attested credential data: a public key and a non-empty credential id.
    if (!auth || !auth->key || auth->credentialId.empty())
      return badRequest("attestation_invalid", "attestationObject");
    if (auto e = checkAuthData(*auth, *rp); !e.empty()) return denied(e);

    // An unreadable subject or missing name gives an empty name, and the account is then named
    // "Passkey" plus the first six characters of the credential id.
    Json subject = jr::parse(*subjectText).value_or(Json::object());
    std::string name = jr::textOr(subject, "name", "");
    PasskeyRecord key;
    key.credentialId = base64UrlEncode(auth->credentialId);
    key.algorithm = auth->key->algorithm;
    key.publicKey = auth->key->publicKey;
    key.signCount = auth->signCount;
    Account a{newAccountId(), "passkey", name.empty() ? "Passkey " + key.credentialId.substr(0, 6) : name,
              "passkey:" + key.credentialId.substr(0, 8)};
    key.accountId = a.id;
    // A false return from addPasskey is answered 409 credential_taken and no session is made.
    if (!store.addPasskey(key, a, unixNow())) return errorResponse(409, "credential_taken");
    return sessionResponse(store, a, "passkey");
  });

  router.add(Method::Post, "/v1/auth/passkey/login/start", [&store, rp, limit](const Request& req) {
    // The body only has to parse; a login challenge carries no subject because the credential is
    // identified at finish.
    auto p = parseBody(req.body);
    if (!p) return badRequest(p.error, p.field);
    std::string challenge = randomText(32);
    int64_t now = unixNow();
    if (!store.putChallenge(sha256Hex(challenge), "passkey-login", "", now + kChallengeLifetime,
                            req.address, limit, now))
      return rateLimited(kChallengeLifetime);
    return jsonResponse(200, {{"challenge", challenge}, {"rpId", rp->id}});
  });

  router.add(Method::Post, "/v1/auth/passkey/login/finish", [&store, rp](const Request& req) {
    auto p = parsePasskeyLoginFinish(req.body);
    if (!p) return badRequest(p.error, p.field);
    const PasskeyLoginFinish& r = *p.value;
    // Taken first, so a finish that fails any later check has still spent its challenge.
    if (!store.takeChallenge(sha256Hex(r.challenge), "passkey-login", unixNow()))
      return denied("challenge_invalid");
    auto rawId = base64UrlDecode(r.id);
    if (!rawId || rawId->empty()) return badRequest("field_invalid", "id");
    // Re-encoding the decoded id gives the same base64url form that registration stored the
    // credential id under.
    auto key = store.passkey(base64UrlEncode(*rawId));
    if (!key) return denied("passkey_unknown");
    auto clientJson = base64UrlDecode(r.clientDataJSON);
    if (!clientJson) return badRequest("client_data_invalid", "clientDataJSON");
    auto client = wa::readClientData(
        std::string_view(reinterpret_cast<const char*>(clientJson->data()), clientJson->size()));
    if (auto e = checkClientData(client, "webauthn.get", r.challenge, *rp); !e.empty())
      return denied(e);
    auto authBytes = base64UrlDecode(r.authenticatorData);
    auto auth = authBytes ? wa::readAuthData(*authBytes) : std::nullopt;
    if (!auth) return badRequest("authenticator_data_invalid", "authenticatorData");
    if (auto e = checkAuthData(*auth, *rp); !e.empty()) return denied(e);
    auto signature = base64UrlDecode(r.signature);
    if (!signature) return badRequest("signature_invalid", "signature");
    // The signed bytes are the raw authenticator data followed by the SHA-256 of the raw client
    // data JSON, in that order.
    std::vector<uint8_t> signedBytes = *authBytes;
    Digest clientHash = sha256(clientJson->data(), clientJson->size());
    signedBytes.insert(signedBytes.end(), clientHash.begin(), clientHash.end());
    if (!wa::verify({key->algorithm, key->publicKey}, signedBytes, *signature))
      return denied("signature_invalid");
    // A counter that does not grow means a cloned authenticator (or a replay).
    if ((auth->signCount > 0 || key->signCount > 0) && auth->signCount <= key->signCount)
      return denied("sign_count_invalid");
    // The count read above is passed together with the new one, and a false return is refused as a
    // bad count too.
    if (!store.updateSignCount(key->credentialId, key->signCount, auth->signCount))
      return denied("sign_count_invalid");
    // A passkey whose account cannot be found is answered like an unknown passkey.
    auto account = store.account(key->accountId);
    if (!account) return denied("passkey_unknown");
    return sessionResponse(store, *account, "passkey");
  });
}

}  // namespace vora::service
