// KHQR (EMVCo merchant-presented QR) payloads and the plain cash and generic payloads.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/market/market_config.h"

namespace vora {

// The payee side of a bank rail: a Bakong account id ("name@bank") and the bank's display name.
// Either may be empty; an empty bank name leaves its sub-object out.
struct KhqrMerchant {
  std::string accountId;
  std::string bankName;
};

struct Khqr {
  // Validity window of a dynamic code.
  static constexpr int64_t kValidMs = 15 * 60 * 1000;

  // The payload for a dynamic amount in US dollars, created now.
  static std::string generate(const KhqrMerchant& merchant, std::string_view billNumber,
                              std::string_view city, std::string_view purpose,
                              std::string_view storeLabel, double amountUsd);
  // The same with a given creation time in milliseconds since the Unix epoch.
  static std::string generate(const KhqrMerchant& merchant, std::string_view billNumber,
                              std::string_view city, std::string_view purpose,
                              std::string_view storeLabel, double amountUsd, int64_t createdMs);

  // One data object: two-digit id, two-digit length, value cut to 99 characters.
  static std::string tlv(std::string_view id, std::string_view value);
  // CRC-16/CCITT-FALSE over the bytes of `text`, four upper-case hex digits.
  static std::string crc16(std::string_view text);
};

// What the QR factory needs of a payment rail (its kind and, for bank rails, the payee).
struct QrRail {
  RailKind kind = RailKind::khqr;
  KhqrMerchant merchant;
};

struct PayPayload {
  std::string text;
};

// code(): "invalid_amount", "stripe_unconfigured" or "failed".
class QrException : public std::runtime_error {
 public:
  explicit QrException(const std::string& code) : std::runtime_error(code) {}
  std::string code() const { return what(); }
};

struct QrFactory {
  // The payload to show for an order on the given rail. Throws QrException.
  // `createdMs` fixes the creation time of a KHQR payload (now when absent).
  static PayPayload build(std::string_view city, std::string_view note, std::string_view orderId,
                          const QrRail& rail, std::string_view storeLabel, double amountUsd,
                          std::optional<int64_t> createdMs = std::nullopt);
};

}  // namespace vora
