/*
 * Ties each listing screen's typed fields to the state's listing operations and turns their error
 * codes into sentences. The business and vehicle forms return a waiting task, and the result is
 * decided by settled after the operation ends: they read failure from the state's shared
 * supplyError, which start clears beforehand. The item and sale forms call operations that return
 * an error code at once and keep it in error_. Each form holds the state through a QPointer, so a
 * destroyed state makes every call report failure instead of touching freed memory.
 */
#include "app/listings/listing_forms.h"

#include "app/core/text.h"
#include "app/core/vora_state.h"
#include "app/directory/directory.h"
#include "app/listings/listing_rules.h"
#include "app/listings/photo.h"

namespace vora {

namespace {

// Runs a waiting listing operation; true when the state is still there and took it.
QCoro::Task<bool> settled(QPointer<VoraState> state, QCoro::Task<> operation) {
  co_await std::move(operation);
  // The QPointer is null if the state was destroyed during the wait, so this reports failure
  // rather than dereferencing it.
  co_return state && !state->supplyError;
}

}  // namespace

BusinessForm::BusinessForm(VoraState& state) : state_(&state) {}

void BusinessForm::start() {
  if (!state_) return;
  state_->clearSupplyError();
  // Filled only while the field is empty, so a name the user typed survives a second start.
  if (sellerName.empty() && !state_->keyName.empty()) sellerName = state_->keyName;
}

QCoro::Task<bool> BusinessForm::openShopNow() const {
  // While another supply operation runs, no second one is started: an already-finished false task
  // is returned.
  if (!state_ || state_->supplyBusy) return []() -> QCoro::Task<bool> { co_return false; }();
  return settled(state_, state_->openBusiness(oneTapKind(kind), oneTapName(name, sellerName), note,
                                              sellerId, sellerName, sellerPhone));
}

QCoro::Task<bool> BusinessForm::save() const {
  if (!state_ || state_->supplyBusy) return []() -> QCoro::Task<bool> { co_return false; }();
  return settled(state_, state_->openBusiness(kind, name, note, sellerId, sellerName, sellerPhone));
}

bool BusinessForm::busy() const { return state_ && state_->supplyBusy; }

std::optional<Text> BusinessForm::error() const {
  if (!state_ || !state_->supplyError) return std::nullopt;
  return businessError(*state_->supplyError);
}

ItemForm::ItemForm(VoraState& state, std::string businessId)
    : state_(&state), businessId_(std::move(businessId)) {}

// On refusal photo_ is left as it was, and "item_invalid" falls through to itemError's default
// sentence.
bool ItemForm::takePhoto(const QByteArray& file) {
  const std::optional<QByteArray> bounded = boundedPhoto(file);
  if (!bounded) {
    error_ = "item_invalid";
    return false;
  }
  photo_ = photoBytes(*bounded);
  return true;
}

bool ItemForm::save() {
  if (!state_) return false;
  if (mode == Mode::many) {
    BulkSheet sheet = readBulk(bulk);
    // A parse error of the bulk text takes precedence, so no rows are sent when any line is
    // unreadable.
    error_ = sheet.error ? sheet.error : state_->addItems(businessId_, photo_, sheet.rows);
  } else {
    // Each save overwrites error_, so an error from an earlier attempt disappears once one
    // succeeds.
    error_ = state_->addItem(businessId_, description, photo_, priceField(price));
  }
  return !error_;
}

std::optional<Text> ItemForm::error() const {
  if (!error_) return std::nullopt;
  return itemError(*error_);
}

VehicleForm::VehicleForm(VoraState& state) : state_(&state) {}

void VehicleForm::start() {
  if (state_) state_->clearSupplyError();
}

QCoro::Task<bool> VehicleForm::save() const {
  if (!state_ || state_->supplyBusy) return []() -> QCoro::Task<bool> { co_return false; }();
  return settled(state_, state_->listVehicle(kind, note, owner, withDriver));
}

bool VehicleForm::busy() const { return state_ && state_->supplyBusy; }

std::optional<Text> VehicleForm::error() const {
  if (!state_ || !state_->supplyError) return std::nullopt;
  return vehicleError(*state_->supplyError);
}

SaleForm::SaleForm(VoraState& state) : state_(&state) {}

void SaleForm::useExample() {
  kind = "motorcycle";
  vehicle = std::string(kSaleExample);
}

bool SaleForm::save() {
  if (!state_) return false;
  error_ = state_->listSale(kind, description, owner, sellerId, sellerName, priceField(price),
                            sellerPhone, vehicle);
  return !error_;
}

std::optional<Text> SaleForm::error() const {
  if (!error_) return std::nullopt;
  return saleError(*error_);
}

std::vector<VehicleSale> shownSales(const VoraState& state, const std::string& kindFilter) {
  std::vector<VehicleSale> out;
  for (const VehicleSale& s : state.sales) {
    // The kind must match exactly, and an empty filter accepts every kind; sales outside the
    // state's covered area are dropped either way.
    if (state.covers(s.latitude, s.longitude) && (kindFilter.empty() || s.kind == kindFilter)) out.push_back(s);
  }
  return out;
}

}  // namespace vora
