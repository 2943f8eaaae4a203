// The WebAuthn client pieces the security-key plug-in wraps around an authenticator.
#include <cbor.h>

#include <gtest/gtest.h>

#include "app/platform/linux/webauthn_client.h"

namespace vora {
namespace {

TEST(WebAuthnClient, ClientDataCarriesTheChallengeUnchanged) {
  EXPECT_EQ(webauthnClientData("webauthn.get", "q-_Z0", webauthnOrigin("vora.example")),
            R"({"type":"webauthn.get","challenge":"q-_Z0","origin":"https://vora.example","crossOrigin":false})");
}

TEST(WebAuthnClient, NoneAttestationBlanksTheModelAndKeepsTheRest) {
  // 37 bytes are the rpId hash, flags and counter. Then come 16 bytes of AAGUID, a 2-byte length
  // and 4 filler bytes. Every byte starts as 0x11, and byte 32 is the flags byte.
  Bytes authData(37 + 16 + 2 + 4, 0x11);
  authData[32] = 0x45;  // with attested credential data
  Bytes object = noneAttestationObject(authData);

  cbor_load_result result;
  cbor_item_t* map = cbor_load(object.data(), object.size(), &result);
  ASSERT_TRUE(map && cbor_isa_map(map));
  ASSERT_EQ(cbor_map_size(map), 3u);
  cbor_pair* pairs = cbor_map_handle(map);
  auto key = [&](size_t i) {
    return std::string(reinterpret_cast<const char*>(cbor_string_handle(pairs[i].key)),
                       cbor_string_length(pairs[i].key));
  };
  EXPECT_EQ(key(0), "fmt");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(cbor_string_handle(pairs[0].value)),
                        cbor_string_length(pairs[0].value)),
            "none");
  EXPECT_EQ(key(1), "attStmt");
  EXPECT_TRUE(cbor_isa_map(pairs[1].value) && cbor_map_size(pairs[1].value) == 0);
  EXPECT_EQ(key(2), "authData");
  // authData is the last value in the map. A 59-byte CBOR byte string has a 2-byte header (major
  // type 2 with a one-byte length), so it starts that many bytes before the end plus the header.
  auto inside = cborByteString(object.data() + object.size() - authData.size() - 2,
                               authData.size() + 2);
  cbor_decref(&map);

  Bytes expected = authData;
  // Bytes 37 to 52 are the AAGUID, and the none attestation must zero exactly these.
  std::fill(expected.begin() + 37, expected.begin() + 53, 0);
  ASSERT_TRUE(inside);
  EXPECT_EQ(*inside, expected);

  // Without attested data there is no model to blank.
  authData[32] = 0x05;
  Bytes plain = noneAttestationObject(authData);
  EXPECT_EQ(cborByteString(plain.data() + plain.size() - authData.size() - 2, authData.size() + 2),
            authData);
  // 0x63 is the CBOR header of a three-byte text string, so reading it as a byte string must fail.
  const unsigned char text[] = {0x63, 'a', 'b', 'c'};
  EXPECT_FALSE(cborByteString(text, sizeof text));
}

}  // namespace
}  // namespace vora
