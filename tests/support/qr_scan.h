// Reads a QR code back from an 8-bit grey picture with zbar, as a phone's camera would.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <zbar.h>

namespace vora::testing {

// `grey` holds `width` × `height` pixels, row after row. Nothing when zbar finds no QR code.
inline std::optional<std::string> scanQr(std::vector<unsigned char> grey, int width, int height) {
  using namespace zbar;  // the C interface lives in this namespace when included from C++
  zbar_image_scanner_t* scanner = zbar_image_scanner_create();
  zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
  zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
  zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_BINARY, 1);
  zbar_image_t* image = zbar_image_create();
  zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
  zbar_image_set_size(image, width, height);
  zbar_image_set_data(image, grey.data(), grey.size(), nullptr);
  std::optional<std::string> out;
  if (zbar_scan_image(scanner, image) > 0) {
    const zbar_symbol_t* symbol = zbar_image_first_symbol(image);
    if (symbol && zbar_symbol_get_type(symbol) == ZBAR_QRCODE) {
      out = std::string(zbar_symbol_get_data(symbol), zbar_symbol_get_data_length(symbol));
    }
  }
  zbar_image_destroy(image);
  zbar_image_scanner_destroy(scanner);
  return out;
}

}  // namespace vora::testing
