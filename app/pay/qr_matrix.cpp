#include "app/pay/qr_matrix.h"

#include <memory>
#include <string>

#include <qrencode.h>

namespace vora {

std::optional<QrMatrix> encodeQr(std::string_view payload) {
  // No QR version holds more than 7089 characters (all digits), so longer texts are not tried.
  if (payload.empty() || payload.size() > 7089) return std::nullopt;
  std::unique_ptr<QRcode, decltype(&QRcode_free)> code(nullptr, &QRcode_free);
  if (payload.find('\0') == std::string_view::npos) {
    // Lets the encoder switch to numeric and alphanumeric segments where they are shorter.
    const std::string text(payload);
    code.reset(QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1));
  } else {
    code.reset(QRcode_encodeData(static_cast<int>(payload.size()),
                                 reinterpret_cast<const unsigned char*>(payload.data()), 0,
                                 QR_ECLEVEL_M));
  }
  if (!code || code->width <= 0) return std::nullopt;
  const size_t cells = static_cast<size_t>(code->width) * code->width;
  std::vector<uint8_t> dark(cells);
  for (size_t i = 0; i < cells; ++i) dark[i] = code->data[i] & 1;
  return QrMatrix(code->width, std::move(dark));
}

}  // namespace vora
