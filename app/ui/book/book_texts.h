// Texts of the booking screens: rides, sending, renting and buying vehicles, and the drop-off
// picker.
#pragma once

#include "app/l10n/l10n.h"

namespace vora::book_text {

// Titles.
inline constexpr Text kMotorcycle{"ម៉ូតូ", "Motorcycle"};
// Each Text holds the Khmer wording first and the English second. This is the title of a ride
// booking that names no vehicle; one naming the motorcycle gets kMotorcycle instead.
inline constexpr Text kRides{"ជិះ", "Rides"};
inline constexpr Text kRent{"ជួលយាន", "Rent"};
// Title for both the send and goods kinds, and the value returned after the switch in titleOf.
inline constexpr Text kSendAnything{"ផ្ញើអ្វីក៏បាន", "Send anything"};

// Introductions.
inline constexpr Text kMotorcycleIntro{
    "អ្នករួមដំណើរអង្គុយពីក្រោយអ្នកបើក លើម៉ូតូគ្មានរ៉ឺម៉ក។ នេះមិនមែនទូកទូក ឬរម៉កទេ។ "
    "អាចជិះបានមនុស្សពេញវ័យពីរនាក់ និងកុមារម្នាក់។ អ្នកបើក អ្នករួមដំណើរ និងកុមារអាយុបីឆ្នាំឡើង "
    "ពាក់មួកសុវត្ថិភាព។ ការជិះនេះមាននៅភ្នំពេញ និងគ្រប់ខេត្ត។ Vora មានមូលដ្ឋាននៅសៀមរាប "
    "ជាកន្លែងដែល Grab មិនមានម៉ូតូ។",
    "A passenger sits behind the driver on a motorcycle with no trailer. This is not a tuk-tuk or a "
    "remorque. Two adults and a child can ride, and the driver, the passenger, and a child of three or "
    "older wear helmets. The ride is available in Phnom Penh and across Cambodia. Vora is based in "
    "Siem Reap, where Grab does not offer a motorcycle."};
// Intro under a ride booking that is not the motorcycle one. kMotorcycleIntro, kRentIntro and
// kSendIntro are chosen by introOf in the same way as the titles.
inline constexpr Text kRidesIntro{
    "ការជិះផ្គូផ្គងជាមួយអ្នកបើកកម្ពុជាឯករាជ្យ។ Vora មិនកាន់កាប់យានទេ។ "
    "តម្លៃបង្ហាញមុន ហើយមិនបញ្ចុះក្រោយពេលអ្នកជិះយល់ព្រម។",
    "Rides match independent Cambodian partners. Vora does not own the vehicles. The fare is shown up "
    "front and is not discounted after you accept it."};
inline constexpr Text kRentIntro{"ជួល ឬទិញយានដែលម្ចាស់ដាក់ឯង។ Vora មិនដំណើរការកងយានទេ។",
                                 "Rent or buy a vehicle the owner listed. Vora does not operate a fleet."};
inline constexpr Text kSendIntro{"ផ្ញើកញ្ចប់ ឯកសារ ម្ហូប ឬអ្វីដែលស្របច្បាប់។ អ្នកណាក៏អាចដឹកបាន។",
                                 "Send a parcel, documents, food, or anything legal. Anyone can deliver."};
// Label of the text button added only when a ride booking names a vehicle. Clicking it replaces
// the screen with a ride booking for no vehicle.
inline constexpr Text kOtherRides{"ទូកទូក ឡាន និងការជិះផ្សេងទៀត", "Tuk-tuk, car, and the other rides"};

// Trip list.
inline constexpr Text kRoadTraffic{"ចម្ងាយតាមផ្លូវ និងចរាចរណ៍ថ្ងៃនេះ។", "Distance follows the road in today's traffic."};
// Note line of an offer whose note is noTrailer, while kAnythingLawful serves anythingLawful. Any
// other note leaves that line empty.
inline constexpr Text kNoTrailer{"គ្មានរ៉ឺម៉ក។ អ្នករួមដំណើរអង្គុយពីក្រោយអ្នកបើក។",
                                 "No trailer. The passenger sits behind the driver."};
inline constexpr Text kAnythingLawful{"គ្មានប្រភេទហាមឃាត់លើកលែងតែច្បាប់។", "No category bans except the law."};

// Offer tile.
inline constexpr Text kWithDriver{"មានអ្នកបើក", "With a driver"};
// Mode text when the driver is off. The mode text fills the mode line and the switch's label; for
// an offer whose driver setting is fixed, it also gets a line of its own.
inline constexpr Text kSelfDrive{"បើកផ្ទាល់", "Self-drive"};
inline constexpr Text kAppPrice{"តម្លៃកម្មវិធី", "App price"};
// Chosen over kAppPrice when the board's price is agreed, and shown after the mode and a middle
// dot.
inline constexpr Text kAgreedPrice{"តម្លៃព្រមព្រៀង", "Agreed price"};
// The first characters of a fare proof.
inline constexpr Text kProof{"ភស្តុតាង %1", "Proof %1"};
// Label of each tile's order button. kProof above has its %1 filled with the first 12 characters
// of the quote's proof, shown only when the price's proofChecks is set.
inline constexpr Text kOrder{"បញ្ជាទិញ", "Order"};

// Trade board.
inline constexpr Text kTradeIntro{"ឡាន ម៉ូតូ កង់ ទូកទូក — ជួល ឬទិញ មានអ្នកបើក ឬអត់។",
                                  "Car, motorcycle, bicycle, or tuktuk — rent or buy, with a driver or without."};
inline constexpr Text kForRent{"ជួល", "For rent"};
inline constexpr Text kForSale{"លក់", "For sale"};
inline constexpr Text kHowLong{"រយៈពេល", "How long"};
inline constexpr Text kRegularVehicles{"យានធម្មតា", "Regular vehicles"};
inline constexpr Text kMyVehicles{"យានរបស់ខ្ញុំ", "My vehicles"};
inline constexpr Text kPartnerNote{"ឧទាហរណ៍យានរបស់ដៃគូ។ Vora មិនកាន់កាប់ និងមិនដំណើរការយានទេ។",
                                   "Examples of partner-owned vehicles. Vora does not own or operate them."};

// Drop-off picker.
inline constexpr Text kDropOff{"ទម្លាក់", "Drop off"};

}  // namespace vora::book_text
