// The order box under a shop item: the quantity bar and the button that books that many of the
// item and opens the pay screen.
#pragma once

#include <QWidget>

#include <cstdint>

#include "app/core/records.h"

class QPushButton;

namespace vora {

class QtyBar;
class Screen;

class BuyBox : public QWidget {
  Q_OBJECT

 public:
  BuyBox(Screen& owner, const ShopItem& item, QWidget* parent = nullptr);

  int64_t quantity() const { return quantity_; }

 protected:
  bool event(QEvent* event) override;

 private:
  void showTotal();
  void order();

  Screen& owner_;
  ShopItem item_;  // without the photo
  int64_t quantity_ = 1;
  QtyBar* bar_;
  QPushButton* order_;
};

}  // namespace vora
