// Order ids: "VORA", the UTC month, day, hour, minute and second as two digits each, then a
// 32-bit random number as eight upper-case hex digits (22 characters in all).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace vora {

inline constexpr size_t kOrderIdLength = 22;

std::string orderIdAt(std::chrono::system_clock::time_point at, uint32_t random);

// An id for now, with the random part from libsodium's secure source.
std::string newOrderId();

}  // namespace vora
