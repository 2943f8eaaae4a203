// The built-in market: cities, payment rails, regular vehicle offers, money formats and the
// sale fee. Everything here is constant for the whole run.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vora {

// True when the locale's language code ("km", "km_KH", "km-KH") is Khmer.
bool isKhmerLocale(std::string_view locale);

struct City {
  std::string_view id;
  std::string_view nameKm;
  std::string_view nameEn;
  double latitude = 0;
  double longitude = 0;

  std::string_view nameFor(std::string_view locale) const {
    return isKhmerLocale(locale) ? nameKm : nameEn;
  }
};

enum class RailKind { stripe, khqr, generic, cash };

struct PaymentRail {
  std::string_view id;
  std::string_view labelKm;
  std::string_view labelEn;
  RailKind kind = RailKind::khqr;
  // Bakong account id ("name@bank") of the merchant; KHQR rails only, empty otherwise.
  std::string merchantAccountId;
  // KHQR rails only, empty otherwise.
  std::string bankName;

  std::string_view labelFor(std::string_view locale) const {
    return isKhmerLocale(locale) ? labelKm : labelEn;
  }
};

struct VehicleOffer {
  std::string_view id;
  std::string_view nameKm;
  std::string_view nameEn;
  double sizeFactor = 1;
  std::optional<double> salePriceUsd;

  std::string_view nameFor(std::string_view locale) const {
    return isKhmerLocale(locale) ? nameKm : nameEn;
  }
  // The sale price, or the size factor times 400 dollars when the offer has none.
  double shownSalePriceUsd() const;
};

struct MarketConfig {
  std::string_view countryCode;
  std::string_view defaultLocale;
  std::span<const City> cities;
  std::span<const PaymentRail> rails;
  std::span<const VehicleOffer> regularVehicles;
};

// The merchant account id of a KHQR rail is a setting: the environment variable
// VORA_MERCHANT_<RAIL ID IN CAPITALS> (for example VORA_MERCHANT_ABA), read once at first use.
// A value that is not of the form name@bank (at most 32 characters) keeps the development value.
const MarketConfig& marketConfig();

std::span<const City> cities();
std::span<const PaymentRail> rails();
std::span<const VehicleOffer> regularVehicles();

// The first city with this id, or nullptr.
const City* findCity(std::string_view id);
// The city with this id; an id outside the table gives the first (default) city, so a caller's
// mistake never reads past the table.
const City& city(std::string_view id);
const City& defaultCity();

// The first rail with this id, or nullptr.
const PaymentRail* findRail(std::string_view id);
// The first rail with this id, or the first rail (aba) when none has it.
const PaymentRail& railById(std::string_view id);

// Real dollars to whole cents, halves away from zero. NaN gives 0; values outside the int64
// range are clamped.
int64_t toCents(double usd);
// Rounds a real to a whole number, halves away from zero, with the same guards as toCents.
int64_t roundHalfAway(double x);
double fromCents(int64_t cents);

// "$" and the amount with exactly two decimals ("$3.50", "$0.00").
std::string moneyUsd(double usd);
// "៛" and the whole number of riel at 4100 riel to the dollar, no grouping ("៛5125").
std::string moneyKhr(double usd);

inline constexpr int64_t kRielPerUsd = 4100;

// 5 % of a sale in whole cents (halves away from zero); 0 for a sale of 0 or less.
int64_t saleFeeCents(int64_t saleCents);
double saleFeeUsd(double usd);

}  // namespace vora
