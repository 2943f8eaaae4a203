// The peer packet relay at "/v1/relay" (protocol in p2p/relay_protocol.h): an endpoint proves
// its Ed25519 key by signing a challenge, then exchanges opaque packets addressed by key. The
// relay never sees what the packets carry. With Redis, a packet for a key another service holds
// goes there through the key's channel, and a key connecting anew ends its older connection on
// any service.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "service/core/settings.h"
#include "service/http/router.h"

namespace vora::service {

class RedisLink;

class PacketRelay {
 public:
  using Key = std::array<uint8_t, 32>;

  // `redis` is null for a service on its own.
  PacketRelay(const RelaySettings& settings, RedisLink* redis) : settings_(settings), redis_(redis) {}

  // Runs one relay client from its handshake to its end.
  asio::awaitable<void> serve(std::shared_ptr<WebSocket> ws);
  size_t clientCount() const;

 private:
  struct Client {
    std::weak_ptr<WebSocket> ws;
    uint64_t id = 0;
    uint64_t subscription = 0;  // of the key's channel, with Redis
  };
  asio::awaitable<bool> authenticate(const std::shared_ptr<WebSocket>& ws, Key& key);
  void enroll(const Key& key, const std::shared_ptr<WebSocket>& ws);
  void leave(const Key& key, uint64_t id);
  std::shared_ptr<WebSocket> find(const Key& key) const;
  // A message on a key's channel: a packet for it, or word that it connected elsewhere.
  void fromOtherService(const Key& key, uint64_t connection, std::string_view message);

  const RelaySettings& settings_;
  RedisLink* redis_;
  mutable std::mutex mutex_;
  std::map<Key, Client> clients_;
};

// Registers the relay's WebSocket endpoint with its own limits: a high message rate (QUIC
// packets, not chat lines), messages of a key plus the largest packet, and a bounded outgoing
// queue that drops when full.
void addPacketRelayRoutes(Router& router, PacketRelay& relay);

}  // namespace vora::service
