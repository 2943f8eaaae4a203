// The peer packet relay at "/v1/relay" (protocol in p2p/relay_protocol.h): an endpoint proves
// its Ed25519 key by signing a challenge, then exchanges opaque packets addressed by key. The
// relay never sees what the packets carry.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "service/core/settings.h"
#include "service/http/router.h"

namespace vora::service {

class PacketRelay {
 public:
  using Key = std::array<uint8_t, 32>;

  explicit PacketRelay(const RelaySettings& settings) : settings_(settings) {}

  // Runs one relay client from its handshake to its end.
  asio::awaitable<void> serve(std::shared_ptr<WebSocket> ws);
  size_t clientCount() const;

 private:
  struct Client {
    std::weak_ptr<WebSocket> ws;
    uint64_t id = 0;
  };
  asio::awaitable<bool> authenticate(const std::shared_ptr<WebSocket>& ws, Key& key);
  void enroll(const Key& key, const std::shared_ptr<WebSocket>& ws);
  void leave(const Key& key, uint64_t id);
  std::shared_ptr<WebSocket> find(const Key& key) const;

  const RelaySettings& settings_;
  mutable std::mutex mutex_;
  std::map<Key, Client> clients_;
};

// Registers the relay's WebSocket endpoint with its own limits: a high message rate (QUIC
// packets, not chat lines), messages of a key plus the largest packet, and a bounded outgoing
// queue that drops when full.
void addPacketRelayRoutes(Router& router, PacketRelay& relay);

}  // namespace vora::service
