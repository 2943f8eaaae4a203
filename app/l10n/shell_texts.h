// Texts of the app shell: the window, the front gate, the home header, the service row and the
// super rail, and the shared screen pieces.
#pragma once

#include "app/l10n/l10n.h"

namespace vora::shell_text {

// The product word, the same in both languages.
inline constexpr Text kVora{"Vora", "Vora"};
inline constexpr Text kLoading{"កំពុងផ្ទុក…", "Loading…"};
inline constexpr Text kBack{"ថយក្រោយ", "Back"};

// Header.
inline constexpr Text kEmergency{"សង្គ្រោះបន្ទាន់", "Emergency"};
inline constexpr Text kChat{"ជជែក", "Chat"};
inline constexpr Text kAccount{"គណនី", "Account"};
// The language button names the language it switches to.
inline constexpr Text kOtherLanguage{"EN", "ខ្មែរ"};
inline constexpr Text kChangeLanguage{"ប្ដូរទៅភាសាអង់គ្លេស", "Switch to Khmer"};

// Service row.
inline constexpr Text kPhone{"ទូរស័ព្ទ", "Phone"};
inline constexpr Text kFood{"អាហារ", "Food"};
inline constexpr Text kMotorcycle{"ម៉ូតូ", "Motorcycle"};
inline constexpr Text kRides{"ជិះ", "Rides"};
inline constexpr Text kRent{"ជួលយាន", "Rent"};
inline constexpr Text kForSale{"លក់យាន", "For sale"};
inline constexpr Text kSendAnything{"ផ្ញើអ្វីក៏បាន", "Send anything"};
inline constexpr Text kMobileNet{"ទូរស័ព្ទ និងបណ្តាញ", "Mobile & net"};
inline constexpr Text kBusAir{"ឡានក្រុង និងយន្តហោះ", "Bus & air"};
inline constexpr Text kAnywhere{"គ្រប់ទីកន្លែង", "Anywhere"};
inline constexpr Text kKhmerApp{"កម្មវិធីខ្មែរ", "Khmer app"};
inline constexpr Text kMap{"ផែនទី", "Map"};

// Super rail doors.
inline constexpr Text kDoorCare{"សង្គ្រោះ", "Care"};
inline constexpr Text kDoorLink{"បណ្តាញ", "Link"};
inline constexpr Text kDoorTravel{"ធ្វើដំណើរ", "Travel"};
inline constexpr Text kDoorTrade{"ទិញ", "Trade"};
inline constexpr Text kDoorCharter{"ខ្មែរ", "Charter"};
inline constexpr Text kDoorMap{"ផែនទី", "Map"};

}  // namespace vora::shell_text
