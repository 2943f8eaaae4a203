// The listing screens: open a business, add items to one, list a vehicle for rides or rent,
// sell a vehicle, and the vehicles for sale. Each form forwards to its form controller
// (app/listings/listing_forms.h) and closes itself once its operation succeeds.
#pragma once

#include <memory>
#include <string>

#include "app/listings/listing_forms.h"
#include "app/listings/photo_pick.h"
#include "app/ui/page.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace vora {

class ChoiceChips;
class PhotoArea;
class Spinner;
class Status;

class OpenBusinessScreen : public Page {
  Q_OBJECT

 public:
  explicit OpenBusinessScreen(AppContext& ctx, QWidget* parent = nullptr);

 protected:
  void refresh() override;

 private:
  // Copies the fields into the form.
  void takeFields();
  // Closes the screen when `operation` succeeds while it is on top.
  void run(QCoro::Task<bool> operation);

  BusinessForm form_;
  QLineEdit* kind_;
  QLineEdit* name_;
  QLineEdit* sellerName_;
  QLineEdit* sellerPhone_;
  QLineEdit* sellerId_;
  QLineEdit* note_;
  QPushButton* openNow_;
  QPushButton* save_;
  Spinner* busy_;
  QLabel* error_;
};

class AddItemScreen : public Page {
  Q_OBJECT

 public:
  AddItemScreen(AppContext& ctx, std::string businessId, QWidget* parent = nullptr);

  const ItemForm& form() const { return form_; }

 protected:
  void refresh() override;

 private:
  void pickPhoto();
  void save();

  ItemForm form_;
  PhotoPick pick_;
  bool picking_ = false;
  ChoiceChips* modes_;
  PhotoArea* photo_;
  QWidget* one_;
  QLineEdit* description_;
  QLineEdit* price_;
  QWidget* many_;
  QPlainTextEdit* bulk_;
  QLabel* error_;
};

class ListVehicleScreen : public Page {
  Q_OBJECT

 public:
  explicit ListVehicleScreen(AppContext& ctx, QWidget* parent = nullptr);

 protected:
  void refresh() override;

 private:
  void save();

  VehicleForm form_;
  QLineEdit* kind_;
  QCheckBox* withDriver_;
  QCheckBox* owner_;
  QLineEdit* note_;
  Spinner* busy_;
  QLabel* error_;
  QPushButton* save_;
};

class SellVehicleScreen : public Page {
  Q_OBJECT

 public:
  explicit SellVehicleScreen(AppContext& ctx, QWidget* parent = nullptr);

 protected:
  void refresh() override;

 private:
  void save();

  SaleForm form_;
  ChoiceChips* kinds_;
  QLineEdit* vehicle_;
  QLineEdit* description_;
  QLineEdit* price_;
  QLineEdit* sellerName_;
  QLineEdit* sellerPhone_;
  QLineEdit* sellerId_;
  QCheckBox* owner_;
  QLabel* error_;
};

class VehicleSaleScreen : public Page {
  Q_OBJECT

 public:
  explicit VehicleSaleScreen(AppContext& ctx, QWidget* parent = nullptr);

  const std::string& kindFilter() const { return filter_; }

 protected:
  void refresh() override;

 private:
  QWidget* saleCard(const VehicleSale& sale);

  std::string filter_;
  QLabel* radius_;
  ChoiceChips* filters_;
  QVBoxLayout* cards_;
  Status* nothing_;
};

// Adds the listing screens to the routes.
void addListingScreens(RouteTable& routes);

}  // namespace vora
