// A payload as a QR symbol: the square grid of dark and light modules, without quiet zone.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vora {

class QrMatrix {
 public:
  QrMatrix() = default;
  QrMatrix(int size, std::vector<uint8_t> dark) : size_(size), dark_(std::move(dark)) {}

  // Modules per side.
  int size() const { return size_; }
  // True for a dark module; (0, 0) is the top-left corner.
  bool dark(int x, int y) const { return dark_[static_cast<size_t>(y) * size_ + x] != 0; }

 private:
  int size_ = 0;
  std::vector<uint8_t> dark_;
};

// Encodes the payload bytes at error correction level M in the smallest version that holds them.
// Nothing when the payload is empty or too long for any QR version.
std::optional<QrMatrix> encodeQr(std::string_view payload);

}  // namespace vora
