// The row of service chips under the home header, scrolling sideways.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QVariantAnimation>

#include "app/ui/side_scroll.h"

namespace vora {

class Screen;

// A rounded label chip; a selected chip is filled with the primary colour.
class ServiceChip : public QAbstractButton {
  Q_OBJECT

 public:
  explicit ServiceChip(QWidget* parent = nullptr);

  bool selected() const { return selected_; }
  // Fades the fill to the new colours over 200 ms.
  void setSelected(bool selected);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QColor fillFor(bool selected) const;

  bool selected_ = false;
  QColor fill_;
  QVariantAnimation fade_;
};

class ServiceRow : public SideScroll {
  Q_OBJECT

 public:
  explicit ServiceRow(Screen& owner, QWidget* parent = nullptr);
  const QList<ServiceChip*>& chips() const { return chips_; }

 private:
  QList<ServiceChip*> chips_;
};

}  // namespace vora
