/*
 * Checks key text as unpadded URL-safe base64 that decodes back to its bytes, the 32-byte rule for
 * seeds, the trimming of device names, and device keys whose ids and signatures depend only on
 * their seed. Each test builds its values from fixed seeds, apart from one pair of generated keys
 * that must differ.
 */
#include <gtest/gtest.h>

#include "app/identity/key_rules.h"

namespace vora {
namespace {

// A seed with every byte set to one value, so tests can name distinct seeds by a number.
Seed seedOf(unsigned char fill) {
  Seed s;
  s.fill(fill);
  return s;
}

TEST(KeyText, EncodesWithoutPaddingAndDecodesBack) {
  // 32 bytes are 256 bits; at six bits per character that rounds up to 43 characters, since the
  // single '=' is dropped.
  for (unsigned char fill : {0x00, 0x7f, 0xff}) {
    Seed s = seedOf(fill);
    std::string text = encodeKey(s);
    EXPECT_EQ(text.size(), 43u);
    EXPECT_EQ(text.find('='), std::string::npos);
    auto back = decodeKey(text);
    ASSERT_TRUE(back);
    EXPECT_TRUE(std::equal(back->begin(), back->end(), s.begin(), s.end()));
  }
  // Bits 111110, 111111 and 1111 padded with zeros give digits 62, 63 and 60, which the URL-safe
  // alphabet writes as '-', '_' and '8'.
  EXPECT_EQ(encodeKey(std::vector<unsigned char>{0xfb, 0xff}), "-_8");  // url-safe alphabet
  EXPECT_FALSE(decodeKey("abc+"));   // standard alphabet is not key text
  // One character carries six bits, less than a byte. Empty text decodes to an empty result, which
  // seedFromKeyText then rejects for its length.
  EXPECT_FALSE(decodeKey("a"));      // cannot be a whole number of bytes
  EXPECT_TRUE(decodeKey(""));
}

// Only exactly 32 decoded bytes make a seed; 31, 33, empty text and characters outside the
// alphabet all give nothing.
TEST(KeyText, SeedsMustBe32Bytes) {
  EXPECT_FALSE(seedFromKeyText(encodeKey(std::vector<unsigned char>(31, 1))));
  EXPECT_FALSE(seedFromKeyText(encodeKey(std::vector<unsigned char>(33, 1))));
  EXPECT_FALSE(seedFromKeyText(""));
  EXPECT_FALSE(seedFromKeyText("not*key*text"));
  EXPECT_EQ(seedFromKeyText(encodeKey(seedOf(9))), seedOf(9));
}

TEST(KeyName, Normalization) {
  // CR and LF each become one space rather than collapsing. The ends are trimmed, names are cut to
  // 80 characters, and all-whitespace names become empty.
  EXPECT_EQ(normalizeKeyName("  my\r\nlaptop  "), "my  laptop");
  EXPECT_EQ(normalizeKeyName(std::string(100, 'x')), std::string(80, 'x'));
  EXPECT_EQ(normalizeKeyName(" \r\n \n "), "");
}

// The same seed gives the same public key and the same signature. A 64-byte signature is 86
// unpadded characters. The account id is "key:" plus 64 characters, and the handle is the first
// eight of them, in lowercase hex.
TEST(DeviceKeyTest, IdsHandleAndDeterministicSignatures) {
  DeviceKey a = DeviceKey::fromSeed(seedOf(1));
  DeviceKey b = DeviceKey::fromSeed(seedOf(1));
  EXPECT_EQ(a.publicKey(), b.publicKey());
  EXPECT_EQ(a.signProof("challenge", "name"), b.signProof("challenge", "name"));
  EXPECT_EQ(a.signProof("c", "").size(), 86u);
  std::string account = a.accountId();
  EXPECT_EQ(account.size(), 68u);
  EXPECT_EQ(account.rfind("key:", 0), 0u);
  EXPECT_EQ(a.handle(), account.substr(4, 8));
  EXPECT_EQ(a.handle().find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(DeviceKey::generate().publicKey(), DeviceKey::generate().publicKey());
}

TEST(DeviceKeyTest, ProofMessageAndVerification) {
  // The message is the version line, then the first, third and second arguments, each ended by a
  // newline; here the empty second argument leaves the closing "\n\n".
  EXPECT_EQ(keyProofMessage("C", "", "P"), "vora-key/1\nC\nP\n\n");
  DeviceKey k = DeviceKey::fromSeed(seedOf(3));
  std::string sig = k.signProof("chal", "my laptop");
  // Verification fails when the challenge, the name, the key or the signature differs; a short
  // signature returns false rather than throwing.
  EXPECT_TRUE(verifyKeyProof(k.publicKeyEncoded(), sig, "chal", "my laptop"));
  EXPECT_FALSE(verifyKeyProof(k.publicKeyEncoded(), sig, "chal", "other"));
  EXPECT_FALSE(verifyKeyProof(k.publicKeyEncoded(), sig, "other", "my laptop"));
  EXPECT_FALSE(verifyKeyProof(DeviceKey::fromSeed(seedOf(4)).publicKeyEncoded(), sig, "chal", "my laptop"));
  EXPECT_FALSE(verifyKeyProof(k.publicKeyEncoded(), "short", "chal", "my laptop"));
}

}  // namespace
}  // namespace vora
