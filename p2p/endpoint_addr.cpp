/*
 * Converts endpoint ids to and from z-base-32 text, and endpoint addresses to and from the
 * length-prefixed byte form described in the header and its base64 text. encode() checks its
 * limits and the URL bytes before it writes anything. decode() parses through the bounds-checked
 * Reader and rejects a wrong version, over-limit lengths or counts, an unknown family, a zero port
 * and trailing bytes. toText and fromText only wrap encode and decode in base64, with fromText
 * first capping the text length.
 */
#include "p2p/endpoint_addr.h"

#include <algorithm>
#include <stdexcept>

#include "app/core/json_read.h"
#include "p2p/z32.h"

namespace vora::p2p {

std::string keyText(const PublicKey& key) { return z32Encode(key); }

std::optional<PublicKey> keyFromText(std::string_view text) {
  auto bytes = z32Decode(text);
  // A canonical z-base-32 text that decodes to any length other than 32 bytes gives nothing, as
  // does text z32Decode rejects.
  if (!bytes || bytes->size() != 32) return std::nullopt;
  PublicKey key;
  std::copy(bytes->begin(), bytes->end(), key.begin());
  return key;
}

SocketAddr SocketAddr::v4(std::array<uint8_t, 4> ip, uint16_t port) {
  SocketAddr a;
  a.family = Family::v4;
  std::copy(ip.begin(), ip.end(), a.ip.begin());
  a.port = port;
  return a;
}

SocketAddr SocketAddr::v6(std::array<uint8_t, 16> ip, uint16_t port) {
  SocketAddr a;
  a.family = Family::v6;
  a.ip = ip;
  a.port = port;
  return a;
}

namespace {

// Allows 0x21 to 0x7e: printable ASCII without the space. encode and decode share this test, so
// both sides accept the same URLs.
bool urlByteAllowed(uint8_t c) { return c > 0x20 && c < 0x7f; }

void put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

// Bounds-checked reading; every take fails once the input is short.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> in) : in_(in) {}
  bool take(size_t n, std::span<const uint8_t>& out) {
    // Comparing the remaining count with n cannot overflow the way pos_ + n could, and pos_ never
    // passes the input size, so the subtraction cannot wrap.
    if (in_.size() - pos_ < n) return false;
    out = in_.subspan(pos_, n);
    pos_ += n;
    return true;
  }
  bool u8(uint8_t& v) {
    std::span<const uint8_t> s;
    if (!take(1, s)) return false;
    v = s[0];
    return true;
  }
  bool u16(uint16_t& v) {
    std::span<const uint8_t> s;
    if (!take(2, s)) return false;
    // Big-endian: the bytes 0x01 0xBB give 443.
    v = static_cast<uint16_t>(s[0] << 8 | s[1]);
    return true;
  }
  bool atEnd() const { return pos_ == in_.size(); }

 private:
  std::span<const uint8_t> in_;
  size_t pos_ = 0;
};

}  // namespace

std::vector<uint8_t> EndpointAddr::encode() const {
  // All checks run before any output is built, so a throw leaves nothing half-written. The limits
  // also keep the length within a u16 and the count within a u8.
  if (relayUrl.size() > kMaxRelayUrl) throw std::length_error("relay URL too long");
  if (direct.size() > kMaxDirect) throw std::length_error("too many direct addresses");
  if (!std::all_of(relayUrl.begin(), relayUrl.end(),
                   [](char c) { return urlByteAllowed(static_cast<uint8_t>(c)); })) {
    throw std::invalid_argument("relay URL holds a byte outside printable ASCII");
  }
  std::vector<uint8_t> out;
  // kMaxEncoded is 1 + 32 + 2 + 1024 + 1 + 16 * 19 = 1364. The 19 is the IPv6 case: family, 16
  // address bytes and the port.
  out.reserve(kMaxEncoded);
  out.push_back(kVersion);
  out.insert(out.end(), id.begin(), id.end());
  put16(out, static_cast<uint16_t>(relayUrl.size()));
  out.insert(out.end(), relayUrl.begin(), relayUrl.end());
  out.push_back(static_cast<uint8_t>(direct.size()));
  for (const SocketAddr& a : direct) {
    // Only the used address bytes are written, so an IPv4 entry takes 7 bytes. The family byte is
    // the enum value, 4 or 6.
    const size_t ipLen = a.family == SocketAddr::Family::v4 ? 4 : 16;
    out.push_back(static_cast<uint8_t>(a.family));
    out.insert(out.end(), a.ip.begin(), a.ip.begin() + static_cast<ptrdiff_t>(ipLen));
    put16(out, a.port);
  }
  return out;
}

std::string EndpointAddr::toText() const { return jr::base64Encode(encode()); }

std::optional<EndpointAddr> EndpointAddr::decode(std::span<const uint8_t> bytes) {
  // Oversized input is refused before any parsing.
  if (bytes.size() > kMaxEncoded) return std::nullopt;
  Reader r(bytes);
  EndpointAddr addr;
  uint8_t version = 0;
  if (!r.u8(version) || version != kVersion) return std::nullopt;
  std::span<const uint8_t> s;
  if (!r.take(32, s)) return std::nullopt;
  std::copy(s.begin(), s.end(), addr.id.begin());
  uint16_t urlLen = 0;
  // The length is checked against the limit before take(), so no over-limit URL is copied.
  if (!r.u16(urlLen) || urlLen > kMaxRelayUrl || !r.take(urlLen, s)) return std::nullopt;
  if (!std::all_of(s.begin(), s.end(), urlByteAllowed)) return std::nullopt;
  addr.relayUrl.assign(s.begin(), s.end());
  uint8_t count = 0;
  if (!r.u8(count) || count > kMaxDirect) return std::nullopt;
  addr.direct.reserve(count);
  for (uint8_t i = 0; i < count; ++i) {
    uint8_t family = 0;
    if (!r.u8(family)) return std::nullopt;
    SocketAddr a;
    size_t ipLen = 0;
    if (family == static_cast<uint8_t>(SocketAddr::Family::v4)) {
      a.family = SocketAddr::Family::v4;
      ipLen = 4;
    } else if (family == static_cast<uint8_t>(SocketAddr::Family::v6)) {
      a.family = SocketAddr::Family::v6;
      ipLen = 16;
    } else {
      return std::nullopt;
    }
    if (!r.take(ipLen, s)) return std::nullopt;
    // For IPv4 the other 12 bytes stay zero from SocketAddr's default, matching SocketAddr::v4, so
    // operator== holds after a round trip.
    std::copy(s.begin(), s.end(), a.ip.begin());
    if (!r.u16(a.port) || a.port == 0) return std::nullopt;
    addr.direct.push_back(a);
  }
  // Trailing bytes make the whole input invalid.
  if (!r.atEnd()) return std::nullopt;
  return addr;
}

std::optional<EndpointAddr> EndpointAddr::fromText(std::string_view text) {
  // kMaxText is (1364 + 2) / 3 * 4 = 1820, the base64 length of the largest byte form. Checking it
  // first bounds the decoding work.
  if (text.size() > kMaxText) return std::nullopt;
  auto bytes = jr::base64Decode(text);
  if (!bytes) return std::nullopt;
  return decode(*bytes);
}

}  // namespace vora::p2p
