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
  modules_ = QImage();
  if (matrix_) {
    const int n = matrix_->size();
    modules_ = QImage(n, n, QImage::Format_RGB32);
    const QRgb ink = theme::kCodeInk, paper = theme::kCodePaper;
    for (int y = 0; y < n; ++y) {
      auto* row = reinterpret_cast<QRgb*>(modules_.scanLine(y));
      for (int x = 0; x < n; ++x) row[x] = matrix_->dark(x, y) ? ink : paper;
    }
  }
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

  // The box from a picture kept for its size: its antialiased rounded line and fill cost more to
  // draw than to copy.
  const QPixmap frame =
      theme::keptPicture(QStringLiteral("vora_qr_box"), box.size(), devicePixelRatioF(), [side](QPainter& f) {
        f.setRenderHint(QPainter::Antialiasing);
        QPainterPath outline;
        outline.addRoundedRect(QRectF(0, 0, side, side).adjusted(kBorder / 2.0, kBorder / 2.0, -kBorder / 2.0,
                                                                 -kBorder / 2.0),
                               kCornerRadius, kCornerRadius);
        f.setPen(QPen(theme::color(theme::kCodeInk), kBorder));
        f.setBrush(theme::color(theme::kCodePaper));
        f.drawPath(outline);
      });
  p.drawPixmap(box.topLeft(), frame);

  // Square modules on whole pixels: the symbol at a pixel a module, enlarged without smoothing.
  const int left = box.left() + kBorder + kQuietModules * module;
  const int top = box.top() + kBorder + kQuietModules * module;
  const int symbol = matrix_->size() * module;
  p.drawImage(QRect(left, top, symbol, symbol), modules_);
}

bool QrView::event(QEvent* event) { return theme::polishAlone(this, event) || QWidget::event(event); }

}  // namespace vora
