// Safety reports and the partner-trust refresh: the state's operations that ask the service.
#include <QPointer>

#include <algorithm>

#include "app/core/logging.h"
#include "app/core/vora_state.h"
#include "app/identity/auth_api.h"
#include "app/listings/cambodia_rules.h"
#include "app/listings/record_ids.h"
#include "app/market/market_config.h"
#include "app/market/trip_location.h"

namespace vora {
namespace {

// Only these three categories lead fileSafetyReport to file anything; any other category is
// ignored.
bool isSafetyCategory(std::string_view c) {
  return c == "intoxication" || c == "violence" || c == "harassment";
}

}  // namespace

QCoro::Task<> VoraState::fileSafetyReport(std::string category) {
  // A report needs a current ride match. The partner is copied because rideMatch is replaced
  // below. With no session token the report stays local, with status suspended.
  if (!isSafetyCategory(category) || !rideMatch) co_return;
  QPointer<VoraState> self(this);
  const RidePartner partner = *rideMatch;
  std::optional<std::string> serviceId;
  std::string status = "suspended";
  const std::string token = this->token();
  if (!token.empty()) {
    ReportFiled filed;
    try {
      filed = co_await AuthApi::fileReport(category, partner.subjectId, token);
    } catch (const std::exception& e) {
      qCInfo(lcListings) << "the safety report was not recorded:" << e.what();
      // A failed request changes nothing locally, not even the suspension.
      co_return;  // the rider can report again
    }
    if (!self) co_return;
    serviceId = filed.id;
    // A service answer without a status counts as suspended.
    status = filed.status.value_or("suspended");
  }
  // The local id is taken now, after the request, so reports filed meanwhile keep theirs.
  const std::string id = serviceId.value_or(freeId("r_", idsOf(reports)));
  // The partner is suspended locally whether or not the service answered. When the partner is the
  // current driver, the driver becomes its copyWith(true) copy and driving stops.
  suspendedPartnerIds.insert(partner.subjectId);
  if (driver && driver->staffId == partner.subjectId) {
    driver = driver->copyWith(true);
    driving = false;
  }
  reports.push_back(PlatformReport{id, "safety", category, partner.subjectId, status, "", ""});
  // Rematching with the partner now among the suspended ids gives another partner or none.
  rideMatch = CambodiaRules::match(driver, suspendedPartnerIds, partner.vehicleKind);
  notifyListeners(Change::trust | Change::drive | Change::booking);
}

// Runs two service steps, and each keeps the held data when it fails. The suspended staff list
// replaces suspendedPartnerIds as a whole; then, with a token, the driver status is merged in. The
// ride match is resynced and listeners told even when both steps failed.
QCoro::Task<> VoraState::refreshTrust() {
  QPointer<VoraState> self(this);
  std::optional<std::vector<std::string>> staffIds;
  try {
    staffIds = co_await AuthApi::suspendedStaffIds();
  } catch (const std::exception& e) {
    qCInfo(lcListings) << "suspensions not refreshed:" << e.what();
    staffIds.reset();  // unreachable or unreadable: keep the suspensions we have
  }
  if (!self) co_return;
  if (staffIds) {
    suspendedPartnerIds.clear();
    for (const std::string& id : *staffIds) suspendedPartnerIds.insert(id);
  }

  const std::string token = this->token();
  if (!token.empty()) {
    std::optional<DriverStatus> status;
    try {
      status = co_await AuthApi::driverStatus(token);
    } catch (const std::exception& e) {
      qCInfo(lcListings) << "driver status not refreshed:" << e.what();
      status.reset();
    }
    if (!self) co_return;
    if (status) {
      // A review that is empty or "none" leaves the driver record as it is.
      if (driver && !status->review.empty() && status->review != "none") {
        driver = driver->copyWith(status->suspended, status->review, status->note);
        if (driver->suspended) driving = false;
      }
      if (status->reports) {
        // Reports from the service overwrite held reports with the same id; the others are
        // appended.
        for (const PlatformReport& r : *status->reports) {
          auto held = std::find_if(reports.begin(), reports.end(),
                                   [&](const PlatformReport& p) { return p.id == r.id; });
          if (held != reports.end()) {
            *held = r;
          } else {
            reports.push_back(r);
          }
        }
      }
    }
  }
  syncRideMatch();
  notifyListeners(Change::trust | Change::drive | Change::booking);
}

QCoro::Task<std::string> VoraState::shareTrip(std::string forWhom) {
  QPointer<VoraState> self(this);
  const std::optional<TripFix> here = co_await TripLocation::current(platform_.location);
  // Gives an empty text when the state went away during the location lookup. Otherwise coordinates
  // are passed only when a fix came back.
  if (!self) co_return std::string();
  const std::string text =
      CambodiaRules::shareText(nowInstant(), forWhom, vora::city(cityId).nameEn,
                               here ? std::optional(here->latitude) : std::nullopt,
                               here ? std::optional(here->longitude) : std::nullopt, rideMatch);
  // Every share appends one default TripShare, whatever the text.
  tripShares.push_back(TripShare{});
  notifyListeners(Change::booking);
  co_return text;
}

}  // namespace vora
