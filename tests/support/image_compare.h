// Comparing pictures a test painted or grabbed.
#pragma once

#include <QImage>

#include <algorithm>
#include <cstdlib>

namespace vora::testing {

// The largest difference of a colour channel between two pictures of one size, within the
// columns left of `rightEdge` when given; 256 when their sizes differ. Painting a kept picture
// of something onto what is under it may round an antialiased pixel a unit or two away from
// painting that thing in place.
inline int largestChannelDifference(const QImage& a, const QImage& b, int rightEdge = -1) {
  if (a.size() != b.size()) return 256;
  const QImage x = a.convertToFormat(QImage::Format_ARGB32), y = b.convertToFormat(QImage::Format_ARGB32);
  const int width = rightEdge < 0 ? x.width() : std::min(rightEdge, x.width());
  int most = 0;
  for (int row = 0; row < x.height(); ++row) {
    for (int col = 0; col < width; ++col) {
      const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
      most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                       std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
    }
  }
  return most;
}

}  // namespace vora::testing
