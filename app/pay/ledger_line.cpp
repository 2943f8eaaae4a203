/*
 * Builds the ledger record a paid order leaves and its JSON form. ledgerLine takes kind, payee and
 * memo from the booking when there is one, and otherwise names the line "cart" with the payable
 * label as payee; the three amounts are converted to cents independently.
 */
#include "app/pay/ledger_line.h"

#include "app/core/text.h"
#include "app/market/market_config.h"

namespace vora {

Json LedgerLine::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["kind"] = kind;
  j["from"] = from;
  j["to"] = to;
  j["cents"] = cents;
  j["feeCents"] = feeCents;
  j["tipCents"] = tipCents;
  j["memo"] = memo;
  return j;
}

LedgerLine ledgerLine(std::string_view orderId, const PaidOrder& order) {
  LedgerLine line;
  line.id = orderId;
  line.kind = order.booking ? bookKindName(order.booking->kind) : "cart";
  line.from = order.payer;
  line.to = text::trim(order.booking ? std::string_view(order.booking->title) : order.payableLabel);
  // A payee that trims to nothing is written as "vora".
  if (line.to.empty()) line.to = "vora";
  line.cents = toCents(order.saleUsd);
  line.feeCents = toCents(order.feeUsd);
  line.tipCents = toCents(order.tipUsd);
  line.memo = order.booking ? order.booking->detail : std::string();
  return line;
}

}  // namespace vora
