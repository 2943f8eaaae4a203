#include "app/pay/order_id.h"

#include <sodium.h>

#include <cstdio>
#include <stdexcept>

namespace vora {

std::string orderIdAt(std::chrono::system_clock::time_point at, uint32_t random) {
  using namespace std::chrono;
  // The time of day is what remains after the UTC day is floored off; the year is not part of the
  // id.
  const auto day = floor<days>(at);
  const year_month_day date{day};
  const hh_mm_ss time{floor<seconds>(at - day)};
  char out[64];  // room for any int the compiler cannot bound; the fields always fill kOrderIdLength
  // The random part is zero-padded upper-case hex: 255 becomes "000000FF", keeping the id at a
  // fixed length.
  std::snprintf(out, sizeof out, "VORA%02u%02u%02d%02d%02d%08X",
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()), static_cast<unsigned>(random));
  return out;
}

std::string newOrderId() {
  // The static is initialised once, on first call; if libsodium fails to start, that result sticks
  // and every call throws.
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw std::runtime_error("libsodium could not start its random source");
  return orderIdAt(std::chrono::system_clock::now(), randombytes_random());
}

}  // namespace vora
