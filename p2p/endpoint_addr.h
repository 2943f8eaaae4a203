// Endpoint ids and endpoint addresses, with their byte and text forms. Qt-free.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vora::p2p {

// An endpoint id: the endpoint's 32-byte Ed25519 public key.
using PublicKey = std::array<uint8_t, 32>;

// The 52-character z-base-32 text of a key, and back (canonical text only).
std::string keyText(const PublicKey& key);
std::optional<PublicKey> keyFromText(std::string_view text);

// A UDP socket address. `ip` holds 4 bytes for IPv4 (the rest zero) or 16 for IPv6.
struct SocketAddr {
  enum class Family : uint8_t { v4 = 4, v6 = 6 };
  Family family = Family::v4;
  std::array<uint8_t, 16> ip{};
  uint16_t port = 0;

  static SocketAddr v4(std::array<uint8_t, 4> ip, uint16_t port);
  static SocketAddr v6(std::array<uint8_t, 16> ip, uint16_t port);
  bool operator==(const SocketAddr&) const = default;
};

// Where an endpoint can be reached: its id, its home relay (may be empty) and the socket
// addresses it listens on directly.
//
// Byte form (big-endian):
//   u8 version (1) | 32 bytes id | u16 relay URL length, URL bytes (printable ASCII, no spaces)
//   | u8 address count | per address: u8 family (4 or 6), 4 or 16 address bytes, u16 port (not 0)
// Nothing may follow. The text form is that byte form in standard base64 with padding.
struct EndpointAddr {
  static constexpr uint8_t kVersion = 1;
  static constexpr size_t kMaxRelayUrl = 1024;
  static constexpr size_t kMaxDirect = 16;
  static constexpr size_t kMaxEncoded = 1 + 32 + 2 + kMaxRelayUrl + 1 + kMaxDirect * 19;
  static constexpr size_t kMaxText = (kMaxEncoded + 2) / 3 * 4;

  PublicKey id{};
  std::string relayUrl;
  std::vector<SocketAddr> direct;

  // Throws std::length_error when the relay URL or the address list exceeds the limits above
  // and std::invalid_argument when the URL holds bytes the byte form does not allow.
  std::vector<uint8_t> encode() const;
  std::string toText() const;

  // Nothing for any input that encode() cannot have produced.
  static std::optional<EndpointAddr> decode(std::span<const uint8_t> bytes);
  static std::optional<EndpointAddr> fromText(std::string_view text);

  bool operator==(const EndpointAddr&) const = default;
};

}  // namespace vora::p2p
