// One kitchen: its name with a chat button, the area line, the dishes with Add or minus, count
// and plus, and the order: on a wide window the cart's bill beside the dishes, on a narrow one a
// dark bar with the item count and total that opens the pay screen. The order shows only while
// the cart holds dishes of this kitchen.
#pragma once

#include <vector>

#include "app/ui/page.h"

class QLabel;
class QPushButton;

namespace vora {

struct Dish;
struct Kitchen;
class CheckoutSummary;
class ReplyMarkView;
class TwoColumns;

class RestaurantScreen : public Page {
  Q_OBJECT

 public:
  RestaurantScreen(AppContext& ctx, const Kitchen& kitchen, QWidget* parent = nullptr);

  const Kitchen& kitchen() const { return kitchen_; }

 protected:
  void refresh() override;

 private:
  struct DishRow {
    const Dish* dish;
    QLabel* name;
    QLabel* description;
    QPushButton* add;
    QWidget* stepper;
    QLabel* count;
  };
  QWidget* buildDish(const Dish& dish);
  void refreshOrder();

  const Kitchen& kitchen_;
  QLabel* line_;
  ReplyMarkView* mark_;
  TwoColumns* columns_;
  std::vector<DishRow> dishes_;
  CheckoutSummary* summary_;
  QPushButton* orderBar_;
  QLabel* orderText_;
};

// The restaurant screens and the kitchens' chats, behind route::Kitchen and route::KitchenChat.
void addFoodScreens(RouteTable& routes);

}  // namespace vora
