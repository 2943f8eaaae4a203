// The packet relay's WebSocket protocol, shared by the peer library (client) and the service
// (server). Qt-free and header-only.
//
// 1. The client opens a WebSocket to the relay URL (by default the service base URL with the
//    path kPath, "ws" for "http" and "wss" for "https").
// 2. The server sends one text frame {"challenge": base64 of kChallengeSize random bytes}.
// 3. The client answers with one text frame {"key": base64 of its 32-byte Ed25519 public key,
//    "sig": base64 of the 64-byte Ed25519 signature of proofMessage(challenge)}.
// 4. The server checks the signature and answers {"ready": true}; on any fault it closes the
//    socket with kCloseUnauthorized. A second connection proving the same key replaces the
//    first, which the server closes with kCloseReplaced.
// 5. From then on every binary frame from the client is 32 bytes of destination key followed
//    by one opaque packet; the server forwards it to the destination as 32 bytes of source key
//    followed by the packet. Packets longer than kMaxPacket bytes (or empty) are dropped, as are
//    packets for keys that are not connected; a frame longer than kMaxFrame closes the socket.
//    Each client's outgoing queue holds at most kMaxQueuedFrames frames (and a byte budget) and
//    drops new frames while full; each sender has a byte rate beyond which its packets are
//    dropped. Text frames after the handshake are ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vora::p2p::relay {

inline constexpr std::string_view kPath = "/v1/relay";
inline constexpr std::string_view kProofDomain = "vora-relay/1\n";

inline constexpr std::string_view kChallengeField = "challenge";
inline constexpr std::string_view kKeyField = "key";
inline constexpr std::string_view kSigField = "sig";
inline constexpr std::string_view kReadyField = "ready";

inline constexpr size_t kKeySize = 32;
inline constexpr size_t kChallengeSize = 32;
inline constexpr size_t kSignatureSize = 64;
// A little above the largest UDP payload the QUIC endpoint sends.
inline constexpr size_t kMaxPacket = 2048;
inline constexpr size_t kMaxFrame = 2 * kMaxPacket;
inline constexpr size_t kMaxQueuedFrames = 256;
// The handshake must finish within this time or the server closes the socket.
inline constexpr int kHandshakeTimeoutMs = 10'000;

inline constexpr uint16_t kCloseUnauthorized = 4401;
inline constexpr uint16_t kCloseReplaced = 4409;

// The bytes a client signs: the domain text followed by the raw challenge bytes.
inline std::string proofMessage(std::span<const uint8_t> challenge) {
  std::string m(kProofDomain);
  m.append(reinterpret_cast<const char*>(challenge.data()), challenge.size());
  return m;
}

}  // namespace vora::p2p::relay
