// What the listing forms send and show: one-tap shop defaults, price fields, sale kind names,
// the sentence of each error code, and the booking a sale makes.
#include <gtest/gtest.h>

#include <string>

#include "app/listings/listing_rules.h"

namespace vora {
namespace {

// oneTapKind falls back to "shop" when the field is blank after trimming, and tabs count as blank.
// oneTapName prefers the trimmed name field, then the trimmed seller, and last a fixed Khmer
// default.
TEST(ListingRulesTest, OneTapShopFallsBackToTheSellerThenToShop) {
  const struct Case {
    const char* name;
    const char* kindField;
    const char* nameField;
    const char* seller;
    const char* kind;
    const char* shopName;
  } cases[] = {
      {"everything blank", "", "", "", "shop", "ហាង"},
      {"only spaces", "  ", " \t", "   ", "shop", "ហាង"},
      {"seller only, trimmed", "", "", "  Sokha Dara ", "shop", "Sokha Dara"},
      {"name wins over the seller", "", "Dara Books", "Sokha", "shop", "Dara Books"},
      {"kind as typed", "pharmacy", "", "Sokha", "pharmacy", "Sokha"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(oneTapKind(c.kindField), c.kind);
    EXPECT_EQ(oneTapName(c.nameField, c.seller), c.shopName);
  }
}

// priceField trims the field and parses the whole of it as a decimal, accepting a plus sign and an
// exponent. Anything else returns 0: a decimal comma, a currency sign or trailing words. "inf" and
// "nan" also return 0 rather than a non-finite value.
TEST(ListingRulesTest, PriceFieldReadsATrimmedDecimalOrZero) {
  const struct Case {
    const char* field;
    double usd;
  } cases[] = {
      {"4.50", 4.5}, {" 1000 ", 1000}, {"+2", 2}, {"1e3", 1000}, {"0.005", 0.005},
      {"abc", 0},    {"", 0},          {"4,50", 0}, {"$5", 0},   {"inf", 0}, {"nan", 0}, {"5 usd", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(priceField(c.field), c.usd);
  }
}

// kindLabel names only the four canonical sale kinds, and it is case-sensitive. Any other kind,
// "Car" included, comes back unchanged in both languages.
TEST(ListingRulesTest, SaleKindsAreNamedInBothLanguagesOthersAsTheyAre) {
  const struct Case {
    const char* kind;
    const char* en;
    const char* km;
  } cases[] = {
      {"motorcycle", "Motorcycle", "ម៉ូតូ"},
      {"car", "Car", "ឡាន"},
      {"tuktuk", "Tuk-tuk", "ទូកទូក"},
      {"remorque", "Remorque", "រ៉ឺម៉ក"},
      {"boat", "boat", "boat"},
      {"Car", "Car", "Car"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(kindLabel("en", c.kind), c.en);
    EXPECT_EQ(kindLabel("km", c.kind), c.km);
  }
  EXPECT_EQ(std::string(kSaleKinds[0]), "motorcycle");
}

TEST(ListingRulesTest, EachFormTurnsItsCodesIntoSentences) {
  const struct Case {
    const char* form;
    // A plain function pointer lets one table cover saleError, businessError, itemError and
    // vehicleError.
    Text (*sentence)(std::string_view);
    const char* code;
    const char* en;
    const char* km;
  } cases[] = {
      {"sale", saleError, "sale_kind", "Choose a motorcycle, car, tuk-tuk, or remorque.", "ជ្រើសម៉ូតូ ឡាន ទូកទូក ឬរ៉ឺម៉ក។"},
      {"sale", saleError, "owner_required", "Confirm that you own the vehicle.", "បញ្ជាក់ថាអ្នកជាម្ចាស់យាន។"},
      {"sale", saleError, "seller_kyc", "Enter the seller name, phone, and ID number.", "បញ្ចូលឈ្មោះ ទូរស័ព្ទ និងលេខអត្តសញ្ញាណអ្នកលក់។"},
      {"sale", saleError, "item_khmer", "Product information must include Khmer.", "ព័ត៌មានទំនិញត្រូវមានអក្សរខ្មែរ។"},
      {"sale", saleError, "sale_invalid", "Name the vehicle and enter a price.", "បញ្ចូលឈ្មោះយាន និងតម្លៃ។"},
      {"sale", saleError, "failed", "Name the vehicle and enter a price.", "បញ្ចូលឈ្មោះយាន និងតម្លៃ។"},
      {"business", businessError, "seller_kyc", "Enter the seller name, phone, and ID number.", "បញ្ចូលឈ្មោះ ទូរស័ព្ទ និងលេខអត្តសញ្ញាណអ្នកលក់។"},
      {"business", businessError, "business_invalid", "Enter a kind and a name.", "បញ្ចូលប្រភេទ និងឈ្មោះ។"},
      {"item", itemError, "item_khmer", "Product information must include Khmer.", "ព័ត៌មានទំនិញត្រូវមានអក្សរខ្មែរ។"},
      {"item", itemError, "item_invalid", "Add a photo, a short description, and a price.", "បន្ថែមរូប ការពិពណ៌នាខ្លី និងតម្លៃ។"},
      {"vehicle", vehicleError, "owner_required", "Confirm that you own the vehicle.", "បញ្ជាក់ថាអ្នកជាម្ចាស់យាន។"},
      {"vehicle", vehicleError, "vehicle_invalid", "Enter a vehicle kind.", "បញ្ចូលប្រភេទយាន។"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.form) + " " + c.code);
    const Text t = c.sentence(c.code);
    // The Text fields are C strings, so STREQ compares their contents rather than their pointers.
    EXPECT_STREQ(t.en, c.en);
    EXPECT_STREQ(t.km, c.km);
  }
}

// saleBooking makes a goods booking whose title is the sale title, whose amount is the sale price,
// and whose detail and vehicleId are both the sale kind. The whole-struct comparison shows that
// the sale id and note are not carried over, and that card takes a fixed value.
TEST(ListingRulesTest, BuyingASaleBooksItsGoodsAtItsPrice) {
  VehicleSale sale;
  sale.id = "sale_1";
  sale.kind = "car";
  sale.title = "Toyota Prius";
  sale.note = "ឡាន Prius";
  sale.usd = 1000;
  Booking expected;
  expected.kind = BookKind::goods;
  expected.title = "Toyota Prius";
  expected.amountUsd = 1000;
  expected.detail = "car";
  expected.vehicleId = "car";
  expected.card = "zwhv-sq-2";
  EXPECT_EQ(saleBooking(sale), expected);
}

}  // namespace
}  // namespace vora
