// What becoming a driver takes beyond the compliance checklist: the form the profile travels in
// to the service's review, the photos it may carry, and the chat rooms where customers' Talk
// buttons land for the driver. Pure and Qt-free; the service reads submissions with the same
// rules.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/json_read.h"
#include "app/core/records.h"

namespace vora {

// The largest photo a profile may carry (each of the five, as bounded JPEG): a bounded photo of
// a document or a face is well under it.
inline constexpr size_t kDriverPhotoMaxBytes = 600 * 1024;
// The largest profile the service reads: five photos of the largest size in Base64 and the texts.
inline constexpr size_t kDriverSubmissionMaxBytes = (4u << 20) + (64u << 10);
// The longest text field, in bytes.
inline constexpr size_t kDriverTextMaxBytes = 200;

// The profile as it is sent for review: every field the driver fills in, without the staff id,
// the suspension and the review, which are the service's.
Json driverSubmission(const DriverProfile& profile);

// A JPEG, PNG or WebP image by its first bytes.
bool looksLikeImage(const Bytes& bytes);

// The regular vehicle offer id a driver's vehicle kind drives for ("Tuk-Tuk" gives "tuktuk");
// nothing for a kind outside the regular offers.
std::optional<std::string> driverVehicle(std::string_view vehicleKind);

// The rooms where customers' Talk buttons land for this driver: "ride:" + the offer of the
// profile's kind, then "rent:" + the offer kind of each of the user's listed vehicles, each room
// once.
std::vector<std::string> driverRooms(const DriverProfile& profile,
                                     std::span<const ListedVehicle> listed);

}  // namespace vora
