// The market's rules for partners, sellers and listing texts: vehicle kinds and the documents
// they need, partner readiness, seller identity, Khmer item texts, which vehicles may be sold,
// which partner is matched to a ride, and the live-trip share text. Pure and stateless.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/json_read.h"
#include "app/core/ordered_set.h"
#include "app/core/records.h"

namespace vora {

// The items of a driver's checklist: who the driver is, the partner's two pledges, the motor
// file, the inspection and the domestic certificate, and the review.
enum class DriverNeed {
  legalName, nameOnId, idNumber, phone, vehicleKind, selfie, idCard,
  independentPartner, trained,
  licenceNumber, licencePhoto, plate, registration, registrationPhoto, insurance, insurancePhoto,
  logoOnVehicle,
  inspection, domesticCert,
  review,
};

struct DriverCheck {
  DriverNeed need;
  bool done = false;
  bool operator==(const DriverCheck&) const = default;
};

// A built-in one-pixel PNG shown for a partner without a photo.
extern const Bytes kPartnerPortrait;

struct CambodiaRules {
  CambodiaRules() = delete;

  // Lower-cased (ASCII letters) with every run of white space, "_" and "-" removed.
  static std::string normKind(std::string_view kind);
  static bool isBicycle(std::string_view kind);
  static bool isMotorcycle(std::string_view kind);
  static bool isTricycle(std::string_view kind);
  static bool isMotorcycleWithTrailer(std::string_view kind);

  static bool needsMotorFile(std::string_view kind);
  static bool needsInspection(std::string_view kind);
  static bool needsDomesticCert(std::string_view kind);
  // A document reference: at least 4 characters once trimmed.
  static bool refOk(std::string_view ref);
  static bool documentsReady(const DriverProfile& profile);
  // The checklist of a profile: the items its vehicle kind asks for, in the order of DriverNeed,
  // each with whether the profile has it. Who the driver is: a legal name, the name on the ID,
  // an ID number of 6 digits, a phone of 8 digits, a vehicle kind of the regular offers, a selfie
  // and an ID card photo. The motor file (licence, plate, registration and insurance with their
  // photos, the logo) only when the kind needs one, the inspection and the domestic certificate
  // only when it needs them. Last the review: neither "pending" nor "rejected".
  static std::vector<DriverCheck> driverChecklist(const DriverProfile& profile);
  // Who the driver is is asked for the review; documentsReady checks the rest of the list.
  static bool isIdentityNeed(DriverNeed need);
  // The JSON key of the profile field an item asks for ("review" for the review).
  static std::string_view driverNeedKey(DriverNeed need);
  // Everything but the review is done: the profile can be sent for review.
  static bool readyForReview(const DriverProfile& profile);
  // The profile may take rides: not suspended, its staff id not among the suspended ones, and
  // its documents ready.
  static bool mayDrive(const DriverProfile& profile, const OrderedSet& suspended);

  // The seven partners that stand in for the nearest available driver, one per vehicle kind.
  static std::span<const RidePartner> roster();

  // The partner for a ride of `kind`: the user's own ready, unsuspended profile of that kind,
  // else the first unsuspended roster partner of that kind, else the first unsuspended one.
  static std::optional<RidePartner> match(const std::optional<DriverProfile>& profile,
                                          const OrderedSet& suspended, std::string_view kind);

  // "seller_kyc" unless the name is given, the phone has 8 digits and the id 6.
  static std::optional<std::string> checkSeller(std::string_view sellerId,
                                                std::string_view sellerName,
                                                std::string_view sellerPhone);
  // At least one character in U+1780..U+17FF.
  static bool containsKhmer(std::string_view text);
  // "item_khmer" for a text without Khmer.
  static std::optional<std::string> checkItemText(std::string_view text);
  // "motorcycle", "car", "tuktuk" or "remorque" for kinds that may be sold; nothing otherwise.
  static std::optional<std::string> saleKind(std::string_view kind);

  // The eight lines of a live-trip share.
  static std::string shareText(Instant time, std::string_view forWhom, std::string_view cityName,
                               std::optional<double> latitude, std::optional<double> longitude,
                               const std::optional<RidePartner>& partner);
};

}  // namespace vora
