// The peer endpoint: one UDP socket (IPv4 and IPv6) running QUIC with TLS 1.3, authenticated
// on both sides by the endpoints' raw Ed25519 public keys, plus an optional relay.
//
// Typical use:
//   p2p::initRuntime();
//   auto ep = p2p::Endpoint::bind({.secretKey = key, .alpns = {"vora-talk/1"}, ...});
//   p2p::Router router(*ep);
//   router.accept("vora-talk/1", [](p2p::Connection c) -> QCoro::Task<> { ... });
//   router.spawn();
//   p2p::Connection c = co_await ep->connect(peerAddr, "vora-talk/1");
//
// Everything runs on the thread that owns the endpoint (the Qt event loop); no other threads.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QCoro/QCoroTask>

#include "p2p/connection.h"
#include "p2p/endpoint_addr.h"
#include "p2p/error.h"
#include "p2p/identity.h"

namespace vora::p2p {

namespace detail {
class EndpointCore;
}

// Checks that the crypto libraries are usable. Safe to call more than once; throws Error.
void initRuntime();

// The relay URL for a service base URL: "http" becomes "ws", "https" becomes "wss" and the
// relay path is appended to the base path. An empty or non-HTTP URL gives an empty URL.
QUrl relayUrlForService(const QUrl& serviceBase);

// Answers the address of a peer known only by its id, or nothing.
using AddressLookup = std::function<std::optional<EndpointAddr>(const PublicKey&)>;

struct EndpointOptions {
  // Without a key the endpoint makes a fresh random identity.
  std::optional<SecretKey> secretKey;
  // The application protocols this endpoint accepts, in order of preference.
  std::vector<QByteArray> alpns;
  // Consulted when connect() is given an address with neither a relay nor direct addresses.
  AddressLookup addressLookup;
  // The home relay (ws:// or wss://); empty: reachable only directly.
  QUrl relayUrl;
  // 0 picks a free port.
  quint16 port = 0;
};

class Endpoint : public QObject {
  Q_OBJECT

 public:
  // How long connect() waits for the direct addresses before it also tries the relay, the gap
  // between direct attempts, and its overall deadline.
  static constexpr int kRelayFallbackMs = 1000;
  static constexpr int kDirectStaggerMs = 150;
  static constexpr int kConnectTimeoutMs = 10000;

  // Binds the UDP socket and starts the relay connection. Throws Error.
  static std::unique_ptr<Endpoint> bind(EndpointOptions options);
  ~Endpoint() override;

  PublicKey id() const;
  const SecretKey& secretKey() const;
  quint16 port() const;

  // The current own address: id, home relay and the host's interface addresses (non-loopback
  // ones first, then loopback) with the bound port.
  EndpointAddr address() const;

  // Dials `addr` for the application protocol `alpn`. Direct addresses are tried first, one
  // every kDirectStaggerMs; the relay joins after kRelayFallbackMs (at once when the address has
  // no direct addresses or all direct attempts failed). The first handshake to finish wins. The
  // peer must prove the key `addr.id`. Throws Error.
  QCoro::Task<Connection> connect(EndpointAddr addr, QByteArray alpn);

  // Ends every connection (the peers are told) and stops accepting and relaying. Idempotent.
  void close();
  bool isClosed() const;

 signals:
  // Emitted whenever address() changes (interfaces are re-read every few seconds).
  void addressChanged(const vora::p2p::EndpointAddr& address);

 private:
  friend class Router;
  explicit Endpoint(EndpointOptions options);
  std::unique_ptr<detail::EndpointCore> d_;
};

// Hands each incoming connection to the accept handler of its negotiated protocol. A protocol the
// endpoint serves but without a handler (or before spawn, or after shutdown) is refused.
class Router {
 public:
  // Started for every accepted connection and not awaited; it is kept alive until its coroutine
  // ends, so a coroutine lambda may use its captures.
  using AcceptHandler = std::function<QCoro::Task<void>(Connection)>;

  explicit Router(Endpoint& endpoint);
  ~Router();

  Router& accept(const QByteArray& alpn, AcceptHandler handler);
  void spawn();
  // Stops accepting; established connections stay open.
  void shutdown();

 private:
  QPointer<Endpoint> endpoint_;
  std::vector<std::pair<QByteArray, std::shared_ptr<const AcceptHandler>>> handlers_;
  bool running_ = false;
};

}  // namespace vora::p2p
