/*
 * Holds the Cambodian market data: 25 cities, 6 regular vehicles, and payment rails built once,
 * with merchant accounts taken from the environment. It also provides the money rules: rounding to
 * cents half away from zero, dollar and riel text, and the 5 % sale fee. Lookups return pointers
 * or references into static storage. city() and railById() fall back to the first entry, so they
 * always return something.
 */
#include "app/market/market_config.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace vora {

namespace {

// City fields: id, Khmer name, English name, latitude, longitude. The first entry is the default
// city.
constexpr std::array<City, 25> kCities{{
    {"phnom_penh", "ភ្នំពេញ", "Phnom Penh", 11.5564, 104.9282},
    {"siem_reap", "សៀមរាប", "Siem Reap", 13.3633, 103.8564},
    {"banteay_meanchey", "បន្ទាយមានជ័យ", "Banteay Meanchey", 13.753, 102.9896},
    {"battambang", "បាត់ដំបង", "Battambang", 13.0957, 103.2022},
    {"kampong_cham", "កំពង់ចាម", "Kampong Cham", 11.9934, 105.4635},
    {"kampong_chhnang", "កំពង់ឆ្នាំង", "Kampong Chhnang", 12.25, 104.6667},
    {"kampong_speu", "កំពង់ស្ពឺ", "Kampong Speu", 11.4536, 104.5208},
    {"kampong_thom", "កំពង់ធំ", "Kampong Thom", 12.7111, 104.8887},
    {"kampot", "កំពត", "Kampot", 10.6104, 104.1815},
    {"kandal", "កណ្ដាល", "Kandal", 11.4833, 104.95},
    {"kep", "កែប", "Kep", 10.4829, 104.3167},
    {"koh_kong", "កោះកុង", "Koh Kong", 11.6153, 102.9839},
    {"kratie", "ក្រចេះ", "Kratie", 12.4889, 106.0189},
    {"mondulkiri", "មណ្ឌលគិរី", "Mondulkiri", 12.4558, 107.1881},
    {"oddar_meanchey", "ឧត្តរមានជ័យ", "Oddar Meanchey", 14.1818, 103.517},
    {"pailin", "ប៉ៃលិន", "Pailin", 12.8492, 102.6093},
    {"preah_sihanouk", "ព្រះសីហនុ", "Preah Sihanouk", 10.6278, 103.5224},
    {"preah_vihear", "ព្រះវិហារ", "Preah Vihear", 13.8073, 104.974},
    {"prey_veng", "ព្រៃវែង", "Prey Veng", 11.4868, 105.3253},
    {"pursat", "ពោធិ៍សាត់", "Pursat", 12.5388, 103.9192},
    {"ratanakiri", "រតនគិរី", "Ratanakiri", 13.7394, 106.9873},
    {"stung_treng", "ស្ទឹងត្រែង", "Stung Treng", 13.5259, 105.9683},
    {"svay_rieng", "ស្វាយរៀង", "Svay Rieng", 11.0878, 105.7993},
    {"takeo", "តាកែវ", "Takeo", 10.9908, 104.785},
    {"tboung_khmum", "ត្បូងឃ្មុំ", "Tboung Khmum", 11.9833, 105.65},
}};

// VehicleOffer fields: id, Khmer name, English name, size factor, and an optional sale price. An
// entry without a price shows sizeFactor × 400, so remorque shows 720.
constexpr std::array<VehicleOffer, 6> kVehicles{{
    {"motorcycle", "ម៉ូតូ", "Motorcycle", 1.2, 900.0},
    {"tuktuk", "ទូកទូក", "Tuktuk", 1.8, 2500.0},
    {"bicycle", "កង់", "Bicycle", 0.8, 80.0},
    {"remorque", "រម៉ក", "Remorque", 1.8, std::nullopt},
    {"car", "ឡាន", "Car", 2.5, 12000.0},
    {"van6", "ឡាន ៦ នាក់", "6-person car", 3.0, std::nullopt},
}};

// Bakong account ids: an account name, "@", and the bank's participant code.
bool isBakongAccountId(std::string_view text) {
  // Only the first '@' is skipped below, so a second '@' fails the character check.
  if (text.empty() || text.size() > 32) return false;
  auto at = text.find('@');
  if (at == std::string_view::npos || at == 0 || at + 1 == text.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i == at) continue;
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The account name before '@' may also use '_', '.' and '-'; the part after it must be letters
    // and digits.
    bool ok = std::isalnum(c) || (i < at && (c == '_' || c == '.' || c == '-'));
    if (!ok) return false;
  }
  return true;
}

// For example, rail "aba" reads VORA_MERCHANT_ABA. An unset or malformed value falls back to the
// development account.
std::string merchantSetting(std::string_view railId, std::string_view developmentValue) {
  std::string name = "VORA_MERCHANT_";
  for (char c : railId) name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const char* value = std::getenv(name.c_str());
  if (value && isBakongAccountId(value)) return value;
  return std::string(developmentValue);
}

std::vector<PaymentRail> makeRails() {
  // KHQR rails use the same label in both languages and carry a merchant account and a bank name.
  auto khqr = [](std::string_view id, std::string_view label, std::string_view bank,
                 std::string_view devAccount) {
    return PaymentRail{id, label, label, RailKind::khqr, merchantSetting(id, devAccount),
                       std::string(bank)};
  };
  // Cash and card rails carry no account and no bank.
  auto other = [](std::string_view id, std::string_view km, std::string_view en, RailKind kind) {
    return PaymentRail{id, km, en, kind, {}, {}};
  };
  // The order matters: railById falls back to the first rail, "aba".
  return {
      khqr("aba", "ABA Pay", "ABA Bank", "vora_merchant@abaa"),
      khqr("bakong", "Bakong KHQR", "Bakong", "vora_merchant@bkrt"),
      khqr("acleda", "ACLEDA", "ACLEDA Bank", "vora_merchant@aclb"),
      khqr("wingbank", "Wing Bank", "Wing Bank", "vora_merchant@wing"),
      other("cash", "សាច់ប្រាក់", "Cash", RailKind::cash),
      other("visa", "Visa", "Visa", RailKind::stripe),
      other("mastercard", "Mastercard", "Mastercard", RailKind::stripe),
      other("discover", "Discover", "Discover", RailKind::stripe),
      other("unionpay", "UnionPay", "UnionPay", RailKind::stripe),
      other("alipay", "Alipay", "Alipay", RailKind::stripe),
  };
}

const std::vector<PaymentRail>& railTable() {
  // A function-local static is built once, on the first call, so the environment is read only at
  // that point; later changes to it are not seen.
  static const std::vector<PaymentRail> table = makeRails();
  return table;
}

}  // namespace

bool isKhmerLocale(std::string_view locale) {
  // The language is the text before the first '_' or '-'. "km_KH", "KM-kh" and "km" match; "kmr"
  // does not.
  auto end = locale.find_first_of("_-");
  std::string_view language = locale.substr(0, end);
  return language.size() == 2 && std::tolower(static_cast<unsigned char>(language[0])) == 'k' &&
         std::tolower(static_cast<unsigned char>(language[1])) == 'm';
}

double VehicleOffer::shownSalePriceUsd() const { return salePriceUsd.value_or(sizeFactor * 400); }

const MarketConfig& marketConfig() {
  static const MarketConfig config{"KH", "km", kCities, railTable(), kVehicles};
  return config;
}

std::span<const City> cities() { return kCities; }
std::span<const PaymentRail> rails() { return railTable(); }
std::span<const VehicleOffer> regularVehicles() { return kVehicles; }

const City* findCity(std::string_view id) {
  for (const City& c : kCities)
    if (c.id == id) return &c;
  return nullptr;
}

const City& defaultCity() { return kCities.front(); }

const City& city(std::string_view id) {
  const City* found = findCity(id);
  return found ? *found : defaultCity();
}

const PaymentRail* findRail(std::string_view id) {
  for (const PaymentRail& r : railTable())
    if (r.id == id) return &r;
  return nullptr;
}

const PaymentRail& railById(std::string_view id) {
  const PaymentRail* found = findRail(id);
  // An unknown id returns the first rail instead of null.
  return found ? *found : railTable().front();
}

int64_t roundHalfAway(double x) {
  if (std::isnan(x)) return 0;
  // 2^63 as a double; anything at or beyond it does not fit.
  constexpr double kLimit = 9223372036854775808.0;
  // std::round rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
  double r = std::round(x);
  // 2^63 is exactly representable as a double, so any value at or above it, including +infinity,
  // is clamped. -2^63 itself fits, so only values below it clamp to the minimum.
  if (r >= kLimit) return std::numeric_limits<int64_t>::max();
  if (r < -kLimit) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(r);
}

// For example, 1.234 × 100 gives 123.4, which rounds to 123 cents.
int64_t toCents(double usd) { return roundHalfAway(usd * 100); }

double fromCents(int64_t cents) { return static_cast<double>(cents) / 100; }

std::string moneyUsd(double usd) {
  int64_t cents = toCents(usd);
  // Work on the magnitude as unsigned so the smallest int64 has a representable absolute value.
  uint64_t magnitude = cents < 0 ? 0 - static_cast<uint64_t>(cents) : static_cast<uint64_t>(cents);
  uint64_t fraction = magnitude % 100;
  std::string text = "$";
  // The sign follows the dollar sign: -1.5 becomes "$-1.50".
  if (cents < 0) text += '-';
  text += std::to_string(magnitude / 100);
  text += '.';
  // The fraction always has two digits: 5 cents is written "05".
  text += static_cast<char>('0' + fraction / 10);
  text += static_cast<char>('0' + fraction % 10);
  return text;
}

std::string moneyKhr(double usd) {
  // Converts at kRielPerUsd and rounds to whole riel, with no thousands separators.
  return "៛" + std::to_string(roundHalfAway(usd * static_cast<double>(kRielPerUsd)));
}

int64_t saleFeeCents(int64_t saleCents) {
  // For example, 30 cents gives 1 + 1 = 2 (1.5 rounded up), and 29 cents gives 1 (1.45 rounded
  // down). Zero or negative sales carry no fee.
  if (saleCents <= 0) return 0;
  // 5 % rounded half away: (c * 5 + 50) / 100 == (c + 10) / 20 for non-negative c, without the
  // overflow of c * 5.
  return saleCents / 20 + (saleCents % 20 >= 10 ? 1 : 0);
}

double saleFeeUsd(double usd) {
  // Written as !(usd > 0) so that NaN also gives no fee.
  if (!(usd > 0)) return 0;
  return fromCents(saleFeeCents(toCents(usd)));
}

}  // namespace vora
