/*
 * Holds the built-in food catalog as constant tables: one dish array per kitchen and a five-entry
 * kitchen table whose dishes spans point into those arrays. Every lookup scans the tables in order
 * and returns a pointer into static storage, which stays valid for the whole program, or nullptr
 * when nothing matches. findDish and kitchenOfDish search across all kitchens and return the first
 * match in table order. The ids are compared as exact bytes.
 */
#include "app/market/catalog.h"

namespace vora {

namespace {

// Dish fields in order: id, Khmer name, English name, Khmer description, English description,
// price in dollars.
constexpr Dish kNomBanhChok[] = {
    {"nbc_khmer", "នំបញ្ចុកសម្លរខ្មែរ", "Nom banh chok, Khmer curry", "ប្រហិតស្រស់ ត្រកួន ត្រសក់", "Fresh noodles, water spinach, cucumber", 2.5},
    {"nbc_coco", "នំបញ្ចុកសម្លរកោះ", "Nom banh chok, coconut curry", "សម្លរក្រអូប ស៊ុតព្រៃ", "Coconut gravy, quail egg", 3.0},
    {"orange", "ទឹកក្រូចខ្មែរ", "Khmer orange juice", "ក្រូចខ្វិតច្របាច់ដៃ", "Hand-squeezed", 1.0},
};
// pork_rice's two dishes. The kitchen table below sets this kitchen's reply time to 900 seconds,
// against 180 for most.
constexpr Dish kPorkRice[] = {
    {"bai_sach", "បាយសាច់ជ្រូក", "Pork rice plate", "សាច់អាំង ស៊ុតดาว ទឹកត្រីផ្អែម", "Grilled pork, fried egg, sweet fish sauce", 2.25},
    {"pork_soup", "ស៊ុបសាច់ជ្រូក", "Clear pork soup", "ឆ្អឹងជំនីរ ល្ពៅ", "Ribs and gourd", 2.0},
};
// kampot_grill holds the two most expensive dishes in the catalog, at 5.5 and 7.0 dollars.
constexpr Dish kKampotGrill[] = {
    {"beef_pepper", "សាច់គោអាំងម្រេចកំពត", "Kampot-pepper beef", "ម្រេចចាស់ ២៥ក្រាម", "Aged Kampot pepper, 25g", 5.5},
    {"crab", "ក្តាមឆាម្រេចកំពត", "Kampot-pepper crab", "ក្តាមស្រស់ឆ្នេរខេត្តកំពត", "Coastal crab, Kampot pepper", 7.0},
};
// sr_nbc has the same names as nbc_khmer, but its different id keeps the lookups pointing at this
// kitchen.
constexpr Dish kAngkorKhmer[] = {
    {"amok", "អាម៉ុកត្រី", "Fish amok", "ស្លឹកគ្រៃ ស្លឹកក្រូចសណ្ដាយ ចំហុយក្នុងស្លឹកចេក", "Lemongrass, kaffir, steamed in banana leaf", 4.25},
    {"sr_nbc", "នំបញ្ចុកសម្លរខ្មែរ", "Nom banh chok, Khmer curry", "រូបមន្តសៀមរាប ប្រហិតស្រស់", "Siem Reap-style noodles", 2.75},
    {"kari", "មាន់ខ្វៃអង្គរ", "Angkor roasted chicken", "ក្រអូបខ្ទិះ ម្ទេសដី", "Coconut, ground chilli", 4.0},
};
// old_market_cafe's dishes, priced 1.5 and 1.75.
constexpr Dish kOldMarketCafe[] = {
    {"ice_coffee", "កាហ្វេទឹកកកទឹកដោះគោ", "Iced milk coffee", "គ្រាប់រតនគិរី", "Ratanakiri beans", 1.5},
    {"num_paen", "នំប៉័ងទួរគី", "Khmer baguette", "សាច់ក្រក ទឹកស៊ីអ៊ីវផ្អែម", "Pâté, sweet soy", 1.75},
};

// Kitchen fields in order: id, city id, Khmer and English names, Khmer and English areas,
// latitude, longitude, preparation minutes, rating, dish array, opening hour, closing hour, and
// typical reply seconds.
constexpr Kitchen kKitchens[] = {
    {"nom_banh_chok", "phnom_penh", "នំបញ្ចុកព្រឹក", "Morning Nom Banh Chok", "ទួលទំពូង", "Toul Tom Poung", 11.5454, 104.9108, 22, 4.8, kNomBanhChok, 8, 21, 180},
    {"pork_rice", "phnom_penh", "បាយសាច់ជ្រូកចំការមន", "Chamkarmon pork rice", "ចំការមន", "Chamkarmon", 11.5458, 104.923, 18, 4.7, kPorkRice, 8, 21, 900},
    {"kampot_grill", "phnom_penh", "កាពិក្រសាំងអាំង", "Kampot pepper grill", "បឹងកេងកង ១", "BKK1", 11.5557, 104.9235, 28, 4.9, kKampotGrill, 8, 21, 180},
    {"angkor_khmer", "siem_reap", "ម្ហូបខ្មែរអង្គរ", "Angkor Khmer kitchen", "ផ្សារចាស់", "Old Market", 13.354, 103.855, 20, 4.8, kAngkorKhmer, 8, 21, 180},
    {"old_market_cafe", "siem_reap", "កាហ្វេផ្សារចាស់", "Old Market coffee", "ផ្សាររាត្រី", "Night market", 13.3535, 103.8542, 15, 4.6, kOldMarketCafe, 8, 21, 720},
};

}  // namespace

// Scans only this kitchen's dishes, comparing ids byte for byte.
bool Kitchen::serves(std::string_view dishId) const {
  for (const Dish& d : dishes)
    if (d.id == dishId) return true;
  return false;
}

// A span over the static table: five kitchens, in the order shown above.
std::span<const Kitchen> kitchens() { return kKitchens; }

const Kitchen* findKitchen(std::string_view id) {
  for (const Kitchen& k : kKitchens)
    if (k.id == id) return &k;
  return nullptr;
}

// The first dish in table order with this id; nullptr for an unknown id.
const Dish* findDish(std::string_view id) {
  for (const Kitchen& k : kKitchens)
    for (const Dish& d : k.dishes)
      if (d.id == id) return &d;
  return nullptr;
}

// Uses Kitchen::serves on each kitchen in order, so the first kitchen listing the dish wins.
const Kitchen* kitchenOfDish(std::string_view dishId) {
  for (const Kitchen& k : kKitchens)
    if (k.serves(dishId)) return &k;
  return nullptr;
}

}  // namespace vora
