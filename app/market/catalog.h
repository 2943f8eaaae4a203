// The built-in food catalog: kitchens and their dishes.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "app/market/market_config.h"

namespace vora {

struct Dish {
  std::string_view id;  // unique across all kitchens
  std::string_view nameKm;
  std::string_view nameEn;
  std::string_view descriptionKm;
  std::string_view descriptionEn;
  double priceUsd = 0;

  std::string_view nameFor(std::string_view locale) const {
    return isKhmerLocale(locale) ? nameKm : nameEn;
  }
  std::string_view descriptionFor(std::string_view locale) const {
    return isKhmerLocale(locale) ? descriptionKm : descriptionEn;
  }
};

struct Kitchen {
  std::string_view id;
  std::string_view cityId;
  std::string_view nameKm;
  std::string_view nameEn;
  std::string_view areaKm;
  std::string_view areaEn;
  double latitude = 0;
  double longitude = 0;
  int64_t minutes = 0;  // preparation time shown on the tile
  double rating = 0;
  std::span<const Dish> dishes;
  int64_t openHour = 8;
  int64_t closeHour = 21;
  int64_t replySeconds = 0;  // typical reply time when no samples exist

  std::string_view nameFor(std::string_view locale) const {
    return isKhmerLocale(locale) ? nameKm : nameEn;
  }
  std::string_view areaFor(std::string_view locale) const {
    return isKhmerLocale(locale) ? areaKm : areaEn;
  }
  bool serves(std::string_view dishId) const;
};

// The five kitchens in catalog order.
std::span<const Kitchen> kitchens();
const Kitchen* findKitchen(std::string_view id);
const Dish* findDish(std::string_view id);
// The kitchen whose menu has this dish, or nullptr.
const Kitchen* kitchenOfDish(std::string_view dishId);

}  // namespace vora
