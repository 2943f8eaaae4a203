/*
 * Pins the behaviour of the CambodiaRules helpers with table-driven cases. It covers vehicle kind
 * normalisation and classification, the documents each kind needs, the checks of documentsReady,
 * the fixed seven-partner roster, partner matching, seller and item text checks, which kinds may
 * be sold, and the share text layout. Most tests loop over a vector of cases and stream the case
 * label into each expectation, so a failure names its input. readyCar supplies a complete car
 * profile that the DocumentsReady and Match tests change one field at a time.
 */
#include "app/listings/cambodia_rules.h"

#include <vector>

#include <gtest/gtest.h>

namespace vora {
namespace {

using R = CambodiaRules;

// normKind is expected to lowercase the kind and drop spaces, tabs, hyphens and underscores, so
// "van\t_- 6" becomes "van6". The classifiers below get raw spellings such as "motor bike", so
// they must accept input that has not been normalised.
TEST(VehicleKinds, NormalizeAndClassify) {
  EXPECT_EQ(R::normKind("  Motor-Bike "), "motorbike");
  EXPECT_EQ(R::normKind("Tuk-Tuk"), "tuktuk");
  EXPECT_EQ(R::normKind("tuk tuk"), "tuktuk");
  EXPECT_EQ(R::normKind("TUK_TUK"), "tuktuk");
  EXPECT_EQ(R::normKind("van\t_- 6"), "van6");

  // Each row gives the expected answer of all four classifiers. In these rows the classes never
  // overlap: a trailer kind is never also a motorcycle. The plural "motorcycles" matches nothing,
  // which rules out prefix matching.
  struct Case { const char* kind; bool bicycle, moto, tricycle, trailer; };
  const std::vector<Case> cases = {
      {"Bike", true, false, false, false},
      {"cycle", true, false, false, false},
      {"Moto", false, true, false, false},
      {"motor bike", false, true, false, false},
      {"Tuk Tuk", false, false, true, false},
      {"remorque", false, false, true, false},
      {"motorcycle_trailer", false, false, false, true},
      {"Motor-Trailer", false, false, false, true},
      {"trailer for motorcycle", false, false, false, true},
      {"car", false, false, false, false},
      {"motorcycles", false, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(R::isBicycle(c.kind), c.bicycle) << c.kind;
    EXPECT_EQ(R::isMotorcycle(c.kind), c.moto) << c.kind;
    EXPECT_EQ(R::isTricycle(c.kind), c.tricycle) << c.kind;
    EXPECT_EQ(R::isMotorcycleWithTrailer(c.kind), c.trailer) << c.kind;
  }
}

TEST(VehicleKinds, DocumentNeeds) {
  // In these rows, every kind that needs an inspection also needs a motor file, only car and van6
  // need the domestic certificate, and a bicycle needs nothing. Tuk-tuk and remorque are treated
  // alike, and the capitalised "Remorque" gives the same answers.
  struct Case { const char* kind; bool motorFile, inspection, cert; };
  const std::vector<Case> cases = {
      {"bicycle", false, false, false},   {"motorcycle", true, false, false},
      {"motorcycle_trailer", true, false, false}, {"tuktuk", true, true, false},
      {"Remorque", true, true, false},    {"car", true, true, true},
      {"van6", true, true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(R::needsMotorFile(c.kind), c.motorFile) << c.kind;
    EXPECT_EQ(R::needsInspection(c.kind), c.inspection) << c.kind;
    EXPECT_EQ(R::needsDomesticCert(c.kind), c.cert) << c.kind;
  }
  // refOk is expected to trim first and then require at least four characters, so " 123 " fails
  // even though it is five bytes long.
  EXPECT_FALSE(R::refOk(" 12 "));
  EXPECT_FALSE(R::refOk(" 123 "));
  EXPECT_TRUE(R::refOk("1234"));
  EXPECT_TRUE(R::refOk("ករខគ"));  // four Khmer letters are four characters, not twelve bytes
  // Three Khmer letters take nine bytes yet still fail, so the length is counted in characters,
  // not bytes.
  EXPECT_FALSE(R::refOk("ករខ"));
}

// Fills every field that documentsReady checks for a car. Each DocumentsReady case changes one
// condition from this baseline, so this profile being ready is the precondition of the whole
// table.
DriverProfile readyCar() {
  DriverProfile p;
  p.legalName = "Sok Chea";
  p.vehicleKind = "car";
  p.independentPartner = true;
  p.trained = true;
  p.licenceNumber = "L-1234";
  p.plate = "2B-9999";
  p.registration = "R-5555";
  p.insurance = "I-7777";
  p.inspection = "INSP";
  p.domesticCert = "CERT";
  p.logoOnVehicle = true;
  p.licencePhoto = Bytes{1};
  p.registrationPhoto = Bytes{2};
  p.insurancePhoto = Bytes{3};
  p.staffId = "VORA-KH-9001";
  p.selfie = Bytes{9, 9};
  return p;
}

TEST(DocumentsReady, ChecksEveryStepInOrder) {
  EXPECT_TRUE(R::documentsReady(readyCar()));

  // The lambdas capture nothing, so they convert to the plain function pointer. readyCar never
  // sets review, and an approved review keeps the profile ready while pending or rejected blocks
  // it, so an unset review counts as acceptable.
  struct Case { const char* what; void (*change)(DriverProfile&); bool ready; };
  const std::vector<Case> cases = {
      {"review pending", [](DriverProfile& p) { p.review = "pending"; }, false},
      {"review rejected", [](DriverProfile& p) { p.review = "rejected"; }, false},
      {"review approved", [](DriverProfile& p) { p.review = "approved"; }, true},
      {"not independent", [](DriverProfile& p) { p.independentPartner = false; }, false},
      {"not trained", [](DriverProfile& p) { p.trained = false; }, false},
      {"no logo", [](DriverProfile& p) { p.logoOnVehicle = false; }, false},
      {"no insurance photo", [](DriverProfile& p) { p.insurancePhoto.reset(); }, false},
      {"short plate", [](DriverProfile& p) { p.plate = " 2B "; }, false},
      {"car without certificate", [](DriverProfile& p) { p.domesticCert = ""; }, false},
      {"tuktuk without certificate",
       [](DriverProfile& p) { p.vehicleKind = "tuk-tuk"; p.domesticCert = ""; }, true},
      {"tuktuk without inspection",
       [](DriverProfile& p) { p.vehicleKind = "tuktuk"; p.inspection = ""; }, false},
      {"moto without inspection or certificate",
       [](DriverProfile& p) { p.vehicleKind = "moto"; p.inspection = ""; p.domesticCert = ""; }, true},
      {"bicycle without any motor file",
       [](DriverProfile& p) { p = DriverProfile{}; p.vehicleKind = "bike"; p.independentPartner = p.trained = true; }, true},
      {"bicycle not trained",
       [](DriverProfile& p) { p = DriverProfile{}; p.vehicleKind = "bike"; p.independentPartner = true; }, false},
  };
  // A fresh copy for each case keeps one change from leaking into the next. The bicycle cases
  // reset the whole profile, which shows that a bicycle needs only the partner and training flags:
  // no licence, plate, papers or photos.
  for (const Case& c : cases) {
    DriverProfile p = readyCar();
    c.change(p);
    EXPECT_EQ(R::documentsReady(p), c.ready) << c.what;
  }
}

// The roster is fixed and ordered. match falls back to the first free entry, p_moto, so the order
// is part of the contract. The bicycle's plate is the dash placeholder, and no entry carries a
// photo.
TEST(Roster, SevenPartnersInOrderWithNames) {
  auto roster = R::roster();
  ASSERT_EQ(roster.size(), 7u);
  const std::vector<std::vector<std::string>> want = {
      {"p_moto", "motorcycle", "2A-4521", "VORA-KH-2041"},
      {"p_tuktuk", "tuktuk", "1A-8830", "ZWHV-SQ-2188"},
      {"p_remorque", "remorque", "1A-2204", "VORA-KH-2204"},
      {"p_car", "car", "2B-2201", "VORA-KH-3302"},
      {"p_van", "van6", "2C-7740", "VORA-KH-7740"},
      {"p_bike", "bicycle", "—", "VORA-KH-4410"},
      {"p_ambulance", "ambulance", "2D-1190", "ZWHV-SQ-2190"},
  };
  for (size_t i = 0; i < want.size(); ++i) {
    const RidePartner& p = roster[i];
    EXPECT_EQ((std::vector<std::string>{p.subjectId, p.vehicleKind, p.plate, p.staffId}), want[i]);
    // Every roster entry must have a Khmer name that containsKhmer accepts. nameFor returns that
    // name for "km" and the English one for "en".
    EXPECT_TRUE(R::containsKhmer(p.nameKm)) << p.subjectId;
    EXPECT_FALSE(p.nameEn.empty());
    EXPECT_FALSE(p.photo.has_value());
    EXPECT_EQ(p.nameFor("km"), p.nameKm);
    EXPECT_EQ(p.nameFor("en"), p.nameEn);
  }
}

TEST(PartnerPortrait, IsAOnePixelPng) {
  // At least 24 bytes are needed so that indexes 19 and 23, the low bytes of the four-byte IHDR
  // width and height, can be read.
  ASSERT_GE(kPartnerPortrait.size(), 24u);
  const Bytes signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  EXPECT_TRUE(std::equal(signature.begin(), signature.end(), kPartnerPortrait.begin()));
  // IHDR width and height, big-endian, right after the chunk header.
  EXPECT_EQ(kPartnerPortrait[19], 1);
  EXPECT_EQ(kPartnerPortrait[23], 1);
}

// Builds the set of busy subject ids that match takes as its second argument.
OrderedSet setOf(std::initializer_list<const char*> ids) {
  OrderedSet s;
  for (const char* id : ids) s.insert(id);
  return s;
}

// match is expected to pick, in this order: the caller's own ready profile of the requested kind;
// then the first free roster entry of that kind; then the first free entry of any kind. "boat" has
// no roster kind and gets p_moto, and a busy p_moto sends "moto bike" to p_tuktuk. Once all seven
// ids are busy, the result is empty.
TEST(Match, PrefersOwnReadyProfileThenRosterKindThenFirstFree) {
  const std::optional<DriverProfile> none;
  EXPECT_EQ(R::match(none, {}, "Car")->subjectId, "p_car");
  EXPECT_EQ(R::match(none, {}, "tuk tuk")->subjectId, "p_tuktuk");
  EXPECT_EQ(R::match(none, {}, "boat")->subjectId, "p_moto");
  EXPECT_EQ(R::match(none, setOf({"p_car"}), "car")->subjectId, "p_moto");
  EXPECT_EQ(R::match(none, setOf({"p_moto"}), "moto bike")->subjectId, "p_tuktuk");
  EXPECT_FALSE(R::match(none, setOf({"p_moto", "p_tuktuk", "p_remorque", "p_car", "p_van",
                                      "p_bike", "p_ambulance"}),
                        "car"));

  // The own profile becomes a partner card. Its staff id serves as both subjectId and staffId, the
  // legal name fills both name fields, and the selfie becomes the photo.
  std::optional<DriverProfile> own = readyCar();
  auto mine = R::match(own, {}, "CAR");
  ASSERT_TRUE(mine);
  EXPECT_EQ(mine->subjectId, "VORA-KH-9001");
  EXPECT_EQ(mine->staffId, "VORA-KH-9001");
  EXPECT_EQ(mine->nameKm, "Sok Chea");
  EXPECT_EQ(mine->nameEn, "Sok Chea");
  EXPECT_EQ(mine->plate, "2B-9999");
  EXPECT_EQ(mine->vehicleKind, "car");
  EXPECT_EQ(mine->photo, (Bytes{9, 9}));

  // Each of the following sends match back to the roster: the own staff id being busy, a different
  // requested kind, suspension, or a pending review.
  EXPECT_EQ(R::match(own, setOf({"VORA-KH-9001"}), "car")->subjectId, "p_car");
  EXPECT_EQ(R::match(own, {}, "tuktuk")->subjectId, "p_tuktuk");
  own->suspended = true;
  EXPECT_EQ(R::match(own, {}, "car")->subjectId, "p_car");
  own->suspended = false;
  own->review = "pending";
  EXPECT_EQ(R::match(own, {}, "car")->subjectId, "p_car");

  // A bicycle profile with no plate still matches. The card gets the dash placeholder plate and
  // keeps the kind as typed, "Bike", not normalised.
  DriverProfile bike;
  bike.vehicleKind = "Bike";
  bike.independentPartner = bike.trained = true;
  bike.legalName = "Ra";
  bike.staffId = "S-1";
  auto cyclist = R::match(bike, {}, "bike");
  ASSERT_TRUE(cyclist);
  EXPECT_EQ(cyclist->plate, "—");
  EXPECT_EQ(cyclist->vehicleKind, "Bike");
  EXPECT_FALSE(cyclist->photo);  // no selfie: the card shows the built-in portrait
}

TEST(Seller, NeedsNamePhoneAndId) {
  // A seller passes when the ID, name and phone all pass. In these rows an ID with six ASCII
  // digits passes and one with five fails, a nine-digit phone passes and a seven-digit phone
  // fails, and a blank name fails.
  struct Case { const char* id; const char* name; const char* phone; bool ok; };
  const std::vector<Case> cases = {
      {"ID123456", "Dara", "012 345 678", true},
      {"ID123456", "Dara", "012 345 6", false},  // 7 digits
      {"ID12345", "Dara", "012 345 678", false},
      {"ID123456", "  ", "012 345 678", false},
      {"", "", "", false},
      {"១២៣៤៥៦", "Dara", "012345678", false},  // only 0-9 count as digits
  };
  for (const Case& c : cases) {
    // An empty optional means the seller passes. Every failure gives the single code seller_kyc,
    // whichever field caused it.
    auto code = R::checkSeller(c.id, c.name, c.phone);
    if (c.ok) {
      EXPECT_FALSE(code) << c.id << "/" << c.phone;
    } else {
      EXPECT_EQ(code, "seller_kyc") << c.id << "/" << c.phone;
    }
  }
}

// checkItemText returns item_khmer unless the text holds a Khmer character, so an empty string is
// refused. containsKhmer accepts only the block U+1780 to U+17FF, tested at both ends and just
// outside them. A truncated UTF-8 sequence does not count.
TEST(ItemText, NeedsAKhmerCharacter) {
  EXPECT_EQ(R::checkItemText("Fresh mango"), "item_khmer");
  EXPECT_EQ(R::checkItemText(""), "item_khmer");
  EXPECT_FALSE(R::checkItemText("Fresh mango ស"));
  EXPECT_TRUE(R::containsKhmer("\u17FF"));
  EXPECT_TRUE(R::containsKhmer("\u1780"));
  EXPECT_FALSE(R::containsKhmer("\u177F"));  // Myanmar/Tagbanwa block just below
  EXPECT_FALSE(R::containsKhmer("\u1800"));  // Mongolian, just above
  EXPECT_FALSE(R::containsKhmer("\u19E0"));  // Khmer symbols block is outside the range
  EXPECT_FALSE(R::containsKhmer("\xE1\x9E"));  // truncated sequence
}

TEST(SaleKind, OnlyFourKindsMayBeSold) {
  // saleKind maps spellings onto four canonical names: car, motorcycle, tuktuk and remorque. It
  // returns nothing for bicycles, vans, ambulances and the bare word "tricycle". "tuk" maps to
  // tuktuk, while remorque stays a separate kind.
  struct Case { const char* kind; std::optional<std::string> want; };
  const std::vector<Case> cases = {
      {"bike", std::nullopt},        {"van6", std::nullopt},      {"ambulance", std::nullopt},
      {"Auto", "car"},               {"automobile", "car"},       {"CAR", "car"},
      {"Moto", "motorcycle"},        {"motor-bike", "motorcycle"}, {"tuk", "tuktuk"},
      {"Tuk Tuk", "tuktuk"},         {"remorque", "remorque"},    {"tricycle", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(R::saleKind(c.kind), c.want) << c.kind;
}

// shareText joins eight labelled lines with newlines and adds no trailing newline. Missing driver
// fields print as "-", and the time prints in UTC with milliseconds.
TEST(ShareText, EightLines) {
  Instant t = *jr::parseDateTime("2026-03-05T07:04:09.045Z");
  EXPECT_EQ(R::shareText(t, "family", "Phnom Penh", std::nullopt, std::nullopt, std::nullopt),
            "Vora live trip -\nDriver: -\nPlate: -\nStaff ID: -\nCity: Phnom Penh\n"
            "Time: 2026-03-05T07:04:09.045Z\nLocation: unavailable\nFor: family");
  // A latitude without a longitude still gives "Location: unavailable", so both coordinates are
  // required.
  EXPECT_NE(R::shareText(t, "x", "Kep", 11.5, std::nullopt, std::nullopt)
                .find("\nLocation: unavailable\n"),
            std::string::npos);
  auto partner = R::roster()[1];
  // With a partner, the header line ends with its subjectId and the driver line shows its
  // Latin-script name, not the Khmer one. Coordinates print with exactly five decimals, so 13.3633
  // becomes 13.36330 and 103.856123456 becomes 103.85612.
  EXPECT_EQ(R::shareText(t, "authorities", "Siem Reap", 13.3633, 103.856123456, partner),
            "Vora live trip p_tuktuk\nDriver: Chan Vibol\nPlate: 1A-8830\nStaff ID: ZWHV-SQ-2188\n"
            "City: Siem Reap\nTime: 2026-03-05T07:04:09.045Z\nLocation: 13.36330, 103.85612\n"
            "For: authorities");
}

}  // namespace
}  // namespace vora
