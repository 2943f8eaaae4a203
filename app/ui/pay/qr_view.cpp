/*
 * Shows a payload as a QR symbol inside a bordered, rounded box. setPayload or setMatrix stores
 * the matrix, drops the cached image and resets the minimum size. paintEvent then works out a
 * whole-pixel module size from the widget's shorter side and copies two cached pictures: the box
 * frame from theme::keptPicture and the symbol image from symbolAt, rebuilt only when the module
 * size changes.
 */
#include "app/ui/pay/qr_view.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "app/ui/theme.h"

namespace vora {

namespace {

constexpr int kCornerRadius = 12;
// Module size that sizeHint asks for; the minimum size uses kMinModulePixels instead.
constexpr int kPreferredModulePixels = 6;

}  // namespace

QrView::QrView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("qr_image"));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

// An empty payload becomes no matrix, so nothing is painted, rather than being encoded.
void QrView::setPayload(std::string_view payload) { setMatrix(payload.empty() ? std::nullopt : encodeQr(payload)); }

void QrView::setMatrix(std::optional<QrMatrix> matrix) {
  matrix_ = std::move(matrix);
  // Clearing the cached image makes the next paint rebuild it, even when the new matrix has the
  // same size as the old one.
  symbol_ = QImage();
  // With a 25-module matrix: (25 + 8) modules × 4 px + 2 × 2 px border = 136 px a side.
  const int least = sideFor(kMinModulePixels);
  setMinimumSize(least, least);
  updateGeometry();
  update();
}

const QImage& QrView::symbolAt(int module) {
  // The cache is keyed only on width, so a new matrix must also clear symbol_, as setMatrix does.
  if (symbol_.isNull() || symbol_.width() != matrix_->size() * module) {
    // Drawn at its size once, a module row at a time: painting it scaled up each time costs more.
    const int n = matrix_->size();
    const int side = n * module;
    symbol_ = QImage(side, side, QImage::Format_RGB32);
    for (int y = 0; y < n; ++y) {
      auto* first = reinterpret_cast<QRgb*>(symbol_.scanLine(y * module));
      for (int x = 0; x < n; ++x)
        std::fill_n(first + x * module, module, matrix_->dark(x, y) ? theme::kCodeInk : theme::kCodePaper);
      // Each module row is filled once, then copied into the remaining module − 1 scan lines.
      for (int k = 1; k < module; ++k)
        std::copy_n(first, side, reinterpret_cast<QRgb*>(symbol_.scanLine(y * module + k)));
    }
  }
  return symbol_;
}

int QrView::sideFor(int modulePixels) const {
  // With no matrix yet, 21 modules, the smallest QR symbol, stand in for the size.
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
  // For a 300×400 widget with 25 modules: room 296, 296 / 33 = 8 px a module, side 268, and the
  // box is centred at (16, 66).
  const int module = std::max(1, room / modules);
  const int side = modules * module + 2 * kBorder;
  const QRect box((width() - side) / 2, (height() - side) / 2, side, side);

  // The box from a picture kept for its size: its antialiased rounded line and fill cost more to
  // draw than to copy.
  const QPixmap frame =
      theme::keptPicture(QStringLiteral("vora_qr_box"), box.size(), devicePixelRatioF(), [side](QPainter& f) {
        f.setRenderHint(QPainter::Antialiasing);
        QPainterPath outline;
        // Inset by half the pen width so the stroked outline stays inside the pixmap.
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
  p.drawImage(QPoint(left, top), symbolAt(module));
}

bool QrView::event(QEvent* event) { return theme::polishAlone(this, event) || QWidget::event(event); }

}  // namespace vora
