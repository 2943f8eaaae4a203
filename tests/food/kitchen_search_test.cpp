#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/market/kitchen_search.h"

namespace vora {
namespace {

TEST(KitchenSearch, LowerText) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"Nom Banh CHOK", "nom banh chok"},
      {"PÂTÉ, Crème", "pâté, crème"},
      {"ŁÓDŹ ŒUVRE Ÿ", "łódź œuvre ÿ"},
      {"ΑΘΗΝΑ МОСКВА Ёж", "αθηνα москва ёж"},
      {"İ", "i\xCC\x87"},
      {"×ß", "×ß"},                                // no case, or no single small letter
      {"នំបញ្ចុកសម្លរខ្មែរ", "នំបញ្ចុកសម្លរខ្មែរ"},  // Khmer has no case
      {"A\xFF" "B", "a\xFF" "b"},                  // a stray byte is kept
  };
  for (const Case& c : cases) EXPECT_EQ(lowerText(c.in), c.out) << c.in;
  EXPECT_EQ(searchText("  Khmer CURRY \n"), "khmer curry");
}

TEST(KitchenSearch, Matches) {
  struct Case {
    std::string typed;
    std::vector<std::string> found;  // kitchen ids in catalog order
  } cases[] = {
      {"", {"nom_banh_chok", "pork_rice", "kampot_grill", "angkor_khmer", "old_market_cafe"}},
      {"curry", {"nom_banh_chok", "angkor_khmer"}},        // a dish name
      {"Khmer CURRY", {"nom_banh_chok", "angkor_khmer"}},  // typed in capitals
      {"kampot", {"kampot_grill"}},                        // kitchen and dish names
      {"ម្រេចកំពត", {"kampot_grill"}},                      // Khmer dish name
      {"កាហ្វេ", {"old_market_cafe"}},                      // Khmer kitchen name
      {"toul tom", {}},                                    // the area is not searched
      {"hand-squeezed", {}},                               // nor are descriptions
      {"pizza", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> found;
    for (const Kitchen& k : kitchens())
      if (kitchenMatches(k, searchText(c.typed))) found.emplace_back(k.id);
    EXPECT_EQ(found, c.found) << c.typed;
  }
  // Names and dishes are joined by single spaces, so a search may span them.
  EXPECT_TRUE(kitchenMatches(*findKitchen("pork_rice"), "pork rice plate ស៊ុបសាច់ជ្រូក"));
  EXPECT_EQ(kitchenSearchText(*findKitchen("old_market_cafe")),
            "កាហ្វេផ្សារចាស់ old market coffee កាហ្វេទឹកកកទឹកដោះគោ iced milk coffee "
            "នំប៉័ងទួរគី khmer baguette");
}

TEST(KitchenSearch, Initial) {
  struct Case {
    std::string name, first;
  } cases[] = {
      {"", "?"},
      {"Morning Nom Banh Chok", "M"},
      {"នំបញ្ចុកព្រឹក", "ន"},  // the first consonant, not the whole cluster
      {"Øresund", "Ø"},
      {"😀 cafe", "😀"},
  };
  for (const Case& c : cases) EXPECT_EQ(initial(c.name), c.first) << c.name;
}

}  // namespace
}  // namespace vora
