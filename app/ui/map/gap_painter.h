// The two-person map: water, the land inset with the great lake, a grid, the three legs between
// the two pins (straight, walk bowed one way, drive the other), the pins with their names, and a
// scale bar.
#pragma once

#include <QString>
#include <QWidget>

#include "app/core/records.h"

class QPainter;

namespace vora {

class GapPainter {
 public:
  GapPainter() = default;
  GapPainter(TripFix first, TripFix second, QString firstLabel, QString secondLabel);

  void paint(QPainter& painter, QSize size) const;
  // Whether a canvas painted by `old` must be painted again for this one.
  bool shouldRepaint(const GapPainter& old) const;

 private:
  TripFix first_;
  TripFix second_;
  QString firstLabel_;
  QString secondLabel_;
};

// The map as a widget with rounded corners; paints again only when its painter's inputs change.
class GapView : public QWidget {
  Q_OBJECT

 public:
  explicit GapView(QWidget* parent = nullptr);

  // Takes `painter` and asks for a paint when it differs from the one shown.
  void setPainter(GapPainter painter);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  GapPainter painter_;
};

}  // namespace vora
