/*
 * Builds the browser-side pieces of WebAuthn for a native client: the origin, the client data
 * JSON, a "none" attestation object encoded with libcbor, and a reader that unwraps a CBOR byte
 * string. CBOR items are held by CborItem, which drops its reference when it goes out of scope.
 * addPair hands ownership of key and value to the map.
 */
#include "app/platform/linux/webauthn_client.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include <cbor.h>

#include "app/core/json_read.h"

namespace vora {
namespace {

struct CborRelease {
  void operator()(cbor_item_t* item) const { cbor_decref(&item); }
};
using CborItem = std::unique_ptr<cbor_item_t, CborRelease>;

CborItem checked(cbor_item_t* item) {
  if (!item) throw std::bad_alloc();
  return CborItem(item);
}

void addPair(cbor_item_t* map, CborItem key, CborItem value) {
  if (!cbor_map_add(map, cbor_pair{cbor_move(key.release()), cbor_move(value.release())}))
    throw std::bad_alloc();
}

// authData: rpIdHash (32), flags (1), signCount (4), then with the AT flag the AAGUID (16).
constexpr size_t kFlagsOffset = 32;
constexpr unsigned char kAttestedData = 0x40;
// 37 is 32 bytes of rpIdHash, plus 1 byte of flags, plus 4 bytes of signCount.
constexpr size_t kAaguidOffset = 37;
constexpr size_t kAaguidSize = 16;

}  // namespace

std::string webauthnOrigin(std::string_view rpId) { return "https://" + std::string(rpId); }

std::string webauthnClientData(std::string_view type, std::string_view challenge,
                               std::string_view origin) {
  Json data = Json::object();
  data["type"] = type;
  data["challenge"] = challenge;
  data["origin"] = origin;
  data["crossOrigin"] = false;
  return data.dump();
}

Bytes noneAttestationObject(Bytes authData) {
  // An AAGUID follows only when the AT flag is set. For example, flags 0x45 has bit 0x40 set, so
  // bytes 37 to 52 become zero; a 37-byte authData is left alone.
  if (authData.size() >= kAaguidOffset + kAaguidSize && (authData[kFlagsOffset] & kAttestedData))
    std::fill_n(authData.begin() + kAaguidOffset, kAaguidSize, 0);

  CborItem map = checked(cbor_new_definite_map(3));
  addPair(map.get(), checked(cbor_build_string("fmt")), checked(cbor_build_string("none")));
  addPair(map.get(), checked(cbor_build_string("attStmt")), checked(cbor_new_definite_map(0)));
  addPair(map.get(), checked(cbor_build_string("authData")),
          checked(cbor_build_bytestring(authData.data(), authData.size())));

  unsigned char* buffer = nullptr;
  size_t capacity = 0;
  size_t length = cbor_serialize_alloc(map.get(), &buffer, &capacity);
  // cbor_serialize_alloc mallocs the buffer; owned frees it on every path, the throw included.
  std::unique_ptr<unsigned char, decltype(&std::free)> owned(buffer, &std::free);
  if (length == 0) throw std::bad_alloc();
  return Bytes(buffer, buffer + length);
}

std::optional<Bytes> cborByteString(const unsigned char* cbor, size_t size) {
  cbor_load_result result;
  CborItem item(cbor_load(cbor, size, &result));
  // Trailing bytes after the item, or an indefinite-length string, also yield nothing.
  if (!item || result.error.code != CBOR_ERR_NONE || result.read != size ||
      !cbor_isa_bytestring(item.get()) || !cbor_bytestring_is_definite(item.get()))
    return std::nullopt;
  const unsigned char* data = cbor_bytestring_handle(item.get());
  return Bytes(data, data + cbor_bytestring_length(item.get()));
}

}  // namespace vora
