// Texts of the listing screens: opening a business, adding items, listing a vehicle, selling
// one and the vehicles for sale. The error sentences and the sale kinds' names are the rules'
// (app/listings/listing_rules.h).
#pragma once

#include "app/l10n/l10n.h"

namespace vora::listing_text {

// Opening a business.
inline constexpr Text kOpenBusiness{"បើកអាជីវកម្ម", "Open a business"};
// Each Text here holds the Khmer string first and the English one second, the same order
// map_texts.h uses when it builds a Text from a word's .km and .en.
inline constexpr Text kOneTapLine{
    "ចុចម្តងបើកហាង។ ដាក់ឈ្មោះបើចង់ឈ្មោះផ្សេង។ ប្រភេទនៅហាង រហូតដល់អ្នកប្តូរ។",
    "One tap opens a shop. Add a name if you want a different one. Kind stays shop until you change it."};
inline constexpr Text kOpenShopNow{"បើកហាងឥឡូវ", "Open a shop now"};
inline constexpr Text kAnyKindLine{
    "ភោជនីយដ្ឋាន កុំព្យូទ័រ ទំនិញទារក ឱសថស្ថាន ឬប្រភេទស្របច្បាប់ណាក៏បាន។ មិនមែនបញ្ជីបិទ។",
    "Restaurant, computers, baby items, pharmacy, or any lawful kind. Not a closed list."};
inline constexpr Text kBusinessKind{"ប្រភេទអាជីវកម្ម", "Business kind"};
inline constexpr Text kBusinessName{"ឈ្មោះអាជីវកម្ម", "Business name"};
// The seller name, phone and ID labels title the three seller fields on the sell-a-vehicle form,
// whose values save copies into the form's sellerName, sellerPhone and sellerId.
inline constexpr Text kSellerName{"ឈ្មោះអ្នកលក់", "Seller name"};
inline constexpr Text kSellerPhone{"ទូរស័ព្ទអ្នកលក់", "Seller phone"};
inline constexpr Text kSellerId{"លេខអត្តសញ្ញាណអ្នកលក់", "Seller ID number"};
// This label also titles the note field of the list-a-vehicle form, whose value goes into
// form_.note on save.
inline constexpr Text kOrderNote{"កំណត់ចំណាំការកម្មង់", "Order note"};
inline constexpr Text kSaveBusiness{"រក្សាទុកអាជីវកម្ម", "Save business"};

// Adding items.
inline constexpr Text kAddItem{"បន្ថែមទំនិញ", "Add item"};
inline constexpr Text kOne{"មួយ", "One"};
inline constexpr Text kManyAtOnce{"ច្រើនក្នុងពេលតែមួយ", "Many at once"};
inline constexpr Text kAddPhoto{"បន្ថែមរូប", "Add photo"};
// This is the label of the sale description field, which takes kDescriptionHint as its hint.
inline constexpr Text kDescriptionKm{"ការពិពណ៌នាជាភាសាខ្មែរ", "Description in Khmer"};
// This titles the sale price field, whose keyboard hint asks for formatted numbers while the value
// is still read as text.
inline constexpr Text kPriceUsd{"តម្លៃ (USD)", "Price (USD)"};
// The bulk field's hint is the same in both languages.
inline constexpr Text kBulkHint{"ភួយ, 4.50", "ភួយ, 4.50"};
inline constexpr Text kSaveItem{"រក្សាទុកទំនិញ", "Save item"};

// Listing a vehicle.
inline constexpr Text kListVehicle{"ដាក់យាន", "List a vehicle"};
inline constexpr Text kListVehicleLine{
    "ដាក់យានដែលអ្នកជាម្ចាស់។ ប្រភេទស្របច្បាប់ណាក៏បាន មានអ្នកបើក ឬបើកផ្ទាល់។",
    "List a vehicle you own. Any lawful kind, with a driver or self-drive."};
inline constexpr Text kVehicleKind{"ប្រភេទយាន", "Vehicle kind"};
inline constexpr Text kWithDriver{"មានអ្នកបើក", "With a driver"};
// Both vehicle forms use this as the label of their owner check box, which starts at the form's
// owner value.
inline constexpr Text kIOwnIt{"ខ្ញុំជាម្ចាស់យាននេះ។ Vora មិនមែនម្ចាស់។", "I own this vehicle. Vora does not."};
// The list form's Save button and the sell form's Save button both show this one text.
inline constexpr Text kSaveVehicle{"រក្សាទុកយាន", "Save vehicle"};

// Selling a vehicle, and the vehicles for sale.
inline constexpr Text kSellVehicle{"លក់យាន", "Sell a vehicle"};
// This intro line appears twice: on the sell form and in the head card of the vehicles-for-sale
// screen.
inline constexpr Text kSaleLine{
    "ម៉ូតូ ឡាន ទូកទូក និងរ៉ឺម៉ក ដែលម្ចាស់ដាក់ឯង។ Vora មិនកាន់កាប់យានទេ។ តម្លៃដែលដាក់ គឺតម្លៃដែលត្រូវបង់។",
    "Motorcycles, cars, tuk-tuks, and remorques an owner listed. Vora does not own them. The listed "
    "price is what gets charged."};
inline constexpr Text kVehicle{"យាន", "Vehicle"};
// Like kBulkHint, this hint holds the same string in both slots, so it does not change with the
// language.
inline constexpr Text kDescriptionHint{"ម៉ូតូ Honda ADV 350", "ម៉ូតូ Honda ADV 350"};
inline constexpr Text kVehiclesForSale{"យានលក់", "Vehicles for sale"};
// This is the first filter chip, at index 0, and it stands for an empty filter.
inline constexpr Text kAll{"ទាំងអស់", "All"};
// Buy and Remove are set through text() each time a card is built rather than bound, so they
// follow the language because every refresh rebuilds the cards.
inline constexpr Text kBuy{"ទិញ", "Buy"};
inline constexpr Text kRemoveListing{"ដកការលក់", "Remove listing"};
// This shows only when shownSales returns no sale for the current filter.
inline constexpr Text kNothingForSale{"មិនមានយានលក់ក្នុងរង្វង់នេះ។", "Nothing for sale in this radius."};

}  // namespace vora::listing_text
