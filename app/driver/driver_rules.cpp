/*
 * Derives the driver-facing forms of a profile: the JSON sent for review without the service-owned
 * fields, an image check by first bytes, the regular offer a vehicle kind maps to, and the chat
 * rooms built from that offer and the listed vehicles.
 */
#include "app/driver/driver_rules.h"

#include <algorithm>

#include "app/listings/cambodia_rules.h"
#include "app/market/booking_offers.h"
#include "app/market/market_config.h"

namespace vora {

Json driverSubmission(const DriverProfile& profile) {
  Json j = profile.toJson();
  for (const char* key : {"staffId", "suspended", "review", "reviewNote"}) j.erase(key);
  return j;
}

bool looksLikeImage(const Bytes& b) {
  // The size test comes first, so a file shorter than the signature plus its offset answers false
  // instead of reading past its end.
  const auto starts = [&](std::initializer_list<uint8_t> head, size_t at = 0) {
    return b.size() >= at + head.size() && std::equal(head.begin(), head.end(), b.begin() + at);
  };
  return starts({0xFF, 0xD8, 0xFF}) || starts({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}) ||
         (starts({'R', 'I', 'F', 'F'}) && starts({'W', 'E', 'B', 'P'}, 8));
}

std::optional<std::string> driverVehicle(std::string_view vehicleKind) {
  const std::string kind = CambodiaRules::normKind(vehicleKind);
  for (const VehicleOffer& v : regularVehicles())
    if (v.id == kind) return std::string(v.id);
  return std::nullopt;
}

std::vector<std::string> driverRooms(const DriverProfile& profile,
                                     std::span<const ListedVehicle> listed) {
  std::vector<std::string> rooms;
  // Keeps first-seen order and drops repeats, so two listed vehicles of one kind give one rent
  // room.
  const auto add = [&](std::string room) {
    if (std::find(rooms.begin(), rooms.end(), room) == rooms.end()) rooms.push_back(std::move(room));
  };
  if (auto vehicle = driverVehicle(profile.vehicleKind)) add("ride:" + *vehicle);
  for (const ListedVehicle& v : listed) add("rent:" + listedOfferKind(v.kind));
  return rooms;
}

}  // namespace vora
