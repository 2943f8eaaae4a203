// Becoming a driver: a signed-in account sends its partner profile for review and reads it back.
// The documents in it are personal data: only the account itself reads them here (the admin
// command reads them from the store), and nothing of them is logged.
#include <algorithm>
#include <cctype>
#include <variant>

#include "app/driver/driver_rules.h"
#include "app/listings/cambodia_rules.h"
#include "service/api/requests.h"
#include "service/auth/sessions.h"
#include "service/core/crypto.h"
#include "service/routes.h"

namespace vora::service {

namespace {

struct Refusal {
  unsigned status = 400;
  std::string code;
  std::string field;
};

constexpr const char* kTexts[] = {"legalName", "nameOnId",      "idNumber",     "phone",
                                  "vehicleKind", "licenceNumber", "plate",       "registration",
                                  "inspection", "domesticCert",  "insurance"};
constexpr const char* kFlags[] = {"logoOnVehicle", "independentPartner", "trained"};
constexpr const char* kPhotos[] = {"selfie", "idCard", "licencePhoto", "registrationPhoto",
                                   "insurancePhoto"};

// A photo of the body: absent or null is none; otherwise Base64 of an image within the limit.
std::optional<Refusal> checkPhoto(const Json& body, const char* key, std::optional<Bytes>& out) {
  const Json* v = jr::at(body, key);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_string()) return Refusal{400, "field_invalid", key};
  const std::string& text = v->get_ref<const std::string&>();
  // Base64 of the largest photo, before decoding it.
  if (text.size() > (kDriverPhotoMaxBytes + 2) / 3 * 4) return Refusal{413, "photo_too_large", key};
  auto bytes = jr::base64Decode(text);
  if (!bytes) return Refusal{400, "photo_invalid", key};
  if (bytes->size() > kDriverPhotoMaxBytes) return Refusal{413, "photo_too_large", key};
  if (!looksLikeImage(*bytes)) return Refusal{400, "photo_invalid", key};
  out = std::move(*bytes);
  return std::nullopt;
}

// The profile of a submission, read strictly: every field of the right type and size, the
// photos images, and nothing the review asks for missing. The staff id, the suspension and the
// review are the service's and ignored when sent.
std::variant<DriverProfile, Refusal> readSubmission(std::string_view text) {
  auto body = parseBody(text);
  if (!body) return Refusal{400, body.error, body.field};
  const Json& j = *body.value;
  for (const char* key : kTexts) {
    const Json* v = jr::at(j, key);
    if (!v || v->is_null()) continue;
    if (!v->is_string() || v->get_ref<const std::string&>().size() > kDriverTextMaxBytes)
      return Refusal{400, "field_invalid", key};
  }
  for (const char* key : kFlags) {
    const Json* v = jr::at(j, key);
    if (v && !v->is_null() && !v->is_boolean()) return Refusal{400, "field_invalid", key};
  }
  std::optional<Bytes> photos[std::size(kPhotos)];
  for (size_t i = 0; i < std::size(kPhotos); ++i)
    if (auto refused = checkPhoto(j, kPhotos[i], photos[i])) return *refused;

  DriverProfile p;
  p.legalName = jr::textOr(j, "legalName", "");
  p.nameOnId = jr::textOr(j, "nameOnId", "");
  p.idNumber = jr::textOr(j, "idNumber", "");
  p.phone = jr::textOr(j, "phone", "");
  p.vehicleKind = jr::textOr(j, "vehicleKind", "");
  p.licenceNumber = jr::textOr(j, "licenceNumber", "");
  p.plate = jr::textOr(j, "plate", "");
  p.registration = jr::textOr(j, "registration", "");
  p.inspection = jr::textOr(j, "inspection", "");
  p.domesticCert = jr::textOr(j, "domesticCert", "");
  p.insurance = jr::textOr(j, "insurance", "");
  p.logoOnVehicle = jr::flag(j, "logoOnVehicle");
  p.independentPartner = jr::flag(j, "independentPartner");
  p.trained = jr::flag(j, "trained");
  p.selfie = photos[0].value_or(Bytes{});
  p.idCard = photos[1].value_or(Bytes{});
  p.licencePhoto = std::move(photos[2]);
  p.registrationPhoto = std::move(photos[3]);
  p.insurancePhoto = std::move(photos[4]);
  // Documents a kind does not ask for are not kept.
  if (!CambodiaRules::needsMotorFile(p.vehicleKind)) {
    p.licenceNumber = p.plate = p.registration = p.insurance = "";
    p.licencePhoto.reset();
    p.registrationPhoto.reset();
    p.insurancePhoto.reset();
    p.logoOnVehicle = false;
  }
  if (!CambodiaRules::needsInspection(p.vehicleKind)) p.inspection = "";
  if (!CambodiaRules::needsDomesticCert(p.vehicleKind)) p.domesticCert = "";
  p.review = "pending";
  for (const DriverCheck& c : CambodiaRules::driverChecklist(p))
    if (!c.done && c.need != DriverNeed::review) return Refusal{422, "driver_incomplete", std::string(CambodiaRules::driverNeedKey(c.need))};
  return p;
}

// "VORA-KH-" and eight upper-case hex digits.
std::string newStaffId() {
  std::string hex = hexOf(randomBytes(4));
  std::transform(hex.begin(), hex.end(), hex.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return "VORA-KH-" + hex;
}

}  // namespace

Json driverProfileAnswer(Store& store, const DriverApplication& application) {
  Partner fresh;
  fresh.id = application.staffId;
  const Partner partner = store.partner(application.staffId).value_or(fresh);
  Json profile = parseUntrusted(application.profile, JsonBounds{}).value_or(Json::object());
  profile["staffId"] = application.staffId;
  profile["suspended"] = partner.suspended;
  profile["review"] = partner.review;
  profile["reviewNote"] = partner.note;
  return profile;
}

void addDriverRoutes(Router& router, Context& ctx) {
  Store& store = ctx.store;

  router.add(Method::Post, "/v1/driver/profile", [&store](const Request& req) {
    auto owner = authenticate(store, req);
    if (!owner) return unauthorized();
    auto read = readSubmission(req.body);
    if (auto* refused = std::get_if<Refusal>(&read))
      return badRequest(refused->code, refused->field, refused->status);
    DriverProfile& p = std::get<DriverProfile>(read);
    DriverApplication a;
    a.accountId = owner->account.id;
    a.staffId = newStaffId();
    a.profile = driverSubmission(p).dump();
    const DriverApplication stored = store.submitDriver(a, unixNow());
    const Partner partner = store.partner(stored.staffId).value_or(Partner{stored.staffId, "pending", "", false});
    return jsonResponse(200, {{"staffId", stored.staffId},
                              {"review", partner.review},
                              {"suspended", partner.suspended}});
  });

  // Five photos and the texts: more than the server's usual limit.
  router.allowBody(Method::Post, "/v1/driver/profile", kDriverSubmissionMaxBytes);

  router.add(Method::Get, "/v1/driver/profile", [&store](const Request& req) {
    auto owner = authenticate(store, req);
    if (!owner) return unauthorized();
    auto application = store.driverApplication(owner->account.id);
    if (!application) return errorResponse(404, "not_found");
    return jsonResponse(200, driverProfileAnswer(store, *application));
  });
}

}  // namespace vora::service
