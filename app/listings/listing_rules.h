// What the listing forms send and show: the defaults of a one-tap shop, how a price field is
// read, the sale kinds and their names, the sentence for each error code, and the booking of a
// sale. Pure and Qt-free.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "app/core/records.h"
#include "app/l10n/wording.h"

namespace vora {

// The kinds a vehicle may be sold as, in the order the forms offer them.
inline constexpr std::array<std::string_view, 4> kSaleKinds{"motorcycle", "car", "tuktuk", "remorque"};
// Words the business form suggests for its kind field.
inline constexpr std::array<std::string_view, 8> kBusinessKindWords{
    "restaurant", "computers", "baby", "pharmacy", "grocery", "clinic", "clothes", "hardware"};
// Words the vehicle form suggests for its kind field.
inline constexpr std::array<std::string_view, 5> kVehicleKindWords{"car", "motorcycle", "bicycle",
                                                                   "tuktuk", "boat"};
// The example the sale form fills in with one tap.
inline constexpr std::string_view kSaleExample = "Honda ADV 350";

// The kind of a shop opened with one tap: the kind field, "shop" while it is blank.
std::string oneTapKind(std::string_view kindField);
// Its name: the name field; while that is blank the trimmed seller name; while both are blank
// "ហាង" (shop).
std::string oneTapName(std::string_view nameField, std::string_view sellerName);

// A price field: the trimmed text as a decimal number, 0 when it is not one (the operation
// then refuses the price).
double priceField(std::string_view field);

// The name of a sale kind in `locale` ("km" or "en"); any other kind as it is.
std::string kindLabel(std::string_view locale, std::string_view kind);

// The sentence for an error code of each form.
Text saleError(std::string_view code);
Text businessError(std::string_view code);
Text itemError(std::string_view code);
Text vehicleError(std::string_view code);

// Buying a sale: a goods booking of its title and price, the sale kind as detail and vehicle,
// on the built-in rate card.
Booking saleBooking(const VehicleSale& sale);

}  // namespace vora
