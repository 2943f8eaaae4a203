/*
 * Runs each relay WebSocket from a signed challenge to the end of its connection, forwarding
 * binary frames between keys that proved themselves. `serve` authenticates the socket, then enrols
 * its key in `clients_`, which closes any older connection of that key. It then reads frames whose
 * leading key names the destination and swaps that key for the sender's. A local destination gets
 * the frame directly. Otherwise, with Redis, the frame is published on the destination key's
 * channel, and the service holding that key delivers it in `fromOtherService`. `clients_` is
 * shared by the coroutines and the Redis callbacks and is read or written only under `mutex_`.
 * Sends and closes happen after the lock is let go.
 */
#include "service/ops/metrics.h"
#include "service/relay/packet_relay.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <sodium.h>

#include "app/core/json_read.h"
#include "p2p/relay_protocol.h"
#include "service/api/requests.h"
#include "service/cluster/redis_link.h"
#include "service/http/server.h"

namespace vora::service {

namespace relay = vora::p2p::relay;

namespace {

// Protocol close codes are plain numbers, cast into the socket's enum.
WebSocket::CloseCode closeCode(uint16_t code) { return static_cast<WebSocket::CloseCode>(code); }

// A key's channel carries 'p' + sender key + packet, or 'r' + the id of a service where the key
// connected anew.
constexpr char kPacket = 'p', kReplaced = 'r';

// Two lower-case hex digits per byte, so a key starting 0x0a 0xff gives "vora:relay:0aff…".
std::string channelOf(const PacketRelay::Key& key) {
  static const char* digits = "0123456789abcdef";
  std::string out = "vora:relay:";
  for (uint8_t b : key) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// The service id's raw bytes. The 'r' message carries them, and they are compared against again to
// recognise this service's own announcement.
std::string serviceBytes(uint64_t id) { return std::string(reinterpret_cast<const char*>(&id), sizeof id); }

// A base64 string field decoded to exactly `size` bytes. A missing field, a wrong type, bad base64
// or a wrong length all give nullopt.
std::optional<std::vector<uint8_t>> field(const Json& msg, std::string_view name, size_t size) {
  const Json* v = jr::at(msg, name);
  if (!v || !v->is_string()) return std::nullopt;
  auto bytes = jr::base64Decode(v->get<std::string>());
  if (!bytes || bytes->size() != size) return std::nullopt;
  return bytes;
}

}  // namespace

asio::awaitable<bool> PacketRelay::authenticate(const std::shared_ptr<WebSocket>& ws, Key& key) {
  std::vector<uint8_t> challenge(relay::kChallengeSize);
  // A fresh random challenge per connection, so a signature made for one connection does not prove
  // a key on another.
  randombytes_buf(challenge.data(), challenge.size());
  Json hello = Json::object();
  hello[std::string(relay::kChallengeField)] = jr::base64Encode(challenge);
  ws->send(hello.dump());

  asio::steady_timer deadline(co_await asio::this_coro::executor);
  deadline.expires_after(std::chrono::milliseconds(relay::kHandshakeTimeoutMs));
  // Firing closes the socket, which ends the pending read below. Cancelling gives an error code,
  // and `!ec` skips the close.
  deadline.async_wait([ws](const boost::system::error_code& ec) {
    if (!ec) ws->close(closeCode(relay::kCloseUnauthorized), "handshake timed out");
  });
  auto answer = co_await ws->read();
  deadline.cancel();
  if (!answer) co_return false;

  std::optional<Json> msg;
  // A binary answer is never parsed, so `msg` stays empty and both fields are missing.
  if (!answer->binary) msg = parseUntrusted(answer->data);
  auto pub = msg ? field(*msg, relay::kKeyField, relay::kKeySize) : std::nullopt;
  auto sig = msg ? field(*msg, relay::kSigField, relay::kSignatureSize) : std::nullopt;
  const std::string proof = relay::proofMessage(challenge);
  // The offered key must verify an Ed25519 detached signature over
  // `relay::proofMessage(challenge)`. Only then is the key copied out.
  if (!pub || !sig ||
      crypto_sign_verify_detached(sig->data(), reinterpret_cast<const unsigned char*>(proof.data()),
                                  proof.size(), pub->data()) != 0) {
    ws->close(closeCode(relay::kCloseUnauthorized), "unauthorized");
    // Stay until the close is through, so that it carries this code.
    while (co_await ws->read()) {
    }
    co_return false;
  }
  std::copy(pub->begin(), pub->end(), key.begin());
  co_return true;
}

asio::awaitable<void> PacketRelay::serve(std::shared_ptr<WebSocket> ws) {
  Key key{};
  if (!co_await authenticate(ws, key)) co_return;
  enroll(key, ws);
  Json ready = Json::object();
  ready[std::string(relay::kReadyField)] = true;
  ws->send(ready.dump());

  // The sender's key as raw bytes, put in front of every packet it forwards.
  const std::string from(reinterpret_cast<const char*>(key.data()), key.size());
  FloodGate bytes(settings_.byteRate, settings_.byteBurst);
  while (auto message = co_await ws->read()) {
    const std::string& frame = message->data;
    // A frame is destination key plus packet. It must be binary, carry at least one packet byte,
    // and its packet may not exceed kMaxPacket. A frame exactly the key's length is skipped.
    if (!message->binary || frame.size() <= relay::kKeySize ||
        frame.size() - relay::kKeySize > relay::kMaxPacket) {
      continue;
    }
    // Over its byte rate a sender loses packets, as on a congested path; QUIC recovers.
    if (!bytes.take(static_cast<double>(frame.size()))) continue;
    Key to;
    std::memcpy(to.data(), frame.data(), to.size());
    auto dest = find(to);
    if (!dest && redis_) {
      // Perhaps another service holds the key; Redis says whether anyone took the packet.
      std::string out;
      // The message is 'p', then the sender's key, then the packet. The destination key is left
      // out because the channel name carries it.
      out.reserve(frame.size() + 1);
      out += kPacket;
      out.append(from);
      out.append(frame, relay::kKeySize, std::string::npos);
      redis_->publish(channelOf(to), std::move(out), false, [](long long receivers) {
        // The callback gets the number of receivers of the publish. None counts as dropped, any as
        // handed out.
        metrics::add(receivers > 0 ? metrics::Counter::RelayPacketsOut : metrics::Counter::RelayDropped);
      });
      continue;
    }
    if (!dest) {
      metrics::add(metrics::Counter::RelayDropped);
      continue;
    }
    metrics::add(metrics::Counter::RelayPackets);
    std::string out;
    out.reserve(frame.size());
    // The forwarded frame is the same length as the one read, with the sender's key in place of
    // the destination's.
    out.append(from);
    out.append(frame, relay::kKeySize, std::string::npos);
    dest->send(std::move(out), true);
  }
  // `leave` removes the slot only while it still holds this connection's id. A connection already
  // replaced leaves the newer entry alone.
  leave(key, ws->id());
}

void PacketRelay::enroll(const Key& key, const std::shared_ptr<WebSocket>& ws) {
  std::shared_ptr<WebSocket> previous;
  {
    std::lock_guard lock(mutex_);
    // `operator[]` makes an empty slot for a key not seen before. `previous` is then null, and the
    // subscription starts as 0.
    Client& slot = clients_[key];
    previous = slot.ws.lock();
    uint64_t subscription = slot.subscription;
    const uint64_t connection = ws->id();
    if (redis_) {
      // Subscribed again even over an older connection's subscription, whose leave then
      // finds itself replaced; the other services drop their own connections of this key.
      subscription = redis_->subscribe(channelOf(key), [this, key, connection](std::string_view m) {
        // The callback carries the connection id, so a message it hears is checked against
        // whichever connection now holds the slot.
        fromOtherService(key, connection, m);
      });
      // Announces on the key's channel that the key connected here, with this service's id. This
      // service hears the announcement too, and `fromOtherService` ignores it.
      redis_->publish(channelOf(key), kReplaced + serviceBytes(redis_->id()), true);
    }
    // The whole slot is replaced: the socket as a weak pointer, the connection id that `leave` and
    // `fromOtherService` compare, and the current subscription.
    slot = Client{ws, connection, subscription};
  }
  // One connection per key: the newest wins.
  if (previous && previous != ws) previous->close(closeCode(relay::kCloseReplaced), "replaced");
}

void PacketRelay::leave(const Key& key, uint64_t id) {
  std::lock_guard lock(mutex_);
  auto it = clients_.find(key);
  // If the key is unknown or a newer connection holds the slot, there is nothing to undo.
  if (it == clients_.end() || it->second.id != id) return;
  if (redis_) redis_->unsubscribe(channelOf(key), it->second.subscription);
  clients_.erase(it);
}

void PacketRelay::fromOtherService(const Key& key, uint64_t connection, std::string_view message) {
  if (message.empty()) return;
  if (message[0] == kReplaced) {
    // This service's own announcement from `enroll` comes back on the channel and is ignored here.
    if (message.substr(1) == serviceBytes(redis_->id())) return;
    std::shared_ptr<WebSocket> older;
    {
      std::lock_guard lock(mutex_);
      auto it = clients_.find(key);
      // Closes only when the slot still belongs to the connection this subscription was made for.
      if (it != clients_.end() && it->second.id == connection) older = it->second.ws.lock();
    }
    if (older) older->close(closeCode(relay::kCloseReplaced), "replaced");
    return;
  }
  // A packet message needs 'p', the sender's key, and at least one packet byte.
  if (message[0] != kPacket || message.size() <= 1 + relay::kKeySize) return;
  auto dest = find(key);
  if (!dest) return;
  metrics::add(metrics::Counter::RelayPacketsIn);
  // Delivered as sender key plus packet, the same shape as a locally forwarded frame.
  dest->send(std::string(message.substr(1)), true);
}

std::shared_ptr<WebSocket> PacketRelay::find(const Key& key) const {
  std::lock_guard lock(mutex_);
  auto it = clients_.find(key);
  // A socket already destroyed gives null, the same as no holder.
  return it == clients_.end() ? nullptr : it->second.ws.lock();
}

size_t PacketRelay::clientCount() const {
  std::lock_guard lock(mutex_);
  return clients_.size();
}

void addPacketRelayRoutes(Router& router, PacketRelay& relay) {
  WebSocketOptions options;
  // Limits for QUIC packets rather than chat lines: up to 5000 frames a second, with bursts to
  // 10000.
  options.framesPerSecond = 5000;
  options.frameBurst = 10000;
  // The largest message is the protocol's frame size, and the outgoing queue is bounded by its
  // queue limit.
  options.maxMessageBytes = relay::kMaxFrame;
  options.maxQueuedMessages = relay::kMaxQueuedFrames;
  router.addWebSocket(std::string(relay::kPath),
                      [&relay](std::shared_ptr<WebSocket> ws) { return relay.serve(std::move(ws)); },
                      options);
}

}  // namespace vora::service
