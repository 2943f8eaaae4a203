// Texts of the account screen.
#pragma once

#include "app/l10n/l10n.h"

namespace vora::account_text {

// Each Text carries one line twice, the Khmer wording first and the English second; a change to
// one wording needs the matching change to the other.
inline constexpr Text kAccount{"គណនី", "Account"};
inline constexpr Text kEarn{"រកប្រាក់ជាមួយ Vora", "Earn with Vora"};
inline constexpr Text kEarnLine{
    "បើកអាជីវកម្មស្របច្បាប់ណាក៏បាន បើកបរ ឬដាក់យានឲ្យជួល។ មួយកម្មវិធី — មិនមែនកម្មវិធីអ្នកបើកដាច់ដោយឡែក។",
    "Open any lawful business, drive, or list a vehicle. One app — not a separate driver app."};
// The English wording is two adjacent literals that the compiler joins into one string; the space
// ending the first half keeps "other" and "public-transport" apart.
inline constexpr Text kDriversLine{
    "អ្នកបើកជាដៃគូកម្ពុជាឯករាជ្យ។ Vora មិនកាន់កាប់តាក់ស៊ី រ៉ឺម៉ក ឬយានសាធារណៈផ្សេងទេ។",
    "Drivers are independent Cambodian partners. Vora does not own taxis, tuk-tuks, or other "
    "public-transport vehicles."};
inline constexpr Text kOpenBusiness{"បើកអាជីវកម្ម", "Open a business"};
inline constexpr Text kListVehicle{"ដាក់យាន", "List a vehicle"};
inline constexpr Text kMyBusinesses{"អាជីវកម្មរបស់ខ្ញុំ", "My businesses"};
inline constexpr Text kAddItem{"បន្ថែមទំនិញ", "Add item"};
inline constexpr Text kChat{"ជជែក", "Chat"};
inline constexpr Text kNoBusinesses{"មិនទាន់មានអាជីវកម្ម។", "No businesses yet."};
inline constexpr Text kMyVehicles{"យានរបស់ខ្ញុំ", "My vehicles"};
// kWithDriver, kSelfDrive and kDrivesItself describe how a listed vehicle is driven; kDrivesItself
// is the long form for a vehicle with no driver.
inline constexpr Text kWithDriver{"មានអ្នកបើក", "With a driver"};
inline constexpr Text kSelfDrive{"បើកផ្ទាល់", "Self-drive"};
inline constexpr Text kDrivesItself{"គ្មានអ្នកបើក — រថយន្តបើកដោយខ្លួនឯង។",
                                    "No driver — the vehicle drives itself."};
inline constexpr Text kNoVehicles{"មិនទាន់មានយានដាក់។", "No vehicles listed yet."};
inline constexpr Text kSignOut{"ចាកចេញ", "Sign out"};

}  // namespace vora::account_text
