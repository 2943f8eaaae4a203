// The cart's bill beside the restaurant's dishes: food, delivery with its fare proof and the
// bargain over the delivery fare, the service fee, the total in dollars and riel, and Order.
#pragma once

#include <QWidget>

#include <functional>
#include <string>

class QLabel;
class QVBoxLayout;

namespace vora {

class FareNegotiate;
class Screen;
namespace kit {
class AmountLine;
class Button;
}

class CheckoutSummary : public QWidget {
  Q_OBJECT

 public:
  CheckoutSummary(Screen& owner, std::function<void()> onOrder, QWidget* parent = nullptr);

  // Follows the cart; the owner calls it when the cart, the fares or the language changed.
  void refresh();

 protected:
  bool event(QEvent* event) override;

 private:
  Screen& owner_;
  kit::AmountLine* food_;
  kit::AmountLine* delivery_;
  QLabel* proof_;
  QVBoxLayout* fareHolder_;
  FareNegotiate* fare_ = nullptr;
  kit::AmountLine* fee_;
  kit::AmountLine* total_;
  kit::Button* order_;
};

}  // namespace vora
