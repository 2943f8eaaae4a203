/*
 * Waits kLoadDelay without blocking, then yields the built-in kitchens.
 */
#include "app/market/catalog_load.h"

#include <QCoroTimer>

namespace vora {

QCoro::Task<std::span<const Kitchen>> Catalog::load() {
  co_await QCoro::sleepFor(kLoadDelay);
  co_return kitchens();
}

}  // namespace vora
