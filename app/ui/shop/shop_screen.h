// The page of one of the user's businesses: what it is, who sells, how buyers pay, its reply
// mark, the complaint, add-item and chat entries, and its items, each with an order box.
#pragma once

#include <QPointer>

#include <map>
#include <string>

#include "app/core/records.h"
#include "app/ui/page.h"

class QDialog;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace vora {

class ReplyMarkView;

class ShopScreen : public Page {
  Q_OBJECT

 public:
  ShopScreen(AppContext& ctx, std::string businessId, QWidget* parent = nullptr);
  ~ShopScreen() override;

  const std::string& businessId() const { return businessId_; }

 protected:
  void refresh() override;

 private:
  void refreshItems();
  QWidget* itemCard(const ShopItem& item);
  void takeDown(const std::string& itemId);
  // Asks for the complaint; files it only on "Complaint" while this screen is on the stack.
  void complain();

  std::string businessId_;
  QToolButton* chatAction_;
  QWidget* content_;
  QLabel* kindLine_;
  QLabel* sellerLine_;
  ReplyMarkView* mark_;
  QVBoxLayout* itemList_;
  QLabel* noItems_;
  // The card of each item shown, with the item it shows; kept across rebuilds so the order
  // boxes keep their quantities.
  struct Shown {
    ShopItem item;
    QWidget* card;
  };
  std::map<std::string, Shown> shown_;
  QPointer<QDialog> complaint_;
};

// Adds the shop screen to the routes.
void addShopScreens(RouteTable& routes);

}  // namespace vora
