// Feeds arbitrary bytes to the blob parser and every record reader the restore applies.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/core/json_read.h"
#include "app/core/records.h"

using namespace vora;

namespace {

// Looks up `key` in the blob and reads each element of that array with `Record::fromJson`. Every
// accepted record is written back with `toJson().dump()`, so the reader and the writer both run on
// hostile values. A missing key or a non-array value reads nothing.
template <typename Record>
void readAll(const Json& blob, const char* key) {
  const Json* v = jr::at(blob, key);
  if (!v || !v->is_array()) return;
  for (const Json& e : *v) {
    if (auto r = Record::fromJson(e)) (void)r->toJson().dump();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Bytes that are not JSON end the run here; everything below works on a parsed tree.
  auto blob = jr::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!blob) return 0;
  // Each top-level member, of any type, goes through the text form, a date-time parse of that text
  // and the whole-number lookup by its key.
  for (const auto& [k, v] : blob->items()) {
    (void)jr::textForm(&v);
    (void)jr::parseDateTime(jr::textForm(&v));
    (void)jr::wholeOpt(*blob, k);
  }
  // Each record type is read only from the array under its own blob key.
  readAll<BusinessListing>(*blob, "businesses");
  readAll<ShopItem>(*blob, "items");
  readAll<ChatMessage>(*blob, "messages");
  readAll<ListedVehicle>(*blob, "vehicles");
  readAll<VehicleSale>(*blob, "sales");
  readAll<PlatformReport>(*blob, "reports");
  readAll<PhoneContact>(*blob, "phoneContacts");
  readAll<CallRecord>(*blob, "phoneLog");
  (void)Booking::fromJson(jr::get(*blob, "booking"));
  (void)Session::fromJson(jr::get(*blob, "session"));
  (void)DriverProfile::fromJson(jr::get(*blob, "driver"));
  // Fare asks are kept as an object whose member values are each a `FareAsk`; an array or any
  // other type there is skipped.
  if (const Json* f = jr::at(*blob, "fareAsks"); f && f->is_object()) {
    for (const auto& [k, v] : f->items()) (void)FareAsk::fromJson(v);
  }
  return 0;
}
