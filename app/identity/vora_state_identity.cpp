// Sign-in flows and sign-out on the state.
#include <algorithm>

#include "app/core/logging.h"
#include "app/core/text.h"
#include "app/core/vora_state.h"
#include "app/identity/auth_api.h"
#include "app/platform/face_gate.h"
#include "app/platform/passkeys.h"

namespace vora {
namespace {

// Request bodies are built before the co_await that sends them: GCC 12 rejects a braced JSON
// initializer inside a co_await operand ("array used as initializer").

// The session of a service answer {"user": {...}, "token"}; the user's fields are read as their
// text forms (a missing one reads "null"). Does not notify.
void takeSession(VoraState& state, const Json& answer) {
  // A missing or non-object "user" fails the sign-in with "failed" before any state is changed.
  const Json* user = jr::at(answer, "user");
  if (!user || !user->is_object()) throw AuthException("failed");
  Session session;
  session.id = jr::textForm(*user, "id");
  session.method = jr::textForm(*user, "method");
  session.displayName = jr::textForm(*user, "displayName");
  session.handle = jr::textForm(*user, "handle");
  // The token is taken only when the answer carries a non-empty one; otherwise the new Session
  // keeps its default token.
  if (std::string token = jr::textOr(answer, "token", ""); !token.empty()) session.token = token;
  state.session = std::move(session);
  // Resets the WhatsApp step flags, so a later WhatsApp sign-in starts by asking for a code again.
  state.codeSent = false;
  state.devCode.reset();
}

QCoro::Task<> keySignIn(VoraState& state, std::string name) {
  // A copy taken once, so both requests and the signature use the same key across the suspensions.
  const DeviceKey key = state._deviceKey();
  // The normalised name is both signed into the proof and sent alongside it, so the two match.
  const std::string keyName = normalizeKeyName(name);
  const std::string publicKey = key.publicKeyEncoded();

  Json ask = {{"publicKey", publicKey}};
  Json answer = co_await AuthApi::post("/v1/auth/key/challenge", std::move(ask));
  const Json* challengeValue = jr::at(answer, "challenge");
  // A challenge that is present but not a string is a malformed answer; an absent or null one
  // falls through to the empty check and fails the same way.
  if (challengeValue && !challengeValue->is_null() && !challengeValue->is_string())
    throw AuthException("failed");
  const std::string challenge =
      challengeValue && challengeValue->is_string() ? challengeValue->get<std::string>() : "";
  if (challenge.empty()) throw AuthException("failed");

  // The challenge is signed as the first part and the name as the second, in keyProofMessage's
  // order.
  Json proof = {{"publicKey", publicKey},
                {"challenge", challenge},
                {"signature", key.signProof(challenge, keyName)},
                {"name", keyName}};
  Json finish = co_await AuthApi::post("/v1/auth/key/finish", std::move(proof));
  takeSession(state, finish);

  // The device's name: the one typed, else the account's name when it is more than the handle.
  if (!keyName.empty()) {
    state.keyName = keyName;
  } else if (const std::string& shown = state.session->displayName;
             !shown.empty() && shown != key.handle()) {
    // e.g. a display name equal to the key's eight-digit handle leaves keyName as it was.
    state.keyName = shown;
  }
}

PasskeyClient& passkeysOf(const VoraState& state) {
  // Inside passkeySignIn's try block this exception becomes the "passkey_unavailable" code.
  if (!state.platform().passkeys) throw PasskeyUnavailable();
  return *state.platform().passkeys;
}

// Registers a new passkey and signs in with it. Its failures are not translated.
QCoro::Task<> passkeyRegister(VoraState& state, std::string name) {
  Json ask = {{"name", name}};
  Json start = co_await AuthApi::post("/v1/auth/passkey/register/start", std::move(ask));
  // A missing challenge reads as empty text and is passed to the platform as it is.
  const std::string challenge = jr::textOr(start, "challenge", "");
  PasskeyCreated created =
      co_await passkeysOf(state).create(challenge, normalizeKeyName(name),
                                        jr::textOr(start, "rpId", ""),
                                        jr::textOr(start, "userId", ""));
  Json credential = {{"challenge", challenge},
                     {"clientDataJSON", created.clientDataJSON},
                     {"attestationObject", created.attestationObject}};
  Json finish = co_await AuthApi::post("/v1/auth/passkey/register/finish", std::move(credential));
  takeSession(state, finish);
}

// Signs in with a passkey the device holds; a device without one registers one first.
QCoro::Task<> passkeySignIn(VoraState& state, std::string name) {
  // Set in the handler and acted on after the try, because co_await cannot appear inside a catch
  // handler.
  bool holdsNone = false;
  try {
    Json start = co_await AuthApi::post("/v1/auth/passkey/login/start");
    const std::string challenge = jr::textOr(start, "challenge", "");
    PasskeySigned signed_ =
        co_await passkeysOf(state).sign(challenge, jr::textOr(start, "rpId", ""));
    Json assertion = {{"id", signed_.id},
                      {"challenge", challenge},
                      {"clientDataJSON", signed_.clientDataJSON},
                      {"authenticatorData", signed_.authenticatorData},
                      {"signature", signed_.signature}};
    Json finish = co_await AuthApi::post("/v1/auth/passkey/login/finish", std::move(assertion));
    takeSession(state, finish);
  } catch (const PasskeyNone&) {
    holdsNone = true;
  } catch (const PasskeyUnavailable&) {
    throw AuthException("passkey_unavailable");
  } catch (const PasskeyCancelled&) {
    throw AuthException("passkey_cancelled");
  }
  // The name is used only here, for the passkey that registration creates.
  if (holdsNone) co_await passkeyRegister(state, std::move(name));
}

// The face check, then the device key sign-in; the session then counts as a face sign-in.
QCoro::Task<> faceThenKey(VoraState& state, std::string name) {
  FaceGate* gate = state.platform().faceGate;
  // With no face gate the answer counts as noAnswer, so such a device gets "face_unavailable".
  const FaceAnswer answer = gate ? co_await gate->confirm() : FaceAnswer::noAnswer;
  if (answer == FaceAnswer::noAnswer) throw AuthException("face_unavailable");
  if (answer == FaceAnswer::no) throw AuthException("face_denied");
  co_await keySignIn(state, std::move(name));
  // Only the method changes; the account and the token stay those of the device key sign-in.
  if (state.session) state.session->method = "face";
}

QCoro::Task<> whatsAppSignIn(VoraState& state, std::string phone,
                             std::optional<std::string> code) {
  // Counts digits alone, so spaces, '+' and dashes are allowed; e.g. "12-34-56-78" has 8 digits
  // and passes, "123 4567" has 7 and fails.
  const auto digits = std::count_if(phone.begin(), phone.end(),
                                    [](char c) { return c >= '0' && c <= '9'; });
  if (digits < 8) throw AuthException("phone_invalid");

  // One call per step: while no code has been sent, the call asks for one and returns; once
  // codeSent is true, the next call verifies the code.
  if (!state.codeSent) {
    Json ask = {{"phone", phone}};
    Json answer = co_await AuthApi::post("/v1/auth/whatsapp/start", std::move(ask));
    // Set only after the start request succeeded, so a failed request leaves the flow at the first
    // step.
    state.codeSent = true;
    const Json* dev = jr::at(answer, "devCode");
    // A devCode is kept only when the service sends it as a string; an absent or null one clears
    // the old value, and any other type fails.
    if (jr::isAbsentOrNull(dev)) {
      state.devCode.reset();
    } else if (dev->is_string()) {
      state.devCode = dev->get<std::string>();
    } else {
      throw AuthException("failed");
    }
    co_return;
  }

  const std::string trimmed = code ? text::trim(*code) : std::string();
  // Length is counted in UTF-16 units after trimming; e.g. "  123 " trims to 3 units and fails,
  // "1234" passes, and a missing code fails the same way.
  if (!code || text::utf16Length(trimmed) < 4) throw AuthException("code_invalid");
  Json verify = {{"phone", phone}, {"code", trimmed}};
  takeSession(state, co_await AuthApi::post("/v1/auth/whatsapp/verify", std::move(verify)));
}

QCoro::Task<> liveSignIn(VoraState& state, std::string handle, std::string method,
                         VoraState::SignInOptions options) {
  // Named methods first; any other method goes to the provider flow at the end, which is given the
  // platform's URL opener.
  if (method == "face") {
    co_await faceThenKey(state, std::move(options.name));
  } else if (method == "passkey") {
    co_await passkeySignIn(state, std::move(options.name));
  } else if (method == "key") {
    co_await keySignIn(state, std::move(options.name));
  } else if (method == "email") {
    // createAccount chooses registration over login; both send the same body.
    const char* path = options.createAccount ? "/v1/auth/email/register" : "/v1/auth/email/login";
    Json account = {{"email", handle}, {"password", options.password}, {"name", options.name}};
    takeSession(state, co_await AuthApi::post(path, std::move(account)));
  } else if (method == "whatsapp" || method == "phone") {
    co_await whatsAppSignIn(state, std::move(handle), std::move(options.code));
  } else {
    takeSession(state, co_await AuthApi::finishProvider(method, state.platform().urlOpener));
  }
}

// Takes the token by value, so the coroutine keeps its own copy after signOut has cleared the
// session.
QCoro::Task<> logoutQuietly(std::string token) {
  try {
    co_await AuthApi::logout(std::move(token));
  } catch (...) {
    // The device has already forgotten the session; a failed logout changes nothing here.
    qCInfo(lcIdentity) << "the service did not take the sign-out:" << currentErrorText();
  }
}

}  // namespace

QCoro::Task<> VoraState::signIn(std::string handle, std::string method, SignInOptions options) {
  // The error is cleared, signingIn is raised and listeners are told before the first suspension,
  // so progress shows at once.
  signInError.reset();
  signingIn = true;
  notifyListeners(Change::session);
  try {
    co_await liveSignIn(*this, std::move(handle), std::move(method), std::move(options));
  } catch (const AuthException& e) {
    signInError = e.code();
  } catch (const AuthApiException& e) {
    signInError = e.code();
  } catch (...) {
    qCInfo(lcIdentity) << "sign-in failed:" << currentErrorText();
    signInError = "failed";
  }
  // Reached on every path, because the catch-all above takes any exception, so signingIn does not
  // stay true after a failure.
  signingIn = false;
  notifyListeners(Change::session);
}

void VoraState::signOut() {
  // Read before the session is cleared, so the logout below still has the token.
  const std::string token = this->token();
  session.reset();
  businesses.clear();
  items.clear();
  clearTalk();
  replySamples.clear();
  vehicles.clear();
  sales.clear();
  driver.reset();
  fareAsks.clear();
  rideMatch.reset();
  suspendedPartnerIds.clear();
  tripShares.clear();
  reports.clear();
  driving = false;
  driveNote.clear();
  codeSent = false;
  devCode.reset();
  signInError.reset();
  clearCart();
  // One notification with every affected change flag, sent after all fields are cleared, so
  // listeners see only the fully cleared state.
  notifyListeners(Change::session | Change::listings | Change::messages | Change::trust | Change::fares | Change::drive | Change::cart | Change::booking | Change::checkout);
  // Saved before the network logout, so the device forgets the session even when the service
  // cannot be reached.
  save();
  // Started without awaiting it; logoutQuietly catches its own errors.
  if (!token.empty()) logoutQuietly(token);
}

}  // namespace vora
