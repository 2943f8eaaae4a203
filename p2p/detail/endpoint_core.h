// The engine behind an Endpoint. Internal to the peer library.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <QByteArray>
#include <QPointer>
#include <QTimer>
#include <QUdpSocket>

#include <gnutls/gnutls.h>
#include <ngtcp2/ngtcp2.h>

#include "p2p/endpoint.h"

namespace vora::p2p::detail {

class ConnCore;
class Dial;
class RelayClient;
struct Route;

// TLS 1.3 only, raw public keys only (both sides).
inline constexpr char kTlsPriority[] =
    "NORMAL:-VERS-ALL:+VERS-TLS1.3:+CTYPE-CLI-RAWPK:+CTYPE-SRV-RAWPK:-CTYPE-CLI-X509:"
    "-CTYPE-SRV-X509:%DISABLE_TLS13_COMPAT_MODE";

// The endpoint's TLS credentials: its raw Ed25519 public key and the private key.
class TlsIdentity {
 public:
  explicit TlsIdentity(const SecretKey& key);  // throws Error
  ~TlsIdentity();
  TlsIdentity(const TlsIdentity&) = delete;
  TlsIdentity& operator=(const TlsIdentity&) = delete;
  gnutls_certificate_credentials_t credentials() const { return cred_; }

 private:
  gnutls_certificate_credentials_t cred_ = nullptr;
};

class EndpointCore {
 public:
  EndpointCore(Endpoint* q, EndpointOptions options);  // throws Error
  ~EndpointCore();

  Endpoint* q;
  SecretKey secret;
  TlsIdentity tls;
  std::vector<QByteArray> alpns;
  AddressLookup lookup;
  QUrl relayUrl;
  std::map<QByteArray, std::shared_ptr<const Router::AcceptHandler>> handlers;
  bool closed = false;

  quint16 port() const { return port_; }
  bool hasIpv6() const { return ipv6_; }
  const sockaddr* localAddr() const { return reinterpret_cast<const sockaddr*>(&local_); }
  socklen_t localLen() const { return localLen_; }
  EndpointAddr address() const { return address_; }
  void refreshAddress();

  // Used by connections.
  void send(const Route& route, const uint8_t* data, size_t len);
  void addCid(const std::string& cid, ConnCore* c);
  void removeCid(const std::string& cid);
  void adopt(std::shared_ptr<ConnCore> c);
  void forget(ConnCore* c);
  void established(ConnCore* c);
  RelayClient* relay(const QString& url);
  void registerDial(const std::shared_ptr<Dial>& d);

  void close();

 private:
  void onReadyRead();
  void onRelayPacket(const QString& url, const PublicKey& from, const QByteArray& packet);
  void handle(const Route& route, const uint8_t* data, size_t len,
              std::vector<std::shared_ptr<ConnCore>>& touched);

  QUdpSocket* socket_ = nullptr;
  bool ipv6_ = false;
  quint16 port_ = 0;
  sockaddr_storage local_{};
  socklen_t localLen_ = 0;
  EndpointAddr address_;
  QTimer* addressPoll_ = nullptr;
  // Looked up by string_view for every packet, without making a string.
  struct CidHash {
    using is_transparent = void;
    size_t operator()(std::string_view v) const { return std::hash<std::string_view>{}(v); }
  };
  std::unordered_map<std::string, ConnCore*, CidHash, std::equal_to<>> cids_;
  std::map<ConnCore*, std::shared_ptr<ConnCore>> conns_;
  std::map<QString, RelayClient*> relays_;
  std::vector<std::weak_ptr<Dial>> dials_;
  // The route of the last datagram read; consecutive datagrams mostly share it.
  QHostAddress lastFrom_;
  quint16 lastFromPort_ = 0;
  std::unique_ptr<Route> lastRoute_;
  std::vector<uint8_t> buf_;
};

// Builds the socket address ngtcp2 gets for a host and port (IPv4-mapped IPv6 becomes IPv4).
void toSockaddr(const QHostAddress& host, quint16 port, sockaddr_storage& out, socklen_t& len);
QHostAddress plainHost(const QHostAddress& host);
uint64_t nowNs();

}  // namespace vora::p2p::detail
