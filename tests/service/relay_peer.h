// A packet relay client with its own Ed25519 key, over the blocking test WebSocket.
#pragma once

#include <sodium.h>

#include <array>
#include <string>
#include <vector>

#include "p2p/relay_protocol.h"
#include "tests/support/http_client.h"

namespace vora::test {

struct RelayPeer {
  // Signs the relay's proof message for the hello's challenge with a fresh Ed25519 key, then sends
  // key and signature base64-encoded. A failed connect, a missing challenge or any other reply
  // leaves ready false.
  explicit RelayPeer(uint16_t port, int receiveBufferBytes = 0) {
    crypto_sign_keypair(pub.data(), secret.data());
    if (!ws.connect(port, std::string(p2p::relay::kPath), receiveBufferBytes)) return;
    auto hello = ws.read();
    auto challenge = hello ? jr::base64Decode(jr::textOr(jr::parse(*hello).value_or(Json()),
                                                         p2p::relay::kChallengeField, ""))
                           : std::nullopt;
    if (!challenge) return;
    const std::string proof = p2p::relay::proofMessage(*challenge);
    std::vector<uint8_t> sig(crypto_sign_BYTES);
    crypto_sign_detached(sig.data(), nullptr, reinterpret_cast<const unsigned char*>(proof.data()),
                         proof.size(), secret.data());
    ws.sendJson({{std::string(p2p::relay::kKeyField), jr::base64Encode({pub.begin(), pub.end()})},
                 {std::string(p2p::relay::kSigField), jr::base64Encode(sig)}});
    ready = ws.read() == std::optional<std::string>(R"({"ready":true})");
  }
  // The raw 32-byte public key, which the relay uses as the peer's address.
  std::string key() const { return std::string(pub.begin(), pub.end()); }
  // A packet travels as one binary frame: the recipient's key followed by the payload.
  bool sendTo(const RelayPeer& to, const std::string& packet) { return ws.sendBinary(to.key() + packet); }
  // Reads until the relay has been quiet for a moment; the frames read, in order.
  std::vector<std::string> drain() {
    // Stops at the first read that waits 500 ms without a frame.
    std::vector<std::string> frames;
    while (auto m = ws.read(std::chrono::milliseconds(500))) frames.push_back(*m);
    return frames;
  }

  std::array<uint8_t, crypto_sign_PUBLICKEYBYTES> pub{};
  std::array<uint8_t, crypto_sign_SECRETKEYBYTES> secret{};
  WsClient ws;
  bool ready = false;
};

}  // namespace vora::test
