// Pasted item lists: any bytes must read as a whole sheet or one error code, never partly.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/directory/directory.h"
#include "app/listings/cambodia_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vora;
  const BulkSheet sheet = readBulk(std::string_view(reinterpret_cast<const char*>(data), size));
  if (sheet.error) {
    if (!sheet.rows.empty()) std::abort();
    if (*sheet.error != "item_invalid" && *sheet.error != "item_khmer") std::abort();
    return 0;
  }
  if (sheet.rows.empty()) std::abort();
  for (const BulkRow& row : sheet.rows) {
    if (row.name.empty() || !CambodiaRules::containsKhmer(row.name)) std::abort();
    if (!std::isfinite(row.usd) || !(row.usd > 0)) std::abort();
  }
  return 0;
}
