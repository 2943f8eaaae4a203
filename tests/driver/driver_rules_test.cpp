// The driver's checklist by vehicle kind, and where a driver's customers talk.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/driver/driver_rules.h"
#include "app/listings/cambodia_rules.h"

namespace vora {
namespace {

using R = CambodiaRules;
using N = DriverNeed;

// Bytes shared by every photo field of the fixture; the last test asserts that looksLikeImage
// accepts them, so any content check on photos passes for a complete profile.
const Bytes kJpeg = {0xFF, 0xD8, 0xFF, 0xE0, 1, 2};

// Everything filled in, for any kind.
DriverProfile complete(const std::string& kind) {
  DriverProfile p;
  p.legalName = "Sok Chea";
  p.nameOnId = "SOK CHEA";
  p.idNumber = "ID 010203";
  p.phone = "+855 12 345 678";
  p.vehicleKind = kind;
  p.selfie = kJpeg;
  p.idCard = kJpeg;
  // Flags count as well as strings: the cases below show that a false trained or logoOnVehicle is
  // reported as lacking.
  p.independentPartner = true;
  p.trained = true;
  p.licenceNumber = "L-1234";
  p.licencePhoto = kJpeg;
  p.plate = "2A-4521";
  p.registration = "R-5555";
  p.registrationPhoto = kJpeg;
  p.insurance = "I-7777";
  p.insurancePhoto = kJpeg;
  p.logoOnVehicle = true;
  // inspection and domesticCert are filled even for kinds that don't ask for them; the first test
  // shows that they then simply don't appear in that kind's checklist.
  p.inspection = "INSP-1";
  p.domesticCert = "CERT-1";
  // Set to approved so that documentsReady can hold; the cases below show that "pending" or
  // "rejected" leaves only review lacking and clears documentsReady but not readyForReview.
  p.review = "approved";
  return p;
}

// Keeps every entry's need, done or not, in checklist order, so comparing against a vector also
// checks the order of the checklist.
std::vector<N> needsOf(const DriverProfile& p) {
  std::vector<N> out;
  for (const DriverCheck& c : R::driverChecklist(p)) out.push_back(c.need);
  return out;
}

// Same walk, but keeps only entries whose done is false; an empty result means every asked item is
// met.
std::vector<N> lackingOf(const DriverProfile& p) {
  std::vector<N> out;
  for (const DriverCheck& c : R::driverChecklist(p))
    if (!c.done) out.push_back(c.need);
  return out;
}

// The expected list is built as the identity needs, then the motor file, then inspection, then
// domesticCert, with review always last.
TEST(DriverChecklist, TheVehicleKindDecidesWhichDocumentsAreAsked) {
  const std::vector<N> who = {N::legalName,  N::nameOnId, N::idNumber,           N::phone,
                              N::vehicleKind, N::selfie,  N::idCard, N::independentPartner,
                              N::trained};
  // Asked of every kind in these cases except bicycle.
  const std::vector<N> motorFile = {N::licenceNumber, N::licencePhoto,      N::plate,
                                    N::registration,  N::registrationPhoto, N::insurance,
                                    N::insurancePhoto, N::logoOnVehicle};
  struct Case {
    const char* kind;
    bool motorFile, inspection, cert;
  };
  // Kind names come in mixed forms ("Tuk-Tuk" here, "tuktuk" in the next test), and both get the
  // same checklist. For example, Tuk-Tuk expects 9 identity + 8 motor + inspection + review = 19
  // needs, car 20, and bicycle 10.
  const std::vector<Case> cases = {
      {"bicycle", false, false, false}, {"motorcycle", true, false, false},
      {"Tuk-Tuk", true, true, false},   {"remorque", true, true, false},
      {"car", true, true, true},        {"van6", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    std::vector<N> want = who;
    if (c.motorFile) want.insert(want.end(), motorFile.begin(), motorFile.end());
    if (c.inspection) want.push_back(N::inspection);
    if (c.cert) want.push_back(N::domesticCert);
    want.push_back(N::review);
    const DriverProfile p = complete(c.kind);
    EXPECT_EQ(needsOf(p), want);
    // A complete profile leaves nothing lacking and passes both gates for every kind listed.
    EXPECT_TRUE(lackingOf(p).empty());
    EXPECT_TRUE(R::documentsReady(p));
    EXPECT_TRUE(R::readyForReview(p));
  }
}

TEST(DriverChecklist, WhatIsLackingAndWhetherItBlocksDrivingOrReview) {
  struct Case {
    const char* what;
    const char* kind;
    // A captureless lambda, so it converts to a plain function pointer; each case edits the
    // complete profile of its own kind.
    void (*change)(DriverProfile&);
    std::vector<N> lacking;
    // The two gates differ: a bad legal name, id number, phone or selfie, or an unknown kind,
    // fails only readyForReview; a pending or rejected review fails only documentsReady; a missing
    // vehicle document or missing training fails both.
    bool documentsReady, readyForReview;
  };
  // Worked thresholds from these cases: "ID 010203" passes while "A-12345" lacks idNumber, "+855
  // 12 345 678" passes while "012 345 6" lacks phone, and "CERT-1" passes while "ab" lacks
  // domesticCert. A default profile with only the kind set lacks every identity and motor item,
  // but not review.
  const std::vector<Case> cases = {
      {"nothing lacking", "motorcycle", [](DriverProfile&) {}, {}, true, true},
      {"a fresh profile", "motorcycle", [](DriverProfile& p) { p = DriverProfile{}; p.vehicleKind = "motorcycle"; },
       {N::legalName, N::nameOnId, N::idNumber, N::phone, N::selfie, N::idCard,
        N::independentPartner, N::trained, N::licenceNumber, N::licencePhoto, N::plate,
        N::registration, N::registrationPhoto, N::insurance, N::insurancePhoto, N::logoOnVehicle},
       false, false},
      // Who the driver is goes to the review; it does not hold back a profile already approved.
      {"blank legal name", "car", [](DriverProfile& p) { p.legalName = "  "; }, {N::legalName}, true, false},
      {"five-digit id", "car", [](DriverProfile& p) { p.idNumber = "A-12345"; }, {N::idNumber}, true, false},
      {"seven-digit phone", "car", [](DriverProfile& p) { p.phone = "012 345 6"; }, {N::phone}, true, false},
      {"no selfie", "car", [](DriverProfile& p) { p.selfie.clear(); }, {N::selfie}, true, false},
      {"a boat", "boat", [](DriverProfile&) {}, {N::vehicleKind}, true, false},
      {"pending review", "car", [](DriverProfile& p) { p.review = "pending"; }, {N::review}, false, true},
      {"rejected", "tuktuk", [](DriverProfile& p) { p.review = "rejected"; }, {N::review}, false, true},
      {"short plate", "motorcycle", [](DriverProfile& p) { p.plate = " 2A "; }, {N::plate}, false, false},
      {"no logo", "remorque", [](DriverProfile& p) { p.logoOnVehicle = false; }, {N::logoOnVehicle}, false, false},
      {"tuktuk without inspection", "tuktuk", [](DriverProfile& p) { p.inspection = ""; }, {N::inspection}, false, false},
      {"tuktuk needs no certificate", "tuktuk", [](DriverProfile& p) { p.domesticCert = ""; }, {}, true, true},
      {"van without certificate", "van6", [](DriverProfile& p) { p.domesticCert = "ab"; }, {N::domesticCert}, false, false},
      {"bicycle with no motor file", "bicycle",
       [](DriverProfile& p) { p.licenceNumber = p.plate = ""; p.licencePhoto.reset(); p.logoOnVehicle = false; },
       {}, true, true},
      {"untrained cyclist", "bicycle", [](DriverProfile& p) { p.trained = false; }, {N::trained}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starting from complete(kind) means each case differs by exactly one change from a profile
    // that passes everything.
    DriverProfile p = complete(c.kind);
    c.change(p);
    EXPECT_EQ(lackingOf(p), c.lacking);
    EXPECT_EQ(R::documentsReady(p), c.documentsReady);
    EXPECT_EQ(R::readyForReview(p), c.readyForReview);
  }
}

TEST(DriverChecklist, MayDriveOnlyReadyAndUnsuspended) {
  DriverProfile p = complete("motorcycle");
  // The suspension set is matched against staffId, so putting this id in the set blocks driving.
  p.staffId = "VORA-KH-1A2B3C4D";
  OrderedSet none;
  EXPECT_TRUE(R::mayDrive(p, none));
  OrderedSet listed;
  listed.insert(p.staffId);
  EXPECT_FALSE(R::mayDrive(p, listed));
  // Either changed copy from copyWith is refused even with an empty set.
  EXPECT_FALSE(R::mayDrive(p.copyWith(true), none));
  EXPECT_FALSE(R::mayDrive(p.copyWith(false, "pending"), none));
  // The ride match takes the own profile under the same rule.
  EXPECT_EQ(R::match(p, none, "Motor-cycle")->subjectId, "VORA-KH-1A2B3C4D");
  // The own profile matched even when asked as "Motor-cycle"; once its staffId is listed, match
  // yields a different subject, p_moto, for the same kind.
  EXPECT_EQ(R::match(p, listed, "motorcycle")->subjectId, "p_moto");
}

TEST(DriverRooms, TheRideRoomOfTheKindThenTheRentRoomsOfListedVehicles) {
  ListedVehicle tuk{"v_1", "Tuk-tuk", true, false, "", true, 11.5, 104.9};
  ListedVehicle boat{"v_2", "Boat", false, false, "", true, 11.5, 104.9};
  ListedVehicle moto{"v_3", "motorcycle", true, false, "", true, 11.5, 104.9};
  // moto is listed twice but gives one rent room, and Boat gets a room despite its false third
  // field. The ride room comes first, and rent rooms follow listing order.
  const std::vector<ListedVehicle> listed = {tuk, boat, moto, moto};
  // "Motorcycle" is lowered to "ride:motorcycle", while "Tuk-tuk" keeps its hyphen as
  // "rent:tuk-tuk".
  EXPECT_EQ(driverRooms(complete("Motorcycle"), listed),
            (std::vector<std::string>{"ride:motorcycle", "rent:tuk-tuk", "rent:boat", "rent:motorcycle"}));
  // "6-person car" gets no ride room at all, so with no listed vehicles the list is empty.
  EXPECT_EQ(driverRooms(complete("6-person car"), {}), std::vector<std::string>{});
  EXPECT_EQ(driverRooms(complete("van6"), {}), std::vector<std::string>{"ride:van6"});
  // driverVehicle accepts "TUK_TUK" as tuktuk and gives nullopt for a kind it doesn't know.
  EXPECT_EQ(driverVehicle("TUK_TUK"), "tuktuk");
  EXPECT_EQ(driverVehicle("ambulance"), std::nullopt);
}

TEST(DriverSubmission, CarriesWhatTheDriverFillsInAndNothingOfTheReview) {
  DriverProfile p = complete("car");
  p.staffId = "VORA-KH-1";
  p.suspended = true;
  p.reviewNote = "ok";
  Json sent = driverSubmission(p);
  // Staff-side fields are left out of the payload even though each is set on the profile.
  for (const char* key : {"staffId", "suspended", "review", "reviewNote"})
    EXPECT_FALSE(sent.contains(key)) << key;
  // The payload reads back with photo bytes intact, and review comes back "local" because the
  // payload carries none.
  auto back = DriverProfile::fromJson(sent);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->selfie, p.selfie);
  EXPECT_EQ(back->insurancePhoto, p.insurancePhoto);
  EXPECT_EQ(back->review, "local");

  EXPECT_TRUE(looksLikeImage(kJpeg));
  EXPECT_TRUE(looksLikeImage({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0}));
  // A RIFF header is accepted with WEBP after the size field but not with WAVE; the two-byte
  // prefix alone is too short, and a PDF header is refused.
  EXPECT_TRUE(looksLikeImage({'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'}));
  EXPECT_FALSE(looksLikeImage({'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}));
  EXPECT_FALSE(looksLikeImage({0xFF, 0xD8}));
  EXPECT_FALSE(looksLikeImage({'%', 'P', 'D', 'F'}));
}

}  // namespace
}  // namespace vora
