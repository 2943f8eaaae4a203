// The line a paid order writes into the service's ledger.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/json_read.h"
#include "app/core/records.h"

namespace vora {

struct LedgerLine {
  std::string id;    // the order id
  std::string kind;  // the booking's kind name, or "cart"
  std::string from;  // the payer's account id, or the guest id
  std::string to;
  int64_t cents = 0;     // the sale
  int64_t feeCents = 0;  // the service fee
  int64_t tipCents = 0;
  std::string memo;  // the booking's detail

  // Exactly the eight keys, in the order above; amounts as JSON integers.
  Json toJson() const;
  bool operator==(const LedgerLine&) const = default;
};

// What was paid, as the checkout totals it.
struct PaidOrder {
  const Booking* booking = nullptr;  // none for a cart
  std::string_view payer;            // account id, or guest id when signed out
  std::string_view payableLabel;     // names the payee when there is no booking
  double saleUsd = 0;
  double feeUsd = 0;
  double tipUsd = 0;  // only a tip the purchase accepts; 0 otherwise
};

// Amounts go to whole cents halves away from zero, each on its own, so the three add up to the
// checkout total. The payee is the booking's title (else the payable label), trimmed, "vora"
// when that leaves nothing.
LedgerLine ledgerLine(std::string_view orderId, const PaidOrder& order);

}  // namespace vora
