#include "app/pay/qr_matrix.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/pay/khqr.h"
#include "tests/support/qr_scan.h"

namespace vora {
namespace {

// Paints the matrix as an 8-bit grey image (dark modules black) with a four-module quiet zone
// and reads it back with zbar. Nothing when zbar finds no QR code.
std::optional<std::string> scan(const QrMatrix& m, int scale = 4) {
  const int quiet = 4;
  const int side = (m.size() + 2 * quiet) * scale;
  std::vector<unsigned char> pixels(static_cast<size_t>(side) * side, 255);
  for (int y = 0; y < m.size(); ++y) {
    for (int x = 0; x < m.size(); ++x) {
      if (!m.dark(x, y)) continue;
      for (int dy = 0; dy < scale; ++dy) {
        for (int dx = 0; dx < scale; ++dx) {
          pixels[static_cast<size_t>((y + quiet) * scale + dy) * side + (x + quiet) * scale + dx] = 0;
        }
      }
    }
  }
  return testing::scanQr(std::move(pixels), side, side);
}

// The two error correction bits of the format information next to the top-left finder
// (00 is level M), and whether the copy along the other two finders agrees.
int eccBits(const QrMatrix& m, bool* copiesAgree) {
  int first = 0;
  for (int x : {0, 1, 2, 3, 4, 5, 7, 8}) first = (first << 1) | m.dark(x, 8);
  for (int y : {7, 5, 4, 3, 2, 1, 0}) first = (first << 1) | m.dark(8, y);
  int second = 0;
  for (int i = 0; i < 7; ++i) second = (second << 1) | m.dark(8, m.size() - 1 - i);
  for (int i = 0; i < 8; ++i) second = (second << 1) | m.dark(m.size() - 8 + i, 8);
  *copiesAgree = first == second;
  return ((first ^ 0x5412) >> 13) & 3;
}

std::string khmerNoteGeneric() {
  return QrFactory::build("Kep", "តុលេខ ៤ near the door", "VORA0101120000A1B2C3D4",
                          {RailKind::generic, {}}, "", 7.25)
      .text;
}

// Every value at its cap: the merchant account fills object 29 to exactly 99 characters, the
// additional data hits 25 characters three times, the city 15.
std::string khqrAtCaps() {
  const KhqrMerchant merchant{std::string(70, 'a') + "@abaakhpp" + "0", "ACLEDA Bank"};
  return Khqr::generate(merchant, std::string(40, 'B'), "Banteay Meanchey", std::string(60, 'p'),
                        std::string(60, 'L'), 98765.43, 1700000000000);
}

TEST(QrMatrix, DecodesBackToTheExactPayload) {
  const std::vector<std::string> payloads = {
      Khqr::generate({"SHOPKH01", "Example Bank"}, "VORA0101120000A1B2C3D4", "Phnom Penh",
                     "Table 4", "Morning Nom Banh Chok", 3.5, 1700000000000),
      khqrAtCaps(),
      QrFactory::build("Kep", "", "VORA0101120000A1B2C3D4", {RailKind::cash, {}}, "", 12).text,
      khmerNoteGeneric(),
      std::string("A\0B|1", 5),
  };
  // The capped payload really is at the caps.
  ASSERT_NE(payloads[1].find("2999"), std::string::npos);
  for (const auto& payload : payloads) {
    const auto matrix = encodeQr(payload);
    ASSERT_TRUE(matrix) << payload;
    EXPECT_EQ(matrix->size() % 4, 1) << "sides are 21, 25, ... modules";
    EXPECT_EQ(scan(*matrix), payload);
  }
}

TEST(QrMatrix, UsesLevelM) {
  for (const std::string& payload : {khqrAtCaps(), std::string("CASH|KH|X|USD1.00")}) {
    const auto matrix = encodeQr(payload);
    ASSERT_TRUE(matrix);
    bool agree = false;
    EXPECT_EQ(eccBits(*matrix, &agree), 0);
    EXPECT_TRUE(agree);
  }
}

TEST(QrMatrix, RefusesWhatNoSymbolHolds) {
  EXPECT_FALSE(encodeQr(""));
  // Level M holds at most 2331 bytes of arbitrary text.
  EXPECT_FALSE(encodeQr(std::string(2400, 'x') + "|"));
  EXPECT_FALSE(encodeQr(std::string(9000, '7')));
  const auto largest = encodeQr(std::string(2300, 'x') + "|");
  ASSERT_TRUE(largest);
  EXPECT_EQ(largest->size(), 177);
}

}  // namespace
}  // namespace vora
