// KHQR and plain payloads from hostile order fields, and their QR symbols.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "app/pay/khqr.h"
#include "app/pay/qr_matrix.h"

namespace {

// Cuts the input into fields at 0xFF bytes.
std::string_view nextField(std::string_view& rest) {
  // With no 0xFF left, `cut` is npos: the field takes the whole remainder and `rest` becomes
  // empty, so every later field is empty.
  const size_t cut = rest.find('\xff');
  const std::string_view field = rest.substr(0, cut);
  rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
  return field;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vora;
  // At least eight bytes for the amount and one for the rail kind.
  if (size < sizeof(double) + 1) return 0;
  double amount;
  // The raw bytes become any double, including NaN, infinities and negatives.
  std::memcpy(&amount, data, sizeof amount);
  // The byte modulo 4 gives a rail kind value from 0 to 3.
  const auto kind = static_cast<RailKind>(data[sizeof amount] % 4);
  std::string_view rest(reinterpret_cast<const char*>(data) + sizeof amount + 1,
                        size - sizeof amount - 1);
  const std::string_view city = nextField(rest);
  const std::string_view note = nextField(rest);
  const std::string_view orderId = nextField(rest);
  const std::string_view label = nextField(rest);
  // Account and bank are copied into owned strings before they go into the rail's details.
  const std::string account(nextField(rest));
  const std::string bank(nextField(rest));
  try {
    // A fixed time stamp makes each payload depend only on the input bytes.
    const PayPayload payload =
        QrFactory::build(city, note, orderId, {kind, {account, bank}}, label, amount, 1700000000000);
    if (kind == RailKind::khqr) {
      const std::string& text = payload.text;
      // A KHQR text must end in the "6304" tag and four CRC characters. For a 20-character text,
      // characters 12 to 15 must read "6304" and 16 to 19 are the CRC.
      if (text.size() < 8 || text.compare(text.size() - 8, 4, "6304") != 0) std::abort();
      // The CRC covers everything before its own four characters, the "6304" tag included.
      if (Khqr::crc16(std::string_view(text).substr(0, text.size() - 4)) !=
          text.substr(text.size() - 4)) {
        std::abort();
      }
    }
    if (const auto matrix = encodeQr(payload.text)) {
      // QR symbols range from 21 modules a side (version 1) to 177 (version 40).
      if (matrix->size() < 21 || matrix->size() > 177) std::abort();
    }
  } catch (const QrException&) {
  }
  return 0;
}
