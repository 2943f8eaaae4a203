/*
 * Tests the z-base-32 key text and the EndpointAddr formats. Keys encode to 52 alphabet characters
 * and decode only from that exact text. An address encodes to versioned bytes and to a base64
 * text, and both decode back to an equal value. The encoders refuse values past the size limits,
 * and the decoders reject each truncated, patched or over-long input in the case lists.
 */
#include <gtest/gtest.h>

#include <sodium.h>

#include "app/core/json_read.h"
#include "p2p/endpoint_addr.h"
#include "p2p/z32.h"

namespace vora::p2p {
namespace {

// Builds a key with every byte set to `fill`, so a test can name a fixed identity by a single
// number.
PublicKey keyOf(uint8_t fill) {
  PublicKey k;
  k.fill(fill);
  return k;
}

// An address that uses every part of the format: a full id with varied bytes, a relay URL with a
// port and a path, and direct addresses of both families, one of them on the largest port.
EndpointAddr sampleAddr() {
  EndpointAddr a;
  for (size_t i = 0; i < a.id.size(); ++i) a.id[i] = static_cast<uint8_t>(i * 7 + 1);
  a.relayUrl = "wss://relay.example.com:8443/v1/relay";
  a.direct = {SocketAddr::v4({192, 168, 1, 20}, 40000),
              SocketAddr::v6({0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 40000),
              SocketAddr::v4({127, 0, 0, 1}, 65535)};
  return a;
}

TEST(Z32, EncodesKeysAsFiftyTwoAlphabetCharacters) {
  EXPECT_EQ(z32Encode(keyOf(0)), std::string(52, 'y'));
  // All ones: 51 full groups of 11111 and one last group holding a single 1 bit.
  EXPECT_EQ(z32Encode(keyOf(0xff)), std::string(51, '9') + "o");
  // An empty input gives empty text rather than failing.
  EXPECT_EQ(z32Encode(std::vector<uint8_t>{}), "");
  // Published z-base-32 examples: the bits 0x00 0xf0... and a one-byte value.
  EXPECT_EQ(z32Encode(std::vector<uint8_t>{0xf0, 0xbf, 0xc7}), "6n9hq");
  EXPECT_EQ(z32Encode(std::vector<uint8_t>{0xd4, 0x7a, 0x04}), "4t7ye");

  // A random key checks the keyText and keyFromText round trip beyond the fixed fills.
  PublicKey k;
  randombytes_buf(k.data(), k.size());
  const std::string text = keyText(k);
  ASSERT_EQ(text.size(), 52u);
  EXPECT_EQ(text.find_first_not_of(kZ32Alphabet), std::string::npos);
  EXPECT_EQ(keyFromText(text), k);
}

TEST(Z32, DecodesOnlyCanonicalText) {
  // keyFromText returns an optional, so the truth checks below test only whether the text is
  // accepted.
  const std::string good = keyText(keyOf(0x5a));
  EXPECT_TRUE(keyFromText(good));
  // Each bad case changes the valid text in one way only, and `why` names the case in the failure
  // message. The fill-bits case keeps 52 alphabet characters but changes the last one, which
  // carries a single key bit, so the decoder must also check the unused bits.
  const struct {
    const char* why;
    std::string text;
  } bad[] = {
      {"upper case", std::string(1, 'Y') + good.substr(1)},
      {"51 characters", good.substr(0, 51)},
      {"53 characters", good + "y"},
      {"outside the alphabet", good.substr(0, 51) + "l"},
      {"fill bits set", good.substr(0, 51) + "n"},
      {"empty", ""},
  };
  for (const auto& c : bad) EXPECT_FALSE(keyFromText(c.text)) << c.why;
}

TEST(EndpointAddress, RoundTripsThroughBytesAndText) {
  const EndpointAddr a = sampleAddr();
  const std::vector<uint8_t> bytes = a.encode();
  // The first encoded byte is the format version, which decode checks; an unknown version is
  // refused in RejectsMalformedBytes.
  EXPECT_EQ(bytes[0], EndpointAddr::kVersion);
  EXPECT_EQ(EndpointAddr::decode(bytes), a);
  const std::string text = a.toText();
  EXPECT_EQ(text.find(' '), std::string::npos);
  EXPECT_EQ(EndpointAddr::fromText(text), a);

  EndpointAddr bare;
  bare.id = keyOf(3);
  EXPECT_EQ(EndpointAddr::fromText(bare.toText()), bare);
  // An id-only address encodes to 36 bytes: one version byte, the 32-byte id, a two-byte relay URL
  // length of zero and a one-byte count of zero direct addresses.
  EXPECT_EQ(bare.encode().size(), 1u + 32 + 2 + 1);

  EndpointAddr largest = a;
  largest.relayUrl = "wss://" + std::string(EndpointAddr::kMaxRelayUrl - 6, 'r');
  largest.direct.assign(EndpointAddr::kMaxDirect, a.direct[1]);
  EXPECT_EQ(largest.encode().size(), EndpointAddr::kMaxEncoded);
  EXPECT_LE(largest.toText().size(), EndpointAddr::kMaxText);
  EXPECT_LE(largest.toText().size(), 4000u);  // the most an address text may be where it is read
  EXPECT_EQ(EndpointAddr::fromText(largest.toText()), largest);
}

// encode throws rather than produce bytes that decode would refuse: invalid_argument for a space
// in the URL, and length_error for a URL or a direct list one past its limit.
TEST(EndpointAddress, RefusesWhatItCannotEncode) {
  EndpointAddr a = sampleAddr();
  a.relayUrl = "ws://relay with space";
  EXPECT_THROW(a.encode(), std::invalid_argument);
  a = sampleAddr();
  a.relayUrl.assign(EndpointAddr::kMaxRelayUrl + 1, 'x');
  EXPECT_THROW(a.encode(), std::length_error);
  a = sampleAddr();
  a.direct.assign(EndpointAddr::kMaxDirect + 1, a.direct[0]);
  EXPECT_THROW(a.encode(), std::length_error);
}

TEST(EndpointAddress, RejectsMalformedBytes) {
  const std::vector<uint8_t> good = sampleAddr().encode();
  // Every proper prefix is short somewhere.
  for (size_t n = 0; n < good.size(); ++n) {
    // The span covers the first n bytes, testing every length from 0 to one short of the full
    // encoding.
    EXPECT_FALSE(EndpointAddr::decode(std::span(good.data(), n))) << "prefix of " << n;
  }
  // Copies the good encoding with one byte replaced.
  auto patched = [&](size_t at, uint8_t value) {
    std::vector<uint8_t> b = good;
    b[at] = value;
    return b;
  };
  // Offsets in the sample encoding. The version byte and the 32-byte id come first, so the
  // two-byte URL length sits at 33 and the URL text at 35. The direct count follows the URL, and
  // the first direct entry (IPv4) has one family byte and four address bytes before its port.
  const size_t urlLenAt = 33;
  const size_t urlAt = 35;
  const size_t countAt = urlAt + sampleAddr().relayUrl.size();
  const size_t firstFamilyAt = countAt + 1;
  const size_t firstPortAt = firstFamilyAt + 1 + 4;
  std::vector<uint8_t> trailing = good;
  trailing.push_back(0);
  std::vector<uint8_t> longUrl = good;
  longUrl[urlLenAt] = 0x04;  // 1024 + 35 bytes claimed
  longUrl[urlLenAt + 1] = 0x01;
  // Both port bytes are cleared, so the port reads as zero in either byte order.
  std::vector<uint8_t> zeroPort = patched(firstPortAt, 0);
  zeroPort[firstPortAt + 1] = 0;
  // Each case breaks one rule of the format. The count case claims four entries where three are
  // encoded, and the last input is one byte longer than kMaxEncoded.
  const struct {
    const char* why;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"unknown version", patched(0, 2)},
      {"trailing byte", trailing},
      {"relay URL over the limit", longUrl},
      {"control byte in the relay URL", patched(urlAt + 2, '\n')},
      {"non-ASCII byte in the relay URL", patched(urlAt + 2, 0xc3)},
      {"address count over the limit", patched(countAt, EndpointAddr::kMaxDirect + 1)},
      {"address count beyond the data", patched(countAt, 4)},
      {"unknown address family", patched(firstFamilyAt, 5)},
      {"port zero", zeroPort},
      {"over-long input", std::vector<uint8_t>(EndpointAddr::kMaxEncoded + 1, 1)},
  };
  for (const auto& c : cases) EXPECT_FALSE(EndpointAddr::decode(c.bytes)) << c.why;
}

TEST(EndpointAddress, RejectsMalformedText) {
  // The valid text of the sample address; the missing-padding case drops its last character.
  const std::string good = sampleAddr().toText();
  const struct {
    const char* why;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"not base64", "not base64 at all!"},
      {"missing padding", good.substr(0, good.size() - 1)},
      {"base64url alphabet", [&] {
         // The standard base64 text is rewritten into the URL-safe alphabet, which fromText must
         // not accept.
         std::string t = jr::base64Encode(std::vector<uint8_t>(40, 0xfb));
         for (char& ch : t) {
           if (ch == '+') ch = '-';
           if (ch == '/') ch = '_';
         }
         return t;
       }()},
      {"over-long text", std::string(EndpointAddr::kMaxText + 4, 'A')},
      {"valid base64 of garbage", jr::base64Encode(std::vector<uint8_t>{1, 2, 3})},
  };
  for (const auto& c : cases) EXPECT_FALSE(EndpointAddr::fromText(c.text)) << c.why;
}

}  // namespace
}  // namespace vora::p2p
