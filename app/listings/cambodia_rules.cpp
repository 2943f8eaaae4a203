/*
 * Implements the market's vehicle, partner, seller and listing checks as static functions over
 * plain strings and records. Every vehicle-kind test goes through normKind first, so spellings
 * such as "Tuk-Tuk" and "tuk_tuk" compare equal. driverChecklist builds one ordered list of needs,
 * and documentsReady, readyForReview and mayDrive each filter that same list in their own way.
 * match uses mayDrive to decide whether the user's own profile can take a ride before it falls
 * back to the fixed roster. Nothing here changes after start-up: the roster, key table and
 * portrait are constants.
 */
#include "app/listings/cambodia_rules.h"

#include <array>
#include <charconv>

#include "app/core/text.h"
#include "app/driver/driver_rules.h"

namespace vora {
namespace {

// A single gold pixel (#8A6A2F).
constexpr std::string_view kPortraitBase64 =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR42mPoytIHAAKlASSkqcYBAAAAAElFTkSuQmCC";

// Shown as the plate of a partner without one, both in the roster (the bicycle) and for an own
// profile whose plate field is empty.
constexpr std::string_view kNoPlate = "—";

bool oneOf(std::string_view value, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words) {
    if (value == w) return true;
  }
  return false;
}

// Counts digits anywhere in the text, so separators are ignored: "012 345-678" has 9 digits.
size_t digitCount(std::string_view text) {
  size_t n = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') ++n;
  }
  return n;
}

// Five decimals at a fixed point, e.g. 11.55 becomes "11.55000"; the buffer is far larger than any
// double needs in this format.
std::string fixed5(double x) {
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 5);
  return std::string(buf, r.ptr);
}

RidePartner partner(std::string subjectId, std::string nameKm, std::string nameEn,
                    std::string plate, std::string staffId, std::string vehicleKind) {
  return RidePartner{std::move(subjectId), std::move(nameKm), std::move(nameEn),
                     std::move(plate),     std::move(staffId), std::move(vehicleKind),
                     std::nullopt};
}

}  // namespace

// An empty Bytes if the text does not decode, so users of the portrait must allow for no bytes.
const Bytes kPartnerPortrait = jr::base64Decode(kPortraitBase64).value_or(Bytes{});

// Spaces, underscores and hyphens are dropped after collapseSpaces, and only ASCII capitals are
// lowered: "Motor Bike" becomes "motorbike". Non-ASCII bytes pass through unchanged.
std::string CambodiaRules::normKind(std::string_view kind) {
  std::string out;
  for (char c : text::collapseSpaces(kind)) {
    if (c == ' ' || c == '_' || c == '-') continue;
    out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return out;
}

bool CambodiaRules::isBicycle(std::string_view kind) {
  return oneOf(normKind(kind), {"bicycle", "bike", "cycle"});
}

bool CambodiaRules::isMotorcycle(std::string_view kind) {
  return oneOf(normKind(kind), {"motorcycle", "motorbike", "moto"});
}

bool CambodiaRules::isTricycle(std::string_view kind) {
  return oneOf(normKind(kind), {"tuktuk", "tuk", "remorque", "tricycle"});
}

// Matches by substring, so "Motorcycle with trailer" becomes "motorcyclewithtrailer" and counts;
// "motortrailer" is the one exact short form accepted.
bool CambodiaRules::isMotorcycleWithTrailer(std::string_view kind) {
  std::string k = normKind(kind);
  return (k.find("motorcycle") != std::string::npos && k.find("trailer") != std::string::npos) ||
         k == "motortrailer";
}

bool CambodiaRules::needsMotorFile(std::string_view kind) { return !isBicycle(kind); }

// A tuk-tuk or remorque needs an inspection but, by the next rule, no domestic certificate; a car
// needs both.
bool CambodiaRules::needsInspection(std::string_view kind) {
  return !(isBicycle(kind) || isMotorcycle(kind) || isMotorcycleWithTrailer(kind));
}

bool CambodiaRules::needsDomesticCert(std::string_view kind) {
  return !(isBicycle(kind) || isMotorcycle(kind) || isTricycle(kind) ||
           isMotorcycleWithTrailer(kind));
}

// Length is counted in UTF-16 units after trimming, so "2A-4521" passes and " AB1 " (three units)
// does not.
bool CambodiaRules::refOk(std::string_view ref) { return text::utf16Length(text::trim(ref)) > 3; }

// Items are appended in DriverNeed order and review is always last, so callers may rely on that
// order. The motor-file block is skipped for bicycles, which therefore never get the inspection or
// certificate items either.
std::vector<DriverCheck> CambodiaRules::driverChecklist(const DriverProfile& p) {
  const auto blank = [](std::string_view t) { return text::trim(t).empty(); };
  std::vector<DriverCheck> list = {
      {DriverNeed::legalName, !blank(p.legalName)},
      {DriverNeed::nameOnId, !blank(p.nameOnId)},
      {DriverNeed::idNumber, digitCount(p.idNumber) >= 6},
      {DriverNeed::phone, digitCount(p.phone) >= 8},
      {DriverNeed::vehicleKind, driverVehicle(p.vehicleKind).has_value()},
      {DriverNeed::selfie, !p.selfie.empty()},
      {DriverNeed::idCard, !p.idCard.empty()},
      {DriverNeed::independentPartner, p.independentPartner},
      {DriverNeed::trained, p.trained},
  };
  // Photos count as present when the optional holds a value, even an empty one, unlike the selfie
  // and ID card, which must be non-empty.
  if (needsMotorFile(p.vehicleKind)) {
    const auto photo = [](const std::optional<Bytes>& b) { return b.has_value(); };
    list.insert(list.end(), {
        {DriverNeed::licenceNumber, refOk(p.licenceNumber)},
        {DriverNeed::licencePhoto, photo(p.licencePhoto)},
        {DriverNeed::plate, refOk(p.plate)},
        {DriverNeed::registration, refOk(p.registration)},
        {DriverNeed::registrationPhoto, photo(p.registrationPhoto)},
        {DriverNeed::insurance, refOk(p.insurance)},
        {DriverNeed::insurancePhoto, photo(p.insurancePhoto)},
        {DriverNeed::logoOnVehicle, p.logoOnVehicle},
    });
    if (needsInspection(p.vehicleKind)) list.push_back({DriverNeed::inspection, refOk(p.inspection)});
    if (needsDomesticCert(p.vehicleKind))
      list.push_back({DriverNeed::domesticCert, refOk(p.domesticCert)});
  }
  // Any review value other than "pending" or "rejected" counts as done, including an empty one.
  list.push_back({DriverNeed::review, p.review != "pending" && p.review != "rejected"});
  return list;
}

// Relies on the enum order: the first seven enumerators, legalName through idCard, are the
// identity items.
bool CambodiaRules::isIdentityNeed(DriverNeed need) { return need <= DriverNeed::idCard; }

std::string_view CambodiaRules::driverNeedKey(DriverNeed need) {
  // Indexed by the enum's underlying value, so this table must keep the exact order and count of
  // DriverNeed.
  static constexpr std::array<std::string_view, 20> kKeys = {
      "legalName",    "nameOnId",          "idNumber",       "phone",
      "vehicleKind",  "selfie",            "idCard",         "independentPartner",
      "trained",      "licenceNumber",     "licencePhoto",   "plate",
      "registration", "registrationPhoto", "insurance",      "insurancePhoto",
      "logoOnVehicle", "inspection",       "domesticCert",   "review"};
  return kKeys[static_cast<size_t>(need)];
}

// Skips identity items only; the pledges, the motor file and the review must all be done. A car
// profile whose review is "pending" is therefore not ready.
bool CambodiaRules::documentsReady(const DriverProfile& p) {
  for (const DriverCheck& c : driverChecklist(p))
    if (!c.done && !isIdentityNeed(c.need)) return false;
  return true;
}

// The opposite split to documentsReady: identity items count here and only the review is ignored.
bool CambodiaRules::readyForReview(const DriverProfile& p) {
  for (const DriverCheck& c : driverChecklist(p))
    if (!c.done && c.need != DriverNeed::review) return false;
  return true;
}

bool CambodiaRules::mayDrive(const DriverProfile& p, const OrderedSet& suspended) {
  return !p.suspended && !suspended.contains(p.staffId) && documentsReady(p);
}

// A function-local static, so the returned span stays valid for the life of the program.
std::span<const RidePartner> CambodiaRules::roster() {
  static const std::array<RidePartner, 7> kRoster = {
      partner("p_moto", "សុខ ដារ៉ា", "Sok Dara", "2A-4521", "VORA-KH-2041", "motorcycle"),
      partner("p_tuktuk", "ចាន់ វិបុល", "Chan Vibol", "1A-8830", "ZWHV-SQ-2188", "tuktuk"),
      partner("p_remorque", "កែវ សុផល", "Keo Sophal", "1A-2204", "VORA-KH-2204", "remorque"),
      partner("p_car", "មាស ចន្ទនារី", "Meas Channary", "2B-2201", "VORA-KH-3302", "car"),
      partner("p_van", "ហេង ឫទ្ធី", "Heng Rithy", "2C-7740", "VORA-KH-7740", "van6"),
      partner("p_bike", "ញឹម សុខា", "Nhem Sokha", std::string(kNoPlate), "VORA-KH-4410",
              "bicycle"),
      partner("p_ambulance", "អ៊ុក បុប្ផា", "Ouk Bopha", "2D-1190", "ZWHV-SQ-2190", "ambulance"),
  };
  return kRoster;
}

// For example, with no usable profile and kind "van", no roster kind normalises to "van" (the van
// entry is "van6"), so the first unsuspended partner, normally p_moto, is returned.
std::optional<RidePartner> CambodiaRules::match(const std::optional<DriverProfile>& profile,
                                                const OrderedSet& suspended,
                                                std::string_view kind) {
  const std::string wanted = normKind(kind);
  // The own profile is used only when its normalised kind equals the requested one and mayDrive
  // passes, so an unreviewed or suspended user is never matched to themselves.
  if (profile && mayDrive(*profile, suspended) && normKind(profile->vehicleKind) == wanted) {
    RidePartner own;
    own.subjectId = profile->staffId;
    own.nameKm = profile->legalName;
    // A profile has a single legal name, so it fills both language slots.
    own.nameEn = profile->legalName;
    own.plate = profile->plate.empty() ? std::string(kNoPlate) : profile->plate;
    own.staffId = profile->staffId;
    own.vehicleKind = profile->vehicleKind;
    // An empty selfie is no photo: the card then shows the built-in portrait.
    if (!profile->selfie.empty()) own.photo = profile->selfie;
    return own;
  }
  const RidePartner* firstFree = nullptr;
  for (const RidePartner& p : roster()) {
    // Roster entries are looked up in the suspended set by their subjectId, while the own profile
    // is looked up by its staffId in mayDrive.
    if (suspended.contains(p.subjectId)) continue;
    if (normKind(p.vehicleKind) == wanted) return p;
    // Remembers the first unsuspended entry in roster order as the fallback; the result is empty
    // only when all seven are suspended.
    if (!firstFree) firstFree = &p;
  }
  if (firstFree) return *firstFree;
  return std::nullopt;
}

std::optional<std::string> CambodiaRules::checkSeller(std::string_view sellerId,
                                                      std::string_view sellerName,
                                                      std::string_view sellerPhone) {
  // All three conditions must hold; e.g. a name with phone "012 345 678" (9 digits) and id
  // "123456" passes.
  if (!text::trim(sellerName).empty() && digitCount(sellerPhone) >= 8 &&
      digitCount(sellerId) >= 6) {
    return std::nullopt;
  }
  return "seller_kyc";
}

bool CambodiaRules::containsKhmer(std::string_view t) {
  // U+1780..U+17FF is E1 9E 80..E1 9F BF in UTF-8; E1 never occurs inside another sequence.
  for (size_t i = 0; i + 2 < t.size(); ++i) {
    auto b0 = static_cast<unsigned char>(t[i]);
    auto b1 = static_cast<unsigned char>(t[i + 1]);
    auto b2 = static_cast<unsigned char>(t[i + 2]);
    if (b0 == 0xE1 && (b1 == 0x9E || b1 == 0x9F) && (b2 & 0xC0) == 0x80) return true;
  }
  return false;
}

std::optional<std::string> CambodiaRules::checkItemText(std::string_view t) {
  if (containsKhmer(t)) return std::nullopt;
  return "item_khmer";
}

std::optional<std::string> CambodiaRules::saleKind(std::string_view kind) {
  // Tested first so that "moto" and "motorbike" are reported as "motorcycle"; tricycle words other
  // than tuk-tuk and remorque, such as "tricycle", are not sale kinds.
  if (isMotorcycle(kind)) return "motorcycle";
  std::string k = normKind(kind);
  if (oneOf(k, {"car", "auto", "automobile"})) return "car";
  if (oneOf(k, {"tuktuk", "tuk"})) return "tuktuk";
  if (k == "remorque") return "remorque";
  return std::nullopt;
}

std::string CambodiaRules::shareText(Instant time, std::string_view forWhom,
                                     std::string_view cityName, std::optional<double> latitude,
                                     std::optional<double> longitude,
                                     const std::optional<RidePartner>& partner) {
  // Reads one string member through a pointer to member, giving "-" for every partner field when
  // there is no partner.
  auto of = [&](const std::string RidePartner::*field) {
    return partner ? (*partner).*field : std::string("-");
  };
  std::string out;
  out += "Vora live trip " + of(&RidePartner::subjectId) + "\n";
  out += "Driver: " + of(&RidePartner::nameEn) + "\n";
  out += "Plate: " + of(&RidePartner::plate) + "\n";
  out += "Staff ID: " + of(&RidePartner::staffId) + "\n";
  out += "City: " + std::string(cityName) + "\n";
  out += "Time: " + jr::formatDateTime(time) + "\n";
  // Coordinates are shown only when both are present; one alone gives the unavailable line.
  if (latitude && longitude) {
    out += "Location: " + fixed5(*latitude) + ", " + fixed5(*longitude) + "\n";
  } else {
    out += "Location: unavailable\n";
  }
  // The last of the eight lines has no trailing newline.
  out += "For: " + std::string(forWhom);
  return out;
}

}  // namespace vora
