// The ids of a list of records, for picking a free one with freeId.
#pragma once

#include <string>
#include <vector>

namespace vora {

template <typename Record>
std::vector<std::string> idsOf(const std::vector<Record>& records) {
  std::vector<std::string> ids;
  ids.reserve(records.size());
  for (const Record& r : records) ids.push_back(r.id);
  return ids;
}

}  // namespace vora
