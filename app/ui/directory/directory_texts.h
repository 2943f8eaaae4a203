// Texts of the mobile and internet, travel, care and trade screens.
#pragma once

#include "app/l10n/l10n.h"

namespace vora::directory_text {

// Mobile and internet.
inline constexpr Text kMobileAndInternet{"ទូរស័ព្ទ និងបណ្តាញ", "Mobile and internet"};
// Each Text pairs the Khmer string, first, with the English one, second.
inline constexpr Text kLinkHero{
    "Vora ផ្តល់ស៊ីម។ សំឡេងឥតគិតថ្លៃលើ iroh។ បណ្តាញទាំងបួននៅផ្ទាល់។ ទិន្នន័យប្រើបណ្តាញលឿនបំផុត។",
    "Vora provisions the SIM. Voice is free on iroh. All four networks stay live. Data uses the fastest."};
inline constexpr Text kMobileLine{"ខ្សែទូរស័ព្ទ", "Mobile line"};
// Both ends carry a space, so this piece is joined between other pieces rather than shown alone.
inline constexpr Text kNetworksLive{" បណ្តាញផ្ទាល់។ ទិន្នន័យនៅលើ ", " networks live. Data is on "};
// Closes the sentence opened by kNetworksLive, with the full stop of each language.
inline constexpr Text kLineEnd{"។", "."};
inline constexpr Text kData{"ទិន្នន័យ", "Data"};
inline constexpr Text kLive{"ផ្ទាល់", "Live"};
inline constexpr Text kRecheck{"វាស់ម្តងទៀត", "Read the networks again"};
// The trailing space separates the word from whatever value is appended after it.
inline constexpr Text kVoice{"សំឡេង ", "Voice "};
inline constexpr Text kUnmetered{"ទិន្នន័យមិនកំណត់", "unmetered data"};
inline constexpr Text kProvision{"ផ្តល់ខ្សែ", "Provision"};
inline constexpr Text kHotspots{"ហតស្ប៉ត 5G+ សម្រាប់ផ្ទះ", "5G+ hotspots for home"};
inline constexpr Text kFiberAndCable{"ខ្សែកាប ១០ ជីកា គ្រប់ទីប្រជាជន", "10 Gbps fiber and cable, every populated center"};
inline constexpr Text kSearchOperators{"ស្វែងរកប្រតិបត្តិករ", "Search operators"};
// The leading space separates it from a number placed before it.
inline constexpr Text kKinds{" ប្រភេទ", " kinds"};
inline constexpr Text kCable{"ខ្សែកាប", "Cable"};
inline constexpr Text kFiber{"អុបទិក", "Fiber"};
// Starts with a space because a count is placed before it.
inline constexpr Text kCentersReached{" ទីប្រជាជន · 10 Gbps · 5G+", " populated centers · 10 Gbps · 5G+"};
inline constexpr Text kCoverage{"គ្របដណ្តប់", "Coverage"};

// Travel.
inline constexpr Text kBusAndAir{"ឡានក្រុង និងយន្តហោះ", "Bus and air"};
inline constexpr Text kTravelLead{
    "សំបុត្ររបស់ប្រតិបត្តិករ។ Vora មិនបើកឡានក្រុង ឬយន្តហោះទេ។ មួយកៅអី ឬទាំងក្រុម។",
    "Tickets for the operator. Vora does not run the coach or the aircraft. One seat, or a whole group."};
inline constexpr Text kFrom{"ចេញ", "From"};
inline constexpr Text kTo{"ទៅ", "To"};
inline constexpr Text kNoTicket{"មិនទាន់មានសំបុត្រផ្លូវនេះ។", "No ticket on this route yet."};

// Care.
inline constexpr Text kEmergency{"សង្គ្រោះបន្ទាន់", "Emergency"};
inline constexpr Text kCareLead{
    "រថយន្តសង្គ្រោះមករកអ្នក។ នាវិកឯករាជ្យបើក។ Vora មិនកាន់កាប់រថយន្តទេ។ ការហៅទៅនាវិកឥតគិតថ្លៃ តាម iroh។",
    "An ambulance comes to you. An independent crew drives it. Vora does not own the vehicle. The call to the crew is free, on iroh."};
// The trailing space is there because a place name follows directly.
inline constexpr Text kToSite{"ទៅ ", "To "};
inline constexpr Text kAmbulanceCount{"ចំនួនរថយន្ត សម្រាប់ហេតុការណ៍តែមួយ រហូតដល់ 12។",
                                      "Ambulances for one incident, up to 12."};
inline constexpr Text kCrewNote{"អ្វីដែលនាវិកគួរដឹង", "What the crew should know"};
inline constexpr Text kSendAmbulance{"បញ្ជូនរថយន្តសង្គ្រោះ", "Send an ambulance"};
inline constexpr Text kCallCrew{"ហៅនាវិក", "Call the crew"};

// Trade.
inline constexpr Text kAnywhere{"គ្រប់ទីកន្លែង", "Anywhere"};
inline constexpr Text kTradeLead{
    "អ្នកណាក៏បាន គ្រប់ខេត្ត ទិញពីអ្នកណាក៏បាននៅខេត្តផ្សេង។ ចម្ងាយមិនបិទការទិញ។",
    "Anyone, in any province, can buy from anyone in any other. Distance does not close the sale."};
inline constexpr Text kIAmIn{"ខ្ញុំនៅ", "I am in"};
inline constexpr Text kSearchGoods{"ស្វែងរកទំនិញ", "Search goods"};
inline constexpr Text kUnknownPlace{"មិនស្គាល់ទីកន្លែង", "Unknown place"};
// Like kToSite, a city name is appended straight after the space.
inline constexpr Text kFromCity{"ពី ", "From "};
inline constexpr Text kQuantity{"ចំនួន", "Quantity"};
// Paired with kQuantity as the two labels of one toggle.
inline constexpr Text kHideQuantity{"បិទចំនួន", "Hide quantity"};
inline constexpr Text kBuy{"ទិញ", "Buy"};

}  // namespace vora::directory_text
