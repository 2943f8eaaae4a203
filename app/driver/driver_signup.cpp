/*
 * Holds the driver form's draft profile and keeps it in step with the state. While the user has
 * not edited it and nothing is being sent, each trust, session or load change reloads the draft
 * from the state's own profile. Edits go through update, which marks the draft edited and pending.
 * submit hands the draft to submitDriver and, once the service takes it, drops the edited mark so
 * the draft follows the stored profile again.
 */
#include "app/driver/driver_signup.h"

#include <QPointer>

#include "app/core/vora_state.h"
#include "app/driver/driving.h"
#include "app/driver/driver_rules.h"
#include "app/listings/photo.h"

namespace vora {

namespace {

// A profile not yet sent is not reviewed: its checklist shows the review as missing.
constexpr const char* kNotReviewed = "pending";

}  // namespace

DriverSignup::DriverSignup(VoraState& state, QObject* parent) : QObject(parent), state_(state) {
  follow();
  connect(&state_, &VoraState::changed, this, [this](Changes what) {
    if (what & (Change::trust | Change::session | Change::loaded)) follow();
  });
}

void DriverSignup::follow() {
  // An edited draft, or one being sent, is never overwritten, so a state change cannot discard the
  // user's input.
  if (edited_ || sending_) return;
  if (state_.driver) {
    draft_ = *state_.driver;
  } else {
    // Without an own profile the form starts empty and pending, with the session's display name as
    // the legal name.
    draft_ = DriverProfile{};
    draft_.review = kNotReviewed;
    if (state_.session) draft_.legalName = state_.session->displayName;
  }
  emit changed();
}

void DriverSignup::update(const std::function<void(DriverProfile&)>& change) {
  DriverProfile next = draft_;
  change(next);
  // A change that leaves the draft equal does not mark it edited, so the draft keeps following the
  // state.
  if (next == draft_) return;
  draft_ = std::move(next);
  draft_.review = kNotReviewed;
  edited_ = true;
  error_.reset();
  emit changed();
}

void DriverSignup::setPhoto(Photo which, Bytes bytes) {
  update([&](DriverProfile& p) {
    switch (which) {
      case Photo::selfie: p.selfie = std::move(bytes); break;
      case Photo::idCard: p.idCard = std::move(bytes); break;
      case Photo::licence: p.licencePhoto = std::move(bytes); break;
      case Photo::registration: p.registrationPhoto = std::move(bytes); break;
      case Photo::insurance: p.insurancePhoto = std::move(bytes); break;
    }
  });
}

std::optional<std::string> DriverSignup::takePhoto(Photo which, const QByteArray& file) {
  std::optional<std::string> refused;
  const std::optional<QByteArray> bounded = boundedPhoto(file);
  if (!bounded) {
    refused = "photo_invalid";
  } else if (static_cast<size_t>(bounded->size()) > kDriverPhotoMaxBytes) {
    refused = "photo_too_large";
  } else {
    setPhoto(which, photoBytes(*bounded));
    return std::nullopt;
  }
  error_ = refused;
  emit changed();
  return refused;
}

std::optional<Bytes> DriverSignup::photo(Photo which) const {
  const auto some = [](const Bytes& b) { return b.empty() ? std::nullopt : std::optional(b); };
  switch (which) {
    case Photo::selfie: return some(draft_.selfie);
    case Photo::idCard: return some(draft_.idCard);
    case Photo::licence: return draft_.licencePhoto;
    case Photo::registration: return draft_.registrationPhoto;
    case Photo::insurance: return draft_.insurancePhoto;
  }
  return std::nullopt;
}

std::vector<DriverCheck> DriverSignup::checklist() const {
  return CambodiaRules::driverChecklist(draft_);
}

bool DriverSignup::canSubmit() const {
  return !sending_ && state_.session && CambodiaRules::readyForReview(draft_);
}

QCoro::Task<> DriverSignup::submit() {
  if (!canSubmit()) co_return;
  QPointer<DriverSignup> self(this);
  sending_ = true;
  error_.reset();
  emit changed();
  const std::optional<std::string> refused = co_await submitDriver(state_, draft_);
  // The form may be destroyed while the request runs; then none of its members are touched.
  if (!self) co_return;
  sending_ = false;
  error_ = refused;
  if (!refused) {
    // Clearing edited_ lets follow take the profile submitDriver just stored, and follow emits
    // changed; a refusal keeps the user's edits and edited_.
    edited_ = false;
    follow();
    co_return;
  }
  emit changed();
}

}  // namespace vora
