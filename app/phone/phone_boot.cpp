/*
 * Runs the handset while the app state is loaded and holds a session. Changes to the state drive
 * sync(), which opens the handset from the device key or closes it. The handset and its gear and
 * link are made on first use. Its listing callback publishes the own endpoint and address to the
 * directory, at most once per distinct pair. Once stop() has run, later state changes are ignored.
 */
#include "app/phone/phone_boot.h"

#include <QPointer>

#include "app/core/logging.h"
#include "app/core/vora_app.h"
#include "app/identity/auth_api.h"
#include "app/platform/registry.h"

namespace vora {

PhoneBoot::PhoneBoot(VoraApp& root, PlatformRegistry& platform, QObject* parent)
    : PhoneBoot(root.state(),
                [&platform] { return Parts{openPhoneGear(platform), openPhoneLink()}; },
                parent) {
  connect(&root, &VoraApp::stopping, this, &PhoneBoot::stop);
}

PhoneBoot::PhoneBoot(VoraState& state, PartsMaker parts, QObject* parent)
    : QObject(parent), state_(state), parts_(std::move(parts)) {
  // The phone runs while a restored state holds a session.
  connect(&state_, &VoraState::changed, this, [this](Changes what) {
    // Only loading and session changes can change whether the phone is wanted.
    if (what & (Change::loaded | Change::session)) sync();
  });
}

PhoneBoot::~PhoneBoot() { stop(); }

Handset& PhoneBoot::handset() {
  if (!handset_) {
    // The parts are made only once, together with the handset they go into.
    Parts parts = parts_();
    QPointer<PhoneBoot> self(this);
    VoraState* state = &state_;
    handset_ = std::make_unique<Handset>(
        std::move(parts.gear), std::move(parts.link),
        [self](const std::string& endpoint, const std::string& addr) {
          if (self) self->list(endpoint, addr);
        },
        [state](const PhoneContact& contact) { state->rememberPhone(contact); },
        [state](const CallRecord& record) { state->logPhone(record); });
  }
  return *handset_;
}

void PhoneBoot::sync() {
  if (stopped_) return;
  const bool wanted = state_.loaded && state_.session.has_value();
  // Repeated changes with the same outcome neither reopen nor close the handset.
  if (wanted == phoneOn_) return;
  phoneOn_ = wanted;
  if (wanted) {
    boot();
  } else {
    ++phoneGeneration_;
    handset().close();
  }
}

QCoro::Task<> PhoneBoot::boot() {
  ++phoneGeneration_;
  std::optional<DeviceKey> deviceKey;
  try {
    // If the key cannot be had, phoneOn_ stays set, so no further sync retries until the session
    // goes away and comes back.
    deviceKey = state_._deviceKey();
  } catch (const std::exception& e) {
    qCWarning(lcPhone) << "the phone stays off:" << e.what();
    co_return;
  }
  const DeviceKey& key = *deviceKey;
  std::vector<uint8_t> seed(key.seed().begin(), key.seed().end());
  // The number is the z-base-32 form of the device's public key.
  std::string number = z32Encode(key.publicKey());
  co_await handset().open(std::move(number), std::move(seed));
}

QCoro::Task<> PhoneBoot::list(std::string endpoint, std::string addr) {
  QPointer<PhoneBoot> self(this);
  std::string key = phoneListingKey(endpoint, addr);
  // The same endpoint and address are not listed twice in a row.
  if (key == listedPhone_) co_return;
  if (!state_.session || !state_.session->token || state_.session->token->empty()) co_return;
  std::string token = *state_.session->token;
  // Recorded before the await, so an identical report arriving during the request is skipped.
  listedPhone_ = key;
  bool failed = false;
  try {
    co_await AuthApi::phoneHere(std::move(endpoint), std::move(addr), std::move(token));
  } catch (const std::exception& e) {
    qCInfo(lcPhone) << "the phone could not be listed in the directory:" << e.what();
    failed = true;
  }
  // The listing is forgotten only if it still refers to this attempt, so the next report of the
  // same pair tries again.
  if (self && failed && listedPhone_ == key) listedPhone_.clear();
}

void PhoneBoot::stop() {
  // Idempotent: the destructor calls it again after the app's stopping signal.
  if (stopped_) return;
  stopped_ = true;
  ++phoneGeneration_;
  if (handset_) handset_->close();
}

}  // namespace vora
