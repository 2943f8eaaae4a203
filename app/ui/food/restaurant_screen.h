// One kitchen: its name with a chat button, the area line, the dishes with Add or minus, count
// and plus, and the order: on a wide window the cart's bill beside the dishes, on a narrow one a
// dark bar with the item count and total that opens the pay screen. The order shows only while
// the cart holds dishes of this kitchen.
#pragma once

#include <deque>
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
namespace kit {
class Button;
class GrowingColumn;
class ActionCard;
}

class RestaurantScreen : public Page {
  Q_OBJECT

 public:
  RestaurantScreen(AppContext& ctx, const Kitchen& kitchen, QWidget* parent = nullptr);

  const Kitchen& kitchen() const { return kitchen_; }
  kit::GrowingColumn* dishList() const { return dishList_; }

 protected:
  void refresh() override;

 private:
  struct DishRow {
    const Dish* dish;
    kit::ActionCard* card;  // name, description and price; Add, or the stepper once in the cart
    kit::Button* add;
    QWidget* stepper;  // minus, count, plus; null until first needed
    QLabel* count;
  };
  QWidget* buildDish(const Dish& dish, QWidget* parent);
  void refreshDish(DishRow& row);
  void buildStepper(DishRow& row);
  void buildOrder();
  void refreshOrder();

  const Kitchen& kitchen_;
  QLabel* line_;
  ReplyMarkView* mark_;
  TwoColumns* columns_;
  kit::GrowingColumn* dishList_;
  std::deque<DishRow> dishes_;  // rows keep their place as more are made
  CheckoutSummary* summary_ = nullptr;  // with orderBar_ and orderText_, made by buildOrder
  QPushButton* orderBar_ = nullptr;
  QLabel* orderText_ = nullptr;
};

// The restaurant screens and the kitchens' chats, behind route::Kitchen and route::KitchenChat.
void addFoodScreens(RouteTable& routes);

}  // namespace vora
