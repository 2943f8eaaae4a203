/*
 * Creates and uses passkeys on a security key through libfido2. create and sign both take the
 * first authenticator listed and build the WebAuthn client data on the calling side. They then run
 * the blocking device calls on a new QThread through offLoop while the coroutine awaits. Results
 * come back through shared_ptr objects captured by the worker lambda. raiseFor turns libfido2
 * results into the app's passkey exceptions, and every output is encoded with encodeKey.
 */
#include "app/platform/linux/fido2_passkey_client.h"

#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>

#include <QCoroThread>
#include <QThread>

#include <fido.h>

#include "app/identity/key_rules.h"
#include "app/platform/linux/webauthn_client.h"

namespace vora {
namespace {

constexpr size_t kMaxAuthenticators = 16;

void initLibrary() {
  static std::once_flag once;
  // call_once makes fido_init run once per process, even when calls come from several threads.
  std::call_once(once, [] { fido_init(0); });
}

// The first authenticator's device path, when there is one.
std::optional<std::string> firstAuthenticator() {
  // Only the first 16 authenticators the manifest reports can be listed.
  fido_dev_info_t* list = fido_dev_info_new(kMaxAuthenticators);
  if (!list) throw std::bad_alloc();
  size_t found = 0;
  std::optional<std::string> path;
  if (fido_dev_info_manifest(list, kMaxAuthenticators, &found) == FIDO_OK && found > 0)
    path = fido_dev_info_path(fido_dev_info_ptr(list, 0));
  fido_dev_info_free(&list, kMaxAuthenticators);
  return path;
}

struct DeviceRelease {
  void operator()(fido_dev_t* dev) const {
    fido_dev_close(dev);
    fido_dev_free(&dev);
  }
};
struct CredRelease {
  void operator()(fido_cred_t* cred) const { fido_cred_free(&cred); }
};
struct AssertRelease {
  void operator()(fido_assert_t* a) const { fido_assert_free(&a); }
};

// Raises the app's passkey failure for a libfido2 result; returns for FIDO_OK.
void raiseFor(int result) {
  switch (result) {
    case FIDO_OK:
      return;
    case FIDO_ERR_KEEPALIVE_CANCEL:
    case FIDO_ERR_OPERATION_DENIED:
    case FIDO_ERR_ACTION_TIMEOUT:
    case FIDO_ERR_USER_ACTION_TIMEOUT:
      // A denial by the user and the timeouts are all reported as a cancel.
      throw PasskeyCancelled();
    case FIDO_ERR_NO_CREDENTIALS:
      throw PasskeyNone();
    case FIDO_ERR_UNSUPPORTED_OPTION:
    case FIDO_ERR_UNSUPPORTED_ALGORITHM:
    // The device calls pass no PIN, so a key that needs one counts as unavailable.
    case FIDO_ERR_PIN_REQUIRED:
    case FIDO_ERR_PIN_NOT_SET:
      throw PasskeyUnavailable();
    default:
      throw std::runtime_error(std::string("security key error: ") + fido_strerr(result));
  }
}

// Opens the authenticator at `path`; a device that is gone or speaks only U2F is unavailable.
std::unique_ptr<fido_dev_t, DeviceRelease> openAuthenticator(const std::string& path) {
  fido_dev_t* dev = fido_dev_new();
  if (!dev) throw std::bad_alloc();
  if (fido_dev_open(dev, path.c_str()) != FIDO_OK) {
    // The device never opened, so it is freed by hand; DeviceRelease would also close it.
    fido_dev_free(&dev);
    throw PasskeyUnavailable();
  }
  std::unique_ptr<fido_dev_t, DeviceRelease> owned(dev);
  // Ownership is already taken here, so this throw closes and frees the device.
  if (!fido_dev_is_fido2(dev)) throw PasskeyUnavailable();
  return owned;
}

// Runs the blocking `work` on a worker thread and rethrows its failure here.
QCoro::Task<> offLoop(std::function<void()> work) {
  // The failure slot is shared with the worker thread and read only after the thread has finished.
  auto failure = std::make_shared<std::exception_ptr>();
  std::unique_ptr<QThread> thread(QThread::create([work = std::move(work), failure] {
    try {
      work();
    } catch (...) {
      *failure = std::current_exception();
    }
  }));
  thread->start();
  // Awaits the thread's end without blocking the event loop; the unique_ptr deletes the thread
  // only after that.
  co_await qCoro(thread.get()).waitForFinished();
  if (*failure) std::rethrow_exception(*failure);
}

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// One make-credential attempt with the given algorithm; the raw authenticator data on success.
int makeCredential(fido_dev_t* dev, int algorithm, const std::string& clientData,
                   const std::string& rpId, const Bytes& userId, const std::string& userName,
                   Bytes& authData) {
  std::unique_ptr<fido_cred_t, CredRelease> cred(fido_cred_new());
  if (!cred) throw std::bad_alloc();
  const auto* cd = reinterpret_cast<const unsigned char*>(clientData.data());
  int r = fido_cred_set_type(cred.get(), algorithm);
  if (r == FIDO_OK) r = fido_cred_set_clientdata(cred.get(), cd, clientData.size());
  if (r == FIDO_OK) r = fido_cred_set_rp(cred.get(), rpId.c_str(), "Vora");
  if (r == FIDO_OK)
    r = fido_cred_set_user(cred.get(), userId.data(), userId.size(), userName.c_str(),
                           userName.c_str(), nullptr);
  // A resident (discoverable) credential is required, because sign passes no allow list and
  // depends on the key offering it.
  if (r == FIDO_OK) r = fido_cred_set_rk(cred.get(), FIDO_OPT_TRUE);
  if (r == FIDO_OK) r = fido_cred_set_uv(cred.get(), FIDO_OPT_TRUE);
  if (r == FIDO_OK) r = fido_dev_make_cred(dev, cred.get(), nullptr);
  if (r == FIDO_OK) {
    const unsigned char* raw = fido_cred_authdata_raw_ptr(cred.get());
    // authData is filled only on success; the caller reads it only after raiseFor has passed.
    authData.assign(raw, raw + fido_cred_authdata_raw_len(cred.get()));
  }
  return r;
}

}  // namespace

QCoro::Task<PasskeyCreated> Fido2PasskeyClient::create(std::string challenge, std::string name,
                                                       std::string rpId, std::string userId) {
  initLibrary();
  auto path = firstAuthenticator();
  if (!path) throw PasskeyUnavailable();
  auto userIdBytes = decodeKey(userId);
  // A user id that decodes to zero bytes is rejected as well.
  if (!userIdBytes || userIdBytes->empty())
    throw std::invalid_argument("the service's user id is not base64url");

  PasskeyCreated created;
  // The key hashes this JSON text; the same text is returned encoded at the end.
  created.clientDataJSON = webauthnClientData("webauthn.create", challenge, webauthnOrigin(rpId));
  const std::string userName = name.empty() ? std::string("Vora") : name;
  auto authData = std::make_shared<Bytes>();
  co_await offLoop([path = *path, clientData = created.clientDataJSON, rpId, user = *userIdBytes,
                    userName, authData] {
    auto dev = openAuthenticator(path);
    // ES256 first, EdDSA when the key has no ES256.
    int r = makeCredential(dev.get(), COSE_ES256, clientData, rpId, user, userName, *authData);
    // Only an unsupported algorithm leads to the EdDSA retry; every other result goes straight to
    // raiseFor.
    if (r == FIDO_ERR_UNSUPPORTED_ALGORITHM)
      r = makeCredential(dev.get(), COSE_EDDSA, clientData, rpId, user, userName, *authData);
    raiseFor(r);
  });
  // The authenticator data is placed in an attestation object with no attestation.
  created.attestationObject = encodeKey(noneAttestationObject(*authData));
  created.clientDataJSON = encodeKey(bytesOf(created.clientDataJSON));
  co_return created;
}

QCoro::Task<PasskeySigned> Fido2PasskeyClient::sign(std::string challenge, std::string rpId) {
  initLibrary();
  auto path = firstAuthenticator();
  if (!path) throw PasskeyUnavailable();

  const std::string clientData = webauthnClientData("webauthn.get", challenge, webauthnOrigin(rpId));
  auto signed_ = std::make_shared<PasskeySigned>();
  co_await offLoop([path = *path, clientData, rpId, signed_] {
    auto dev = openAuthenticator(path);
    std::unique_ptr<fido_assert_t, AssertRelease> assertion(fido_assert_new());
    if (!assertion) throw std::bad_alloc();
    const auto* cd = reinterpret_cast<const unsigned char*>(clientData.data());
    // No allow list: the key offers its resident credentials for the relying party.
    int r = fido_assert_set_clientdata(assertion.get(), cd, clientData.size());
    if (r == FIDO_OK) r = fido_assert_set_rp(assertion.get(), rpId.c_str());
    if (r == FIDO_OK) r = fido_assert_set_uv(assertion.get(), FIDO_OPT_TRUE);
    if (r == FIDO_OK) r = fido_dev_get_assert(dev.get(), assertion.get(), nullptr);
    raiseFor(r);
    // A call that succeeds but returns no assertion still means no passkey.
    if (fido_assert_count(assertion.get()) == 0) throw PasskeyNone();
    const fido_assert_t* a = assertion.get();
    // libfido2 gives the authenticator data wrapped as a CBOR byte string; it is unwrapped here,
    // and data that cannot be unwrapped is an error.
    auto authData = cborByteString(fido_assert_authdata_ptr(a, 0), fido_assert_authdata_len(a, 0));
    if (!authData) throw std::runtime_error("security key sent unreadable authenticator data");
    const unsigned char* id = fido_assert_id_ptr(a, 0);
    const unsigned char* sig = fido_assert_sig_ptr(a, 0);
    // When the key holds several credentials for the relying party, only the first assertion is
    // used.
    signed_->id = encodeKey(id, fido_assert_id_len(a, 0));
    signed_->authenticatorData = encodeKey(*authData);
    signed_->signature = encodeKey(sig, fido_assert_sig_len(a, 0));
  });
  signed_->clientDataJSON = encodeKey(bytesOf(clientData));
  // The worker thread has finished, so moving out of the shared object is the last access to it.
  co_return std::move(*signed_);
}

}  // namespace vora
