// Texts of the "Drive with Vora" form and the account screen's duty card.
#pragma once

#include <optional>
#include <string_view>

#include "app/l10n/l10n.h"
#include "app/listings/cambodia_rules.h"

namespace vora::drive_text {

// Each Text pairs a string in Khmer script with its English counterpart; screens turn the pair
// into one displayed string through their text and bind calls, so both halves must say the same
// thing.
inline constexpr Text kDriveWithVora{"បើកបរជាមួយ Vora", "Drive with Vora"};
inline constexpr Text kIntro{
    "បើកបរជាដៃគូឯករាជ្យ។ បំពេញព័ត៌មានអំពីខ្លួនអ្នក និងឯកសារយានរបស់អ្នក។ Vora ពិនិត្យវាមុនការជិះដំបូងរបស់អ្នក។",
    "Drive as an independent partner. Fill in who you are and your vehicle's papers; Vora checks "
    "them before your first ride."};
// Shown on the form next to the document fields; the wording promises who may see the uploaded
// files, so it should stay in line with who can actually read them.
inline constexpr Text kPrivacy{
    "ឯកសាររបស់អ្នកប្រើសម្រាប់តែការពិនិត្យប៉ុណ្ណោះ។ មានតែអ្នក និងអ្នកពិនិត្យរបស់ Vora ទេដែលអាចមើលវាបាន។",
    "Your documents are used for the review only. Only you and Vora's reviewers can see them."};

// Sections and fields.
inline constexpr Text kBecomeADriver{"ក្លាយជាអ្នកបើកបរ", "Become a driver"};
// The field labels below are also reused as checklist labels by needText, so changing one changes
// both places.
inline constexpr Text kWhoYouAre{"អំពីអ្នក", "Who you are"};
inline constexpr Text kLegalName{"ឈ្មោះពេញ", "Legal name"};
inline constexpr Text kNameOnId{"ឈ្មោះលើអត្តសញ្ញាណប័ណ្ណ", "Name on the ID card"};
inline constexpr Text kIdNumber{"លេខអត្តសញ្ញាណប័ណ្ណ", "ID card number"};
inline constexpr Text kPhone{"លេខទូរស័ព្ទ", "Phone"};
inline constexpr Text kSelfie{"រូបថតមុខរបស់អ្នក", "A photo of your face"};
inline constexpr Text kIdCard{"រូបអត្តសញ្ញាណប័ណ្ណ", "ID card photo"};
inline constexpr Text kAddPhoto{"បន្ថែមរូប", "Add photo"};
inline constexpr Text kChangePhoto{"ប្ដូររូប", "Change photo"};
inline constexpr Text kYourVehicle{"យានរបស់អ្នក", "Your vehicle"};
inline constexpr Text kVehicleKind{"ប្រភេទយាន", "Vehicle kind"};
inline constexpr Text kLicenceNumber{"លេខប័ណ្ណបើកបរ", "Driving licence number"};
inline constexpr Text kLicencePhoto{"រូបប័ណ្ណបើកបរ", "Driving licence photo"};
inline constexpr Text kPlate{"ផ្លាកលេខ", "Number plate"};
// The label spells out the registration card's full name in the first string, while the English
// half uses the plain name.
inline constexpr Text kRegistration{"លេខកាតគ្រី (ប័ណ្ណចុះបញ្ជីយានយន្ត)", "Registration card number"};
inline constexpr Text kRegistrationPhoto{"រូបកាតគ្រី", "Registration card photo"};
inline constexpr Text kInsurance{"លេខបណ្ណធានារ៉ាប់រង", "Insurance policy number"};
inline constexpr Text kInsurancePhoto{"រូបបណ្ណធានារ៉ាប់រង", "Insurance policy photo"};
inline constexpr Text kInspection{"លេខវិញ្ញាបនបត្រត្រួតពិនិត្យលក្ខណៈបច្ចេកទេស", "Technical inspection number"};
inline constexpr Text kDomesticCert{"លេខវិញ្ញាបនបត្រដឹកជញ្ជូនក្នុងស្រុក",
                                    "Domestic transport certificate number"};
// Worded in the first person, like kIndependent and kTrained, because the driver confirms these
// statements rather than filling in a value.
inline constexpr Text kLogo{"ស្លាកសញ្ញា Vora មាននៅលើយានរបស់ខ្ញុំ។", "The Vora logo is on my vehicle."};
// Explains why a bicycle needs no licence, plate or insurance entries.
inline constexpr Text kNoMotorFile{"កង់មិនត្រូវការប័ណ្ណបើកបរ ផ្លាកលេខ ឬធានារ៉ាប់រងទេ។",
                                   "A bicycle needs no licence, plate, or insurance."};
inline constexpr Text kYourWord{"ការសន្យារបស់អ្នក", "Your word"};
inline constexpr Text kIndependent{"ខ្ញុំបើកបរជាដៃគូឯករាជ្យ។ Vora មិនមែនជានិយោជករបស់ខ្ញុំទេ។",
                                   "I drive as an independent partner. Vora does not employ me."};
inline constexpr Text kTrained{"ខ្ញុំបានបញ្ចប់វគ្គបណ្តុះបណ្តាលសុវត្ថិភាពរបស់ Vora។",
                               "I have finished Vora's safety training."};

// The checklist.
inline constexpr Text kStillMissing{"នៅខ្វះ", "Still missing"};
// Shown in place of the checklist when no need is left.
inline constexpr Text kNothingMissing{"គ្រប់គ្រាន់ហើយ។", "Nothing is missing."};

// Maps each DriverNeed to the label shown on the "Still missing" checklist. Most needs reuse the
// form's own field constant so both places read alike. Needs that the form presents as sentences
// (independent partner, training, logo) or that have no field (review) get a short noun phrase
// instead. The ID and phone entries add the minimum digit count, 6 and 8, that the label states.
inline Text needText(DriverNeed need) {
  switch (need) {
    case DriverNeed::legalName: return kLegalName;
    case DriverNeed::nameOnId: return kNameOnId;
    case DriverNeed::idNumber:
      // Unlike kIdNumber, this label states the 6-digit minimum so the driver sees why the entry
      // still counts as missing.
      return {"លេខអត្តសញ្ញាណប័ណ្ណ (យ៉ាងតិច ៦ ខ្ទង់)", "ID card number (6 digits or more)"};
    case DriverNeed::phone: return {"លេខទូរស័ព្ទ (យ៉ាងតិច ៨ ខ្ទង់)", "Phone (8 digits or more)"};
    case DriverNeed::vehicleKind: return kVehicleKind;
    case DriverNeed::selfie: return kSelfie;
    case DriverNeed::idCard: return kIdCard;
    case DriverNeed::independentPartner: return {"បើកបរជាដៃគូឯករាជ្យ", "Driving as an independent partner"};
    case DriverNeed::trained: return {"វគ្គបណ្តុះបណ្តាលសុវត្ថិភាព", "Safety training"};
    case DriverNeed::licenceNumber: return kLicenceNumber;
    case DriverNeed::licencePhoto: return kLicencePhoto;
    case DriverNeed::plate: return kPlate;
    case DriverNeed::registration: return kRegistration;
    case DriverNeed::registrationPhoto: return kRegistrationPhoto;
    case DriverNeed::insurance: return kInsurance;
    case DriverNeed::insurancePhoto: return kInsurancePhoto;
    case DriverNeed::logoOnVehicle: return {"ស្លាកសញ្ញា Vora លើយាន", "The Vora logo on the vehicle"};
    case DriverNeed::inspection: return kInspection;
    case DriverNeed::domesticCert: return kDomesticCert;
    // The last need is Vora's own approval, which the driver cannot fill in.
    case DriverNeed::review: return {"ការអនុម័តរបស់ Vora", "Vora's approval"};
  }
  // Reached only when `need` holds a value outside the listed cases; the function then still
  // returns a usable Text rather than falling off its end.
  return kVehicleKind;
}

// Sending.
inline constexpr Text kSend{"ផ្ញើឲ្យពិនិត្យ", "Send for review"};
inline constexpr Text kSending{"កំពុងផ្ញើ…", "Sending…"};
inline constexpr Text kSignInFirst{"សូមចូលគណនី ដើម្បីផ្ញើព័ត៌មានរបស់អ្នកឲ្យពិនិត្យ។",
                                   "Sign in to send your profile for review."};
inline constexpr Text kSignIn{"ចូលគណនី", "Sign in"};

// Turns an error code into the message shown after a failed send. Codes are compared exactly and
// case-sensitively, so "photo_too_large" gives the size message while "Photo_too_large", an empty
// code or any unknown code falls through to the generic retry message.
inline Text errorText(std::string_view code) {
  if (code == "photo_too_large") return {"រូបធំពេក។ សូមជ្រើសរូបតូចជាងនេះ។", "A photo is too large. Choose a smaller one."};
  if (code == "photo_invalid")
    return {"មិនអាចអានរូបបានទេ។ សូមជ្រើសរូប JPEG PNG ឬ WebP។",
            "A photo could not be read. Choose a JPEG, PNG, or WebP picture."};
  if (code == "driver_incomplete") return {"សូមបំពេញអ្វីៗក្នុងបញ្ជីជាមុនសិន។", "Fill in everything on the list first."};
  // Two different codes, "sign_in" and "unauthorized", both lead to the same sign-in prompt used
  // before sending.
  if (code == "sign_in" || code == "unauthorized") return kSignInFirst;
  // Fallback for every other code, including an empty one.
  return {"Vora មិនអាចទទួលព័ត៌មានរបស់អ្នកបានទេ។ សូមព្យាយាមម្ដងទៀត។",
          "Vora could not take your profile. Try again."};
}

// Where the review stands.
inline constexpr Text kNotSent{"មិនទាន់ផ្ញើឲ្យពិនិត្យនៅឡើយ។", "Not sent for review yet."};
// This text and the next three are the possible results of reviewText below.
inline constexpr Text kPending{"បានផ្ញើ។ Vora កំពុងពិនិត្យព័ត៌មានរបស់អ្នក។",
                               "Sent. Vora is reviewing your profile."};
inline constexpr Text kApproved{"បានអនុម័ត។ អ្នកអាចចាប់ផ្ដើមទទួលការជិះបាន។",
                                "Approved. You can go on duty."};
inline constexpr Text kRejected{"មិនត្រូវបានអនុម័តទេ។", "Not approved."};
inline constexpr Text kSuspended{"ត្រូវបានផ្អាកពីការជិះថ្មី។", "Suspended from new trips."};
// Label for a staff ID card.
inline constexpr Text kStaffId{"បណ្ណបុគ្គលិក", "Staff ID"};

// Where the review of the own profile stands.
inline Text reviewText(const std::optional<DriverProfile>& own) {
  // No profile at all counts the same as a profile that was never sent.
  if (!own) return kNotSent;
  // The checks run in a fixed order. A rejection wins over everything else; suspension is checked
  // next, before the review string, so a profile with review "approved" and suspended set shows
  // kSuspended rather than kApproved.
  if (own->review == "rejected") return kRejected;
  if (own->suspended) return kSuspended;
  if (own->review == "pending") return kPending;
  if (own->review == "approved") return kApproved;
  // Any review value other than "rejected", "pending" or "approved", on a profile that is not
  // suspended, reads as not sent.
  return kNotSent;
}

// The duty card.
inline constexpr Text kOnDuty{"ទទួលការជិះ", "On duty"};
// Explains what switching on duty does for the driver's customers.
inline constexpr Text kOnDutyLine{
    "ពេលបើក អតិថិជនឃើញអ្នកជាអ្នកបើក ហើយការតថ្លៃរបស់ពួកគេមកដល់អ្នក។",
    "While on, customers see you as their driver and their bargains reach you."};
// Shown instead of the duty switch's effect while the profile is not yet approved.
inline constexpr Text kNotYet{"អាចបើកបានពេល Vora អនុម័តព័ត៌មានរបស់អ្នក។",
                              "You can go on duty once Vora approves your profile."};
// This text and the next two name the chat rooms the driver reaches from the duty card, split into
// ride and rent customers.
inline constexpr Text kCustomerRooms{"បន្ទប់ជជែករបស់អតិថិជន", "Your customers' rooms"};
inline constexpr Text kRideRoom{"អតិថិជនជិះ", "Ride customers"};
inline constexpr Text kRentRoom{"អតិថិជនជួល", "Rent customers"};
inline constexpr Text kEditProfile{"កែព័ត៌មានអ្នកបើក", "Edit driver profile"};

}  // namespace vora::drive_text
