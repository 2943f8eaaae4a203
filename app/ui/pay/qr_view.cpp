#include "app/ui/pay/qr_view.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "app/ui/theme.h"

namespace vora {

namespace {

constexpr int kCornerRadius = 12;
constexpr int kPreferredModulePixels = 6;

}  // namespace

QrView::QrView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("qr_image"));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void QrView::setPayload(std::string_view payload) {
  matrix_ = payload.empty() ? std::nullopt : encodeQr(payload);
  const int least = sideFor(kMinModulePixels);
  setMinimumSize(least, least);
  updateGeometry();
  update();
}

int QrView::sideFor(int modulePixels) const {
  const int modules = (matrix_ ? matrix_->size() : 21) + 2 * kQuietModules;
  return modules * modulePixels + 2 * kBorder;
}

QSize QrView::sizeHint() const {
  const int side = sideFor(kPreferredModulePixels);
  return {side, side};
}

void QrView::paintEvent(QPaintEvent*) {
  if (!matrix_) return;
  QPainter p(this);
  const int modules = matrix_->size() + 2 * kQuietModules;
  const int room = std::min(width(), height()) - 2 * kBorder;
  const int module = std::max(1, room / modules);
  const int side = modules * module + 2 * kBorder;
  const QRect box((width() - side) / 2, (height() - side) / 2, side, side);

  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath frame;
  frame.addRoundedRect(QRectF(box).adjusted(kBorder / 2.0, kBorder / 2.0, -kBorder / 2.0, -kBorder / 2.0),
                       kCornerRadius, kCornerRadius);
  p.setPen(QPen(theme::color(theme::kCodeInk), kBorder));
  p.setBrush(theme::color(theme::kCodePaper));
  p.drawPath(frame);

  // Square modules on whole pixels.
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(Qt::NoPen);
  p.setBrush(theme::color(theme::kCodeInk));
  const int left = box.left() + kBorder + kQuietModules * module;
  const int top = box.top() + kBorder + kQuietModules * module;
  for (int y = 0; y < matrix_->size(); ++y) {
    for (int x = 0; x < matrix_->size(); ++x) {
      if (matrix_->dark(x, y)) p.drawRect(left + x * module, top + y * module, module, module);
    }
  }
}

}  // namespace vora
