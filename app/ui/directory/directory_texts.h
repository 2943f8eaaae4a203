// Texts of the travel, care and trade screens.
#pragma once

#include "app/l10n/l10n.h"

namespace vora::directory_text {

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
inline constexpr Text kFromCity{"ពី ", "From "};
inline constexpr Text kQuantity{"ចំនួន", "Quantity"};
inline constexpr Text kHideQuantity{"បិទចំនួន", "Hide quantity"};
inline constexpr Text kBuy{"ទិញ", "Buy"};

}  // namespace vora::directory_text
