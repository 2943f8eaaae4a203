// Listing operations of the state, the ride match and the consumer report.
#include <QCoroTimer>
#include <QPointer>

#include <algorithm>
#include <chrono>

#include "app/core/text.h"
#include "app/core/vora_state.h"
#include "app/directory/directory.h"
#include "app/listings/cambodia_rules.h"
#include "app/listings/record_ids.h"

namespace vora {
namespace {

// How long the waiting listing operations show their busy state.
constexpr std::chrono::milliseconds kSupplyWait{280};

}  // namespace

// Only a ride booking gets a partner; any other booking, or none, clears the match. The vehicle id
// chooses the partner kind, and the booking title stands in when that id is empty.
void VoraState::syncRideMatch() {
  std::optional<RidePartner> next;
  if (booking && booking->kind == BookKind::ride) {
    const std::string& kind = booking->vehicleId.empty() ? booking->title : booking->vehicleId;
    next = CambodiaRules::match(driver, suspendedPartnerIds, kind);
  }
  // Matches compare by subject id and plate only. A recomputed partner with the same two keeps the
  // held rideMatch object, so changes to its other fields are not taken up.
  auto key = [](const std::optional<RidePartner>& p) {
    return p ? std::optional(std::pair(p->subjectId, p->plate)) : std::nullopt;
  };
  if (key(next) != key(rideMatch)) rideMatch = std::move(next);
}

// Clears supplyError and shows the busy state for kSupplyWait before validating, so each call
// reports only its own outcome. Listeners are told twice, when busy starts and when it ends,
// whatever the outcome.
QCoro::Task<> VoraState::openBusiness(std::string kind, std::string name, std::string note,
                                      std::string sellerId, std::string sellerName,
                                      std::string sellerPhone) {
  QPointer<VoraState> self(this);
  supplyError.reset();
  supplyBusy = true;
  notifyListeners(Change::listings);
  co_await QCoro::sleepFor(kSupplyWait);
  // The state can be destroyed during the sleep; self is then null and nothing after the wait
  // touches members.
  if (!self) co_return;
  // Kind and name are checked trimmed, so whitespace-only input is invalid. The seller check runs
  // only when both are present.
  if (text::trim(kind).empty() || text::trim(name).empty()) {
    supplyError = "business_invalid";
  } else if (auto code = CambodiaRules::checkSeller(sellerId, sellerName, sellerPhone)) {
    supplyError = code;
  } else {
    // Without a location fix, the business sits at the coordinates of a default TripFix.
    const TripFix at = fix.value_or(TripFix{});
    BusinessListing b;
    // The id follows the count: with 3 businesses held, the new one is b_4.
    b.id = "b_" + std::to_string(businesses.size() + 1);
    b.kind = text::trim(kind);
    b.name = text::trim(name);
    b.cityId = cityId;
    b.note = text::trim(note);
    // Every new business opens from 8 to 21.
    b.openHour = 8;
    b.closeHour = 21;
    b.sellerName = text::trim(sellerName);
    b.sellerPhone = text::trim(sellerPhone);
    b.sellerId = text::trim(sellerId);
    b.latitude = at.latitude;
    b.longitude = at.longitude;
    businesses.push_back(std::move(b));
  }
  supplyBusy = false;
  notifyListeners(Change::listings);
}

std::optional<std::string> VoraState::addItem(std::string_view businessId,
                                              std::string_view description, const Bytes& photo,
                                              double usd) {
  const std::string desc = text::trim(description);
  const std::optional<double> price = priced(usd);
  // The description, the price and the photo are checked before the text rule is asked. A price
  // that priced cannot accept, an empty description and an empty photo all give item_invalid.
  if (desc.empty() || !price || photo.empty()) return "item_invalid";
  if (auto code = CambodiaRules::checkItemText(description)) return code;
  // freeId gives an id with the item_ prefix that no held item has.
  items.push_back(
      ShopItem{freeId("item_", idsOf(items)), std::string(businessId), desc, *price, photo, false});
  notifyListeners(Change::listings);
  return std::nullopt;
}

std::optional<std::string> VoraState::addItems(std::string_view businessId, const Bytes& photo,
                                               const std::vector<BulkRow>& rows) {
  // Every row is validated before any item is added, so one bad row returns its code and leaves
  // items unchanged. All rows share the one photo.
  if (rows.empty() || photo.empty()) return "item_invalid";
  std::vector<std::pair<std::string, double>> checked;
  for (const BulkRow& row : rows) {
    const std::optional<double> price = priced(row.usd);
    std::string desc = text::trim(row.name);
    if (!price || desc.empty()) return "item_invalid";
    if (auto code = CambodiaRules::checkItemText(desc)) return code;
    checked.emplace_back(std::move(desc), *price);
  }
  std::vector<std::string> ids = idsOf(items);
  for (auto& [desc, price] : checked) {
    // Each new id joins ids before the next freeId call, so rows added in one batch never get the
    // same id.
    ids.push_back(freeId("item_", ids));
    items.push_back(ShopItem{ids.back(), std::string(businessId), std::move(desc), price, photo,
                             false});
  }
  notifyListeners(Change::listings);
  return std::nullopt;
}

// Follows the same busy, wait, then validate order as openBusiness. Only an owner may list, and
// the id v_N follows the vehicle count.
QCoro::Task<> VoraState::listVehicle(std::string kind, std::string note, bool owner,
                                     bool withDriver) {
  QPointer<VoraState> self(this);
  supplyError.reset();
  supplyBusy = true;
  notifyListeners(Change::listings);
  co_await QCoro::sleepFor(kSupplyWait);
  if (!self) co_return;
  if (text::trim(kind).empty()) {
    supplyError = "vehicle_invalid";
  } else if (!owner) {
    supplyError = "owner_required";
  } else {
    const TripFix at = fix.value_or(TripFix{});
    ListedVehicle v;
    v.id = "v_" + std::to_string(vehicles.size() + 1);
    v.kind = text::trim(kind);
    v.withDriver = withDriver;
    // New vehicles are never autonomous and always owned, since a non-owner was refused above.
    v.autonomous = false;
    v.note = text::trim(note);
    v.owner = true;
    v.latitude = at.latitude;
    v.longitude = at.longitude;
    vehicles.push_back(std::move(v));
  }
  supplyBusy = false;
  notifyListeners(Change::listings);
}

std::optional<std::string> VoraState::listSale(std::string_view kind, std::string_view note,
                                               bool owner, std::string_view sellerId,
                                               std::string_view sellerName, double usd,
                                               std::string_view sellerPhone,
                                               std::string_view title) {
  // The sale kind is checked first, and its normalised form is what gets stored. Title and price,
  // ownership, seller and note are checked next, in that order, each with its own code.
  const std::optional<std::string> saleKind = CambodiaRules::saleKind(kind);
  if (!saleKind) return "sale_kind";
  const std::string cleanTitle = text::trim(title);
  const std::optional<double> price = priced(usd);
  if (cleanTitle.empty() || !price) return "sale_invalid";
  if (!owner) return "owner_required";
  if (auto code = CambodiaRules::checkSeller(sellerId, sellerName, sellerPhone)) return code;
  if (auto code = CambodiaRules::checkItemText(note)) return code;
  const TripFix at = fix.value_or(TripFix{});
  VehicleSale s;
  s.id = freeId("sale_", idsOf(sales));
  s.kind = *saleKind;
  s.title = cleanTitle;
  s.note = text::trim(note);
  s.usd = *price;
  s.sellerName = text::trim(sellerName);
  s.sellerPhone = text::trim(sellerPhone);
  s.sellerId = text::trim(sellerId);
  s.latitude = at.latitude;
  s.longitude = at.longitude;
  sales.push_back(std::move(s));
  notifyListeners(Change::listings);
  return std::nullopt;
}

void VoraState::removeSale(std::string_view id) {
  // erase_if removes every sale with the id, and listeners are told only when at least one went.
  const auto removed = std::erase_if(sales, [&](const VehicleSale& s) { return s.id == id; });
  if (removed > 0) notifyListeners(Change::listings);
}

void VoraState::takeDownItem(std::string_view id) {
  auto it = std::find_if(items.begin(), items.end(), [&](const ShopItem& i) { return i.id == id; });
  // An unknown id, or an item already marked removed, files no report.
  if (it == items.end() || it->removed) return;
  *it = it->takeDown();
  reports.push_back(PlatformReport{freeId("r_", idsOf(reports)), "takedown", "listing",
                                   std::string(id), "removed", "", ""});
  // The takedown changes both the listings and the trust reports, so both are signalled.
  notifyListeners(Change::listings | Change::trust);
}

bool VoraState::owns(std::string_view businessId) const {
  return std::any_of(businesses.begin(), businesses.end(),
                     [&](const BusinessListing& b) { return b.id == businessId; });
}

void VoraState::clearSupplyError() {
  // Signals only when there was an error or a busy state to clear.
  if (!supplyError && !supplyBusy) return;
  supplyError.reset();
  supplyBusy = false;
  notifyListeners(Change::listings);
}

void VoraState::fileConsumerReport(std::string_view subjectId, std::string_view note) {
  // A blank subject id files nothing. The note is stored trimmed.
  if (text::trim(subjectId).empty()) return;
  reports.push_back(PlatformReport{freeId("r_", idsOf(reports)), "consumer", "complaint",
                                   std::string(subjectId), "recorded", text::trim(note), ""});
  notifyListeners(Change::trust);
}

}  // namespace vora
