/*
 * Holds the fixed wording and defaults behind the listing forms. Error codes from the rules and
 * the state are mapped to a Text in both languages, and any code a mapping does not name gets that
 * form's general sentence. The one-tap helpers fill a blank kind or name, priceField turns typed
 * text into a number the operations can refuse, and saleBooking turns a sale into a goods booking.
 */
#include "app/listings/listing_rules.h"

#include "app/core/text.h"
#include "app/market/market_config.h"
#include "app/market/rate_card.h"

namespace vora {

namespace {

// Shared by saleError and businessError, since both sale and business forms run the same seller
// check.
constexpr Text kSellerKyc{"បញ្ចូលឈ្មោះ ទូរស័ព្ទ និងលេខអត្តសញ្ញាណអ្នកលក់។",
                          "Enter the seller name, phone, and ID number."};
constexpr Text kOwnerRequired{"បញ្ជាក់ថាអ្នកជាម្ចាស់យាន។", "Confirm that you own the vehicle."};
constexpr Text kItemKhmer{"ព័ត៌មានទំនិញត្រូវមានអក្សរខ្មែរ។", "Product information must include Khmer."};

struct KindName {
  std::string_view kind;
  Text name;
};
// The sale kinds with their names in both languages, searched in order by kindLabel.
constexpr std::array<KindName, 4> kSaleKindNames{{
    {"motorcycle", {"ម៉ូតូ", "Motorcycle"}},
    {"car", {"ឡាន", "Car"}},
    {"tuktuk", {"ទូកទូក", "Tuk-tuk"}},
    {"remorque", {"រ៉ឺម៉ក", "Remorque"}},
}};

bool blank(std::string_view field) { return text::trim(field).empty(); }

}  // namespace

std::string oneTapKind(std::string_view kindField) {
  return blank(kindField) ? "shop" : std::string(kindField);
}

// A non-blank name field is returned as typed, untrimmed, while the seller name is trimmed before
// use.
std::string oneTapName(std::string_view nameField, std::string_view sellerName) {
  if (!blank(nameField)) return std::string(nameField);
  std::string seller = text::trim(sellerName);
  return seller.empty() ? "ហាង" : seller;
}

// " 12.5 " gives 12.5; "abc" or an empty field gives 0.
double priceField(std::string_view field) { return text::decimal(text::trim(field)).value_or(0); }

std::string kindLabel(std::string_view locale, std::string_view kind) {
  for (const KindName& k : kSaleKindNames)
    if (k.kind == kind) return isKhmerLocale(locale) ? k.name.km : k.name.en;
  return std::string(kind);
}

Text saleError(std::string_view code) {
  if (code == "sale_kind") {
    return {"ជ្រើសម៉ូតូ ឡាន ទូកទូក ឬរ៉ឺម៉ក។", "Choose a motorcycle, car, tuk-tuk, or remorque."};
  }
  if (code == "owner_required") return kOwnerRequired;
  if (code == "seller_kyc") return kSellerKyc;
  if (code == "item_khmer") return kItemKhmer;
  // The fallback for every other code, including an empty one.
  return {"បញ្ចូលឈ្មោះយាន និងតម្លៃ។", "Name the vehicle and enter a price."};
}

Text businessError(std::string_view code) {
  if (code == "seller_kyc") return kSellerKyc;
  return {"បញ្ចូលប្រភេទ និងឈ្មោះ។", "Enter a kind and a name."};
}

Text itemError(std::string_view code) {
  if (code == "item_khmer") return kItemKhmer;
  return {"បន្ថែមរូប ការពិពណ៌នាខ្លី និងតម្លៃ។", "Add a photo, a short description, and a price."};
}

Text vehicleError(std::string_view code) {
  if (code == "owner_required") return kOwnerRequired;
  return {"បញ្ចូលប្រភេទយាន។", "Enter a vehicle kind."};
}

Booking saleBooking(const VehicleSale& sale) {
  Booking b;  // no trip, no proof
  b.kind = BookKind::goods;
  b.title = sale.title;
  b.amountUsd = sale.usd;
  b.detail = sale.kind;
  // The sale kind also serves as the vehicle id, so bookings of the same kind share it.
  b.vehicleId = sale.kind;
  b.card = std::string(RateCard::kBuiltInId);
  return b;
}

}  // namespace vora
