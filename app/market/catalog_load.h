// Loading the kitchens for the food screens.
#pragma once

#include <chrono>
#include <span>

#include <QCoroTask>

#include "app/market/catalog.h"

namespace vora {

class Catalog {
 public:
  static constexpr std::chrono::milliseconds kLoadDelay{420};
  // The kitchens in catalog order, after a 420 ms wait on the event loop.
  static QCoro::Task<std::span<const Kitchen>> load();
};

}  // namespace vora
