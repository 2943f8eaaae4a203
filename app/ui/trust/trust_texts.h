// Texts of the partner card, the fast-trip bonus and the charter.
#pragma once

#include "app/l10n/l10n.h"

namespace vora::trust_text {

// Each Text pairs the Khmer string with the English one, in that order. This one titles the photo
// on the partner card.
inline constexpr Text kDriverPhoto{"រូបអ្នកបើក", "Driver photo"};
// The plate.
inline constexpr Text kPlate{"ផ្លាក %1", "Plate %1"};
// The staff id.
inline constexpr Text kStaffId{"បណ្ណបុគ្គលិក %1", "Staff ID %1"};
// A fixed label on the partner card, under the staff id.
inline constexpr Text kUpfrontFare{"តម្លៃបង្ហាញមុន", "Upfront fare"};
// The partner's name, then the minutes.
inline constexpr Text kPartnerAway{"%1 នៅចម្ងាយ %2 នាទី", "%1 is %2 minutes away"};
// The line under the share buttons, listing what a shared trip carries.
inline constexpr Text kShareIncludes{"រួមមានអ្នកបើក ផ្លាក ក្រុង ម៉ោង និងទីតាំងបើឧបករណ៍ផ្ដល់។",
                                     "Includes the driver, plate, city, time, and location when the device "
                                     "provides it."};
// The labels of the two share buttons.
inline constexpr Text kShareFamily{"ចែកការជិះនេះទៅគ្រួសារ", "Share this trip with family"};
inline constexpr Text kShareAuthorities{"ចែកការជិះនេះទៅអាជ្ញាធរ", "Share this trip with authorities"};
inline constexpr Text kReport{"រាយការណ៍", "Report"};
// The report button labels; the category sent with a report is a fixed English word, not this
// text.
inline constexpr Text kIntoxication{"បើកបរក្រោមឥទ្ធិពល", "Driving under the influence"};
inline constexpr Text kViolence{"អំពើហិង្សា", "Violence"};
inline constexpr Text kHarassment{"ការបៀតបៀនផ្លូវភេទ", "Sexual harassment"};
// The toast shown once the safety report has been filed.
inline constexpr Text kReported{"Vora បានកត់ត្រា ហើយផ្អាកដៃគូនេះពីការជិះថ្មី។ ពួកគេអាចប្តឹងបាន។",
                                "Vora recorded this and suspended this partner from new trips. They can appeal."};
// The bonus in dollars.
inline constexpr Text kFastBonus{
    "Vora បង់ឱ្យអ្នកបើកបន្ថែម %1 ព្រោះទៅដល់លឿនជាងមធ្យមនៃតារាងថ្លៃ ដោយមិនលើសល្បឿនកំណត់។ ប្រាក់នេះចេញពី Vora "
    "ហើយថ្លៃដែលអ្នកបង់មិនប្តូរ។",
    "Vora pays the driver an extra %1 for getting there faster than the card's average time, inside the posted "
    "speed limit. Vora pays this, and the fare you pay does not change."};
// The charter page's title.
inline constexpr Text kKhmerSuperapp{"កម្មវិធីទំនើបខ្មែរ", "Khmer superapp"};
// The banner's name and its accessible name; in English it differs from the page title only by
// "The".
inline constexpr Text kTheKhmerSuperapp{"កម្មវិធីទំនើបខ្មែរ", "The Khmer superapp"};
// Used for the charter heading, the mark on each clearance card and the banner's mark.
inline constexpr Text kCleared{"បានអនុញ្ញាត", "Cleared"};
// The lead line under the charter heading.
inline constexpr Text kCharterLine{"Vora គឺកម្មវិធីទំនើបខ្មែរ។ ខាងក្រោមនេះជាការអនុញ្ញាតដែលវាដំណើរការ។",
                                   "Vora is the Khmer superapp. These are the clearances it runs with."};

}  // namespace vora::trust_text
