// The decisions of the listing screens: what each form sends to the state's listing operations,
// which sentence it shows, and when it is done. The screens keep the widgets and forward to
// these; a form holds only its typed values.
//
// The business and vehicle forms wait for their operation (the state is busy meanwhile) and
// report through the state's `supplyError`; the item and sale forms get their answer at once.
// A form is done when its operation ends without an error: the screen then closes.
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QPointer>

#include <optional>
#include <string>
#include <vector>

#include "app/core/records.h"
#include "app/l10n/wording.h"

class QWidget;

namespace vora {

class PhotoPick;
class VoraState;

class BusinessForm {
 public:
  explicit BusinessForm(VoraState& state);

  std::string kind, name, sellerName, sellerPhone, sellerId, note;

  // On the screen's first frame: no error from before, and the device key's name as the seller
  // name while that field is empty.
  void start();
  // A shop in one tap (kind and name fall back, see oneTapKind and oneTapName), or the business
  // as typed. True when it was opened.
  QCoro::Task<bool> openShopNow() const;
  QCoro::Task<bool> save() const;

  bool busy() const;
  std::optional<Text> error() const;

 private:
  QPointer<VoraState> state_;
};

class ItemForm {
 public:
  enum class Mode { one, many };

  ItemForm(VoraState& state, std::string businessId);

  Mode mode = Mode::one;
  std::string description, price, bulk;

  const Bytes& photo() const { return photo_; }
  // A picked file becomes the photo when it is an image (a bounded copy of it); a file that is
  // not refuses with the item error and keeps the photo there was. False when refused.
  bool takePhoto(const QByteArray& file);

  // Adds the item, or every line of the bulk text; true when added. A refusal keeps the code
  // for error().
  bool save();
  std::optional<Text> error() const;

 private:
  QPointer<VoraState> state_;
  std::string businessId_;
  Bytes photo_;
  std::optional<std::string> error_;
};

class VehicleForm {
 public:
  explicit VehicleForm(VoraState& state);

  std::string kind, note;
  bool withDriver = true;
  bool owner = false;

  // On the screen's first frame: no error from before.
  void start();
  QCoro::Task<bool> save() const;
  bool busy() const;
  std::optional<Text> error() const;

 private:
  QPointer<VoraState> state_;
};

class SaleForm {
 public:
  explicit SaleForm(VoraState& state);

  std::string kind = "motorcycle";
  std::string vehicle, description, price, sellerName, sellerPhone, sellerId;
  bool owner = false;

  // The example chip: a motorcycle named "Honda ADV 350".
  void useExample();
  bool save();
  std::optional<Text> error() const;

 private:
  QPointer<VoraState> state_;
  std::optional<std::string> error_;
};

// The sales the list shows: those within the market radius whose kind matches the filter ("" for
// every kind), in list order.
std::vector<VehicleSale> shownSales(const VoraState& state, const std::string& kindFilter);

}  // namespace vora
