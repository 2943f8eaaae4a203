// A map from text keys that keeps insertion order, for the blob's keyed objects: a blob written by
// any client reads back and writes out with its keys in the same order.
#pragma once

#include <string>

#include <nlohmann/ordered_map.hpp>

namespace vora {

template <class V>
using OrderedMap = nlohmann::ordered_map<std::string, V>;

}  // namespace vora
