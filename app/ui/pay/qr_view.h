// A payment code on screen: the QR symbol of a payload, black square modules on white with a
// four-module quiet zone, in a white box with a 2 px black border and rounded corners. Modules
// are whole pixels, at least four each, so a phone held to the screen reads it.
#pragma once

#include <QImage>
#include <QWidget>

#include <optional>
#include <string_view>

#include "app/pay/qr_matrix.h"

namespace vora {

class QrView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kQuietModules = 4;
  static constexpr int kMinModulePixels = 4;
  static constexpr int kBorder = 2;

  explicit QrView(QWidget* parent = nullptr);

  // Shows the payload's symbol; an empty or too long payload shows nothing.
  void setPayload(std::string_view payload);
  // Shows a symbol encoded already; nothing shows nothing.
  void setMatrix(std::optional<QrMatrix> matrix);
  const std::optional<QrMatrix>& matrix() const { return matrix_; }

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return width; }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // The box's side for the modules at `modulePixels` each.
  int sideFor(int modulePixels) const;

  // The symbol at `module` pixels a module, kept for the next paint.
  const QImage& symbolAt(int module);

  std::optional<QrMatrix> matrix_;
  QImage symbol_;
};

}  // namespace vora
