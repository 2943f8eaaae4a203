// Driver profiles sent for review: only the account itself (and the admin command) reads the
// documents back, the staff id is the service's, and malformed profiles are refused by name.
#include <string>
#include <vector>

#include "app/core/json_read.h"
#include "app/driver/driver_rules.h"
#include "tests/service/service_fixture.h"

namespace vora::test {
namespace {

class Driver : public ServiceFixture {};

// A JPEG's first bytes and some more, `size` bytes in all.
Bytes jpeg(size_t size, uint8_t fill = 7) {
  Bytes b(size, fill);
  b[0] = 0xFF;
  b[1] = 0xD8;
  b[2] = 0xFF;
  return b;
}

Json motorcycleProfile() {
  DriverProfile p;
  p.legalName = "Sok Dara";
  p.nameOnId = "SOK DARA";
  p.idNumber = "010203040";
  p.phone = "+855 12 345 678";
  p.vehicleKind = "motorcycle";
  p.selfie = jpeg(64, 1);
  p.idCard = jpeg(64, 2);
  p.licenceNumber = "L-1234";
  p.licencePhoto = jpeg(64, 3);
  p.plate = "2A-4521";
  p.registration = "R-5555";
  p.registrationPhoto = jpeg(64, 4);
  p.insurance = "I-7777";
  p.insurancePhoto = jpeg(64, 5);
  p.logoOnVehicle = true;
  p.independentPartner = true;
  p.trained = true;
  return driverSubmission(p);
}

TEST_F(Driver, OnlyTheOwnerReadsTheDocumentsBackAndTheAdminDecides) {
  auto dara = registerEmail("dara@example.com", "Dara");
  auto other = registerEmail("other@example.com", "Other");

  // Without a live token nothing is taken or shown.
  EXPECT_EQ(http().post("/v1/driver/profile", motorcycleProfile()).status, 401u);
  EXPECT_EQ(http().post("/v1/driver/profile", motorcycleProfile(), "not-a-token").status, 401u);
  EXPECT_EQ(http().get("/v1/driver/profile", "not-a-token").status, 401u);

  Json sent = motorcycleProfile();
  sent["staffId"] = "VORA-KH-2041";  // the service's to give, not the driver's to choose
  sent["review"] = "approved";
  auto taken = http().post("/v1/driver/profile", sent, dara.token);
  ASSERT_EQ(taken.status, 200u) << taken.body;
  const std::string staffId = taken.json()["staffId"];
  EXPECT_EQ(staffId.rfind("VORA-KH-", 0), 0u) << staffId;
  EXPECT_NE(staffId, "VORA-KH-2041");
  EXPECT_EQ(taken.json()["review"], "pending");
  EXPECT_EQ(taken.json()["suspended"], false);

  // The owner reads everything back; nobody else gets anything.
  Json mine = http().get("/v1/driver/profile", dara.token).json();
  EXPECT_TRUE(mine["selfie"] == sent["selfie"]);
  EXPECT_TRUE(mine["insurancePhoto"] == sent["insurancePhoto"]);
  EXPECT_EQ(mine["staffId"], staffId);
  EXPECT_EQ(mine["review"], "pending");
  auto theirs = http().get("/v1/driver/profile", other.token);
  EXPECT_EQ(theirs.status, 404u);
  EXPECT_EQ(theirs.body.find(sent["selfie"].get<std::string>()), std::string::npos);
  EXPECT_EQ(http().get("/v1/driver/status", dara.token).json()["review"], "pending");

  // The admin lists it without documents and reads it with them.
  const std::string listed = admin("drivers");
  EXPECT_NE(listed.find(staffId), std::string::npos) << listed;
  EXPECT_NE(listed.find("Sok Dara"), std::string::npos) << listed;
  EXPECT_EQ(listed.find(sent["selfie"].get<std::string>()), std::string::npos);
  Json full = jr::parse(admin("driver " + staffId)).value_or(Json());
  EXPECT_TRUE(full["idCard"] == sent["idCard"]);

  admin("review " + staffId + " approved --note 'Welcome'");
  Json status = http().get("/v1/driver/status", dara.token).json();
  EXPECT_EQ(status["review"], "approved");
  EXPECT_EQ(status["note"], "Welcome");
  EXPECT_EQ(status["partnerId"], staffId);
  EXPECT_EQ(admin("drivers"), "");

  // A report suspends the staff id; sending the profile again keeps the id and the suspension
  // and puts it back to review.
  ASSERT_EQ(http().post("/v1/report", {{"category", "violence"}, {"subjectId", staffId}}, other.token).status,
            200u);
  auto again = http().post("/v1/driver/profile", motorcycleProfile(), dara.token);
  ASSERT_EQ(again.status, 200u) << again.body;
  EXPECT_EQ(again.json()["staffId"], staffId);
  EXPECT_EQ(again.json()["review"], "pending");
  EXPECT_EQ(again.json()["suspended"], true);
  EXPECT_EQ(http().get("/v1/suspended").json()["staffIds"], Json::array({staffId}));
}

TEST_F(Driver, MalformedOrOversizedProfilesAreRefusedByName) {
  auto dara = registerEmail("dara@example.com", "Dara");
  const std::string big = jr::base64Encode(jpeg(kDriverPhotoMaxBytes + 1));
  struct Case {
    const char* what;
    void (*change)(Json&);
    unsigned status;
    const char* error;
    const char* field;
  };
  const std::vector<Case> cases = {
      {"a name that is a number", [](Json& j) { j["legalName"] = 7; }, 400, "field_invalid", "legalName"},
      {"a text too long", [](Json& j) { j["plate"] = std::string(kDriverTextMaxBytes + 1, 'A'); }, 400,
       "field_invalid", "plate"},
      {"a pledge as text", [](Json& j) { j["trained"] = "yes"; }, 400, "field_invalid", "trained"},
      {"a photo that is not Base64", [](Json& j) { j["selfie"] = "%%%"; }, 400, "photo_invalid", "selfie"},
      {"a photo that is not an image", [](Json& j) { j["idCard"] = jr::base64Encode({'%', 'P', 'D', 'F', '-', '1'}); },
       400, "photo_invalid", "idCard"},
      {"a missing plate", [](Json& j) { j.erase("plate"); }, 422, "driver_incomplete", "plate"},
      {"a short id number", [](Json& j) { j["idNumber"] = "12345"; }, 422, "driver_incomplete", "idNumber"},
      {"a kind outside the offers", [](Json& j) { j["vehicleKind"] = "boat"; }, 422, "driver_incomplete",
       "vehicleKind"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Json body = motorcycleProfile();
    c.change(body);
    auto a = http().post("/v1/driver/profile", body, dara.token);
    EXPECT_EQ(a.status, c.status) << a.body;
    EXPECT_EQ(a.error(), c.error);
    EXPECT_EQ(jr::textOr(a.json(), "field", ""), c.field);
  }
  Json large = motorcycleProfile();
  large["licencePhoto"] = big;
  auto tooLarge = http().post("/v1/driver/profile", large, dara.token);
  EXPECT_EQ(tooLarge.status, 413u);
  EXPECT_EQ(tooLarge.error(), "photo_too_large");
  EXPECT_EQ(jr::textOr(tooLarge.json(), "field", ""), "licencePhoto");
  auto notJson = http().postRaw("/v1/driver/profile", "{\"legalName\":", dara.token);
  EXPECT_EQ(notJson.status, 400u);
  EXPECT_EQ(notJson.error(), "json_invalid");
  // Five photos of the largest size fit; a body beyond them is refused before it is read, here
  // and (at the usual limit) everywhere else.
  Json full = motorcycleProfile();
  const std::string largest = jr::base64Encode(jpeg(kDriverPhotoMaxBytes));
  for (const char* key : {"selfie", "idCard", "licencePhoto", "registrationPhoto", "insurancePhoto"})
    full[key] = largest;
  auto fits = http().post("/v1/driver/profile", full, dara.token);
  EXPECT_EQ(fits.status, 200u) << fits.body.substr(0, 200);
  auto huge = http().postRaw("/v1/driver/profile", std::string(kDriverSubmissionMaxBytes + 1, ' '), dara.token);
  EXPECT_EQ(huge.status, 413u);
  EXPECT_EQ(huge.error(), "body_too_large");
  auto elsewhere = http().postRaw("/v1/ledger", std::string((1 << 20) + 1, ' '), dara.token);
  EXPECT_EQ(elsewhere.status, 413u);
  // Nothing refused was kept: the profile read back is the one that fitted.
  EXPECT_TRUE(http().get("/v1/driver/profile", dara.token).json()["selfie"] == largest);
  expectHealthy();
}

}  // namespace
}  // namespace vora::test
