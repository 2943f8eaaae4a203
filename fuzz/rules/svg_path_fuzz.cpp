// Path data: any bytes end in a path or the step-limit error, within the step budget.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/art/svg_path.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vora;
  try {
    const VectorPath path = svgPath(std::string_view(reinterpret_cast<const char*>(data), size));
    // One element per step, at most four cubics for an arc.
    if (path.elements().size() > static_cast<size_t>(kPathStepLimit) * 4) std::abort();
  } catch (const PathError& e) {
    if (std::string_view(e.what()).rfind("logo path did not finish at ", 0) != 0) std::abort();
  }
  return 0;
}
