// A vertically scrolling column, centred, at most a given width.
#pragma once

#include <QScrollArea>

class QVBoxLayout;

namespace vora {

class ColumnScroll : public QScrollArea {
  Q_OBJECT

 public:
  ColumnScroll(int maxWidth, QMargins padding, QWidget* parent = nullptr);
  // The column's items, top to bottom; a final stretch keeps them at the top.
  QVBoxLayout* column() const { return column_; }
  // Appends `item` above the final stretch.
  void add(QWidget* item, int spaceBefore = 0);

 private:
  QVBoxLayout* column_;
};

}  // namespace vora
