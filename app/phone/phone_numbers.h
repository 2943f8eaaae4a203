// Phone numbers: a device's number is its peer endpoint id (z-base-32 of its Ed25519 public key);
// the full number adds its current peer address. Typed texts resolve to something to dial.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/json_read.h"
#include "app/core/records.h"
#include "p2p/z32.h"

namespace vora {

using p2p::z32Encode;

// The first word of a full number.
inline constexpr std::string_view kPhoneCardPrefix = "vora1";
// Saved contacts and call log entries kept, newest first.
inline constexpr size_t kPhoneListLimit = 40;

struct PhoneAddress {
  std::string endpoint;
  std::string addr;  // peer address text, may be empty
  std::string name;  // shown name, may be empty

  // "vora1 <endpoint> [<addr>]" or "<endpoint> [<addr>]"; words after the address are ignored.
  // Nothing unless the endpoint is a phone endpoint and the address has at most 4000 characters.
  static std::optional<PhoneAddress> parse(std::string_view text);
  bool operator==(const PhoneAddress&) const = default;
};

// "vora1 " + endpoint, then " " + address when the own address is known; "" without endpoint.
std::string phoneCard(std::string_view addr, std::string_view endpoint);

// Whether a saved contact answers a typed query (exact endpoint, whole name, or for queries of
// two or more characters a part of the name; names compared without case).
bool phoneHit(const PhoneContact& contact, std::string_view query);

// The usable entries of a directory answer's "matches" value, in order.
std::vector<PhoneAddress> phoneMatches(const Json& value);

// At most 11 characters as they are; longer ones as the first 4, "…" and the last 4.
std::string phoneShort(std::string_view endpoint);

// "mm:ss", minutes not capped (6000 s give "100:00"); negative counts as 0.
std::string phoneClock(int64_t seconds);

// What resolving a typed text comes to before the directory is asked: the addresses found
// locally, or the query to hand to the directory.
struct PhoneLookup {
  std::vector<PhoneAddress> found;
  std::optional<std::string> ask;
};
PhoneLookup phoneLookup(const std::vector<PhoneContact>& contacts, std::string_view text);

// The announcement key of an own number and address: endpoint + " " + address.
std::string phoneListingKey(std::string_view endpoint, std::string_view addr);

}  // namespace vora
