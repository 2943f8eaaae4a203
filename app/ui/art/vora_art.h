// An art element that shows one scene in its whole area, clipped to a rounded rectangle.
#pragma once

#include <QPixmap>
#include <QWidget>

#include "app/ui/art/anime_painter.h"

namespace vora {

class VoraArt : public QWidget {
  Q_OBJECT

 public:
  explicit VoraArt(VoraScene scene, double radius = 0, QWidget* parent = nullptr);

  VoraScene scene() const { return painter_.scene(); }
  double radius() const { return radius_; }
  // Paints the new scene when it differs from the one shown.
  void setScene(VoraScene scene);
  // Clips anew; the scene itself is not painted again.
  void setRadius(double radius);

  // How many times the scene painter has run for this element.
  int scenePaints() const { return scenePaints_; }

  QSize sizeHint() const override { return {160, 160}; }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  AnimePainter painter_;
  double radius_;
  QPixmap scenePixels_;  // the painted scene at the current size; empty when it must be painted
  int scenePaints_ = 0;
};

}  // namespace vora
