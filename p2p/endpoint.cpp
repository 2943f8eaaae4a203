/*
 * Holds the runtime checks, relay URL and address conversions, the TLS identity built from the
 * endpoint's Ed25519 seed, the dialling race, the endpoint engine and the public Endpoint and
 * Router wrappers. Incoming datagrams, from the UDP socket or a relay, go through `handle`, which
 * finds the connection by destination connection id or accepts a new one, then calls `receive`.
 * Each connection touched by a batch gets one `afterReceive` when the batch ends, all inside a
 * RunQueue scope so waiters resume only afterwards. Router installs handlers in the engine's map
 * by ALPN, and `established` posts the matching one for each new server connection. `close` tears
 * everything down in a fixed order.
 */
#include "p2p/endpoint.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include <netinet/in.h>

#include <QNetworkInterface>

#include <gnutls/abstract.h>
#include <ngtcp2/ngtcp2_crypto.h>
#include <sodium.h>

#include "p2p/detail/conn_core.h"
#include "p2p/detail/endpoint_core.h"
#include "p2p/detail/relay_client.h"
#include "p2p/relay_protocol.h"

namespace vora::p2p {

// Throws before any endpoint exists when libsodium cannot start or GnuTLS or ngtcp2 is too old;
// `bind` runs it on every call.
void initRuntime() {
  if (sodium_init() < 0) throw Error("libsodium cannot be initialised");
  if (!gnutls_check_version("3.7.2")) throw Error("GnuTLS 3.7.2 or newer is needed");
  const ngtcp2_info* info = ngtcp2_version(0);
  if (!info || info->version_num < 0x000c00) throw Error("ngtcp2 0.12 or newer is needed");
}

QUrl relayUrlForService(const QUrl& serviceBase) {
  if (!serviceBase.isValid()) return {};
  const QString scheme = serviceBase.scheme().toLower();
  QUrl url = serviceBase;
  if (scheme == QLatin1String("http")) {
    url.setScheme(QStringLiteral("ws"));
  } else if (scheme == QLatin1String("https")) {
    url.setScheme(QStringLiteral("wss"));
  } else {
    return {};
  }
  QString path = url.path();
  while (path.endsWith(QLatin1Char('/'))) path.chop(1);
  url.setPath(path + QString::fromLatin1(relay::kPath.data(), static_cast<qsizetype>(relay::kPath.size())));
  url.setQuery(QString());
  url.setFragment(QString());
  return url;
}

namespace detail {

uint64_t nowNs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

// An IPv4-mapped IPv6 address becomes plain IPv4 so it compares equal to the same peer seen over
// IPv4; every other address is returned unchanged.
QHostAddress plainHost(const QHostAddress& host) {
  bool isV4 = false;
  const quint32 v4 = host.toIPv4Address(&isV4);
  if (isV4 && host.protocol() != QAbstractSocket::IPv4Protocol) return QHostAddress(v4);
  return host;
}

// `toIPv4Address` succeeds for both plain and IPv4-mapped addresses, so both yield a
// `sockaddr_in`; only true IPv6 keeps its scope id.
void toSockaddr(const QHostAddress& host, quint16 port, sockaddr_storage& out, socklen_t& len) {
  std::memset(&out, 0, sizeof out);
  bool isV4 = false;
  const quint32 v4 = host.toIPv4Address(&isV4);
  if (isV4) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(v4);
    std::memcpy(&out, &sa, sizeof sa);
    len = sizeof sa;
    return;
  }
  sockaddr_in6 sa{};
  sa.sin6_family = AF_INET6;
  sa.sin6_port = htons(port);
  const Q_IPV6ADDR v6 = host.toIPv6Address();
  std::memcpy(&sa.sin6_addr, &v6, 16);
  sa.sin6_scope_id = static_cast<uint32_t>(host.scopeId().toUInt());
  std::memcpy(&out, &sa, sizeof sa);
  len = sizeof sa;
}

QString normalRelayUrl(const QString& url);

namespace {

QHostAddress hostOf(const SocketAddr& a) {
  if (a.family == SocketAddr::Family::v4) {
    return QHostAddress(static_cast<quint32>(a.ip[0]) << 24 | static_cast<quint32>(a.ip[1]) << 16 |
                        static_cast<quint32>(a.ip[2]) << 8 | a.ip[3]);
  }
  Q_IPV6ADDR v6;
  std::memcpy(&v6, a.ip.data(), 16);
  return QHostAddress(v6);
}

// Gives nullopt for a host that is neither IPv4 nor IPv6, such as a null address.
std::optional<SocketAddr> socketAddrOf(const QHostAddress& host, quint16 port) {
  bool isV4 = false;
  const quint32 v4 = host.toIPv4Address(&isV4);
  if (isV4) {
    return SocketAddr::v4({static_cast<uint8_t>(v4 >> 24), static_cast<uint8_t>(v4 >> 16),
                           static_cast<uint8_t>(v4 >> 8), static_cast<uint8_t>(v4)},
                          port);
  }
  if (host.protocol() != QAbstractSocket::IPv6Protocol) return std::nullopt;
  const Q_IPV6ADDR v6 = host.toIPv6Address();
  std::array<uint8_t, 16> ip;
  std::memcpy(ip.data(), &v6, 16);
  return SocketAddr::v6(ip, port);
}

// RFC 8410 PKCS#8 wrapping of an Ed25519 seed.
constexpr uint8_t kEd25519Pkcs8Prefix[] = {0x30, 0x2e, 0x02, 0x01, 0x00, 0x30, 0x05, 0x06,
                                           0x03, 0x2b, 0x65, 0x70, 0x04, 0x22, 0x04, 0x20};

}  // namespace

// ---------------------------------------------------------------------------------------------
// TLS identity

TlsIdentity::TlsIdentity(const SecretKey& key) {
  // Wraps the 32-byte seed in a DER private key, imports it, derives the public key, and exports
  // both its SubjectPublicKeyInfo and its raw curve point.
  if (gnutls_certificate_allocate_credentials(&cred_) != 0) throw Error("cannot allocate TLS credentials");
  std::array<uint8_t, sizeof kEd25519Pkcs8Prefix + 32> der{};
  std::memcpy(der.data(), kEd25519Pkcs8Prefix, sizeof kEd25519Pkcs8Prefix);
  std::memcpy(der.data() + sizeof kEd25519Pkcs8Prefix, key.seed().data(), 32);
  gnutls_datum_t derDatum{der.data(), static_cast<unsigned>(der.size())};

  gnutls_privkey_t priv = nullptr;
  gnutls_pubkey_t pub = nullptr;
  gnutls_datum_t spki{};
  gnutls_datum_t x{};
  gnutls_ecc_curve_t curve{};
  // The chain stops at the first failing step, since each one needs the result of the previous.
  bool ok = gnutls_privkey_init(&priv) == 0 &&
            gnutls_privkey_import_x509_raw(priv, &derDatum, GNUTLS_X509_FMT_DER, nullptr, 0) == 0 &&
            gnutls_pubkey_init(&pub) == 0 && gnutls_pubkey_import_privkey(pub, priv, 0, 0) == 0 &&
            gnutls_pubkey_export2(pub, GNUTLS_X509_FMT_DER, &spki) == 0 &&
            gnutls_pubkey_export_ecc_raw2(pub, &curve, &x, nullptr, 0) == 0;
  // The buffer holding the seed is wiped right after the import attempt, whether or not it
  // succeeded.
  sodium_memzero(der.data(), der.size());
  // The TLS key must be the very key the endpoint id names.
  ok = ok && curve == GNUTLS_ECC_CURVE_ED25519 && x.size == 32 &&
       std::memcmp(x.data, key.publicKey().data(), 32) == 0;
  gnutls_pcert_st pcert{};
  ok = ok && gnutls_pcert_import_rawpk_raw(&pcert, &spki, GNUTLS_X509_FMT_DER, 0, 0) == 0;
  // On success the credentials take ownership of both `priv` and `pcert`. On failure `pcert` is
  // freed only if its import got that far.
  if (ok && gnutls_certificate_set_key(cred_, nullptr, 0, &pcert, 1, priv) == 0) {
    priv = nullptr;  // owned by the credentials now, like the certificate
  } else {
    if (ok) gnutls_pcert_deinit(&pcert);
    ok = false;
  }
  // The temporary exports and the public key are freed on every path; `priv` only when it was not
  // handed over.
  if (x.data) gnutls_free(x.data);
  if (spki.data) gnutls_free(spki.data);
  if (pub) gnutls_pubkey_deinit(pub);
  if (priv) gnutls_privkey_deinit(priv);
  // `cred_` is set to null after freeing, so the destructor does nothing for a half-built
  // identity.
  if (!ok) {
    gnutls_certificate_free_credentials(cred_);
    cred_ = nullptr;
    throw Error("cannot make the TLS identity from the endpoint key");
  }
}

TlsIdentity::~TlsIdentity() {
  if (cred_) gnutls_certificate_free_credentials(cred_);
}

// ---------------------------------------------------------------------------------------------
// Dialling: direct addresses one after the other, the relay after a while; the first
// handshake to finish wins.

class Dial : public std::enable_shared_from_this<Dial> {
 public:
  // Lives in a shared_ptr that the endpoint holds only weakly. Every timer and phase callback
  // reaches it through a weak pointer, so a destroyed Dial is never touched.
  Dial(EndpointCore* ep, EndpointAddr addr, QByteArray alpn)
      : ep_(ep), addr_(std::move(addr)), alpn_(std::move(alpn)) {}
  ~Dial() {
    for (QTimer* t : {&directTimer_, &relayTimer_, &deadline_}) t->stop();
  }

  void start() {
    for (const SocketAddr& a : addr_.direct) {
      // IPv6 targets are skipped when the socket is bound to IPv4 only.
      if (a.family == SocketAddr::Family::v6 && !ep_->hasIpv6()) continue;
      direct_.push_back(a);
    }
    hasRelay_ = !addr_.relayUrl.empty();
    if (direct_.empty() && !hasRelay_) {
      fail("the address has neither direct addresses nor a relay");
      return;
    }
    auto weak = weak_from_this();
    for (QTimer* t : {&directTimer_, &relayTimer_, &deadline_}) {
      t->setSingleShot(true);
      t->setTimerType(Qt::PreciseTimer);
    }
    QObject::connect(&directTimer_, &QTimer::timeout, [weak] {
      if (auto d = weak.lock()) d->startNextDirect();
    });
    QObject::connect(&relayTimer_, &QTimer::timeout, [weak] {
      if (auto d = weak.lock()) d->startRelay();
    });
    QObject::connect(&deadline_, &QTimer::timeout, [weak] {
      if (auto d = weak.lock()) d->fail("connect timed out");
    });
    deadline_.start(Endpoint::kConnectTimeoutMs);
    // With no direct addresses the relay starts at once; otherwise it waits `kRelayFallbackMs`.
    // The deadline bounds the whole dial either way.
    if (hasRelay_) relayTimer_.start(direct_.empty() ? 0 : Endpoint::kRelayFallbackMs);
    startNextDirect();
  }

  void abort(const std::string& why) { fail(why); }

  bool done = false;
  std::shared_ptr<ConnCore> winner;
  std::string error;
  WaitList wait;

 private:
  void startNextDirect() {
    if (done || next_ >= direct_.size()) return;
    const SocketAddr& a = direct_[next_++];
    launch(Route::direct(hostOf(a), a.port));
    // The next direct address is tried after `kDirectStaggerMs` unless something sooner (a failure
    // or a win) advances it.
    if (!done && next_ < direct_.size()) directTimer_.start(Endpoint::kDirectStaggerMs);
  }

  void startRelay() {
    if (done || relayStarted_) return;
    relayStarted_ = true;
    launch(Route::relay(normalRelayUrl(QString::fromStdString(addr_.relayUrl)), addr_.id));
  }

  void launch(Route route) {
    try {
      // `dial` throws on setup failure; the message is kept and `attemptChanged` still runs, so a
      // dial whose every attempt fails moves on at once.
      auto c = ConnCore::dial(ep_, std::move(route), addr_.id, alpn_);
      c->onPhaseChange = [weak = weak_from_this()] {
        if (auto d = weak.lock()) d->attemptChanged();
      };
      attempts_.push_back(std::move(c));
    } catch (const Error& e) {
      lastError_ = e.what();
    }
    attemptChanged();
  }

  // The first established attempt in launch order wins. Once every attempt is closed it falls back
  // to the next direct address at once, then to the relay, and finally fails.
  void attemptChanged() {
    if (done) return;
    bool allClosed = true;
    for (const auto& c : attempts_) {
      if (c->phase() == ConnCore::Phase::established) {
        win(c);
        return;
      }
      if (c->phase() != ConnCore::Phase::closed) allClosed = false;
    }
    if (!allClosed) return;
    if (next_ < direct_.size()) {
      // Every attempt so far failed: go on with the next address at once.
      directTimer_.stop();
      startNextDirect();
      return;
    }
    if (hasRelay_ && !relayStarted_) {
      relayTimer_.stop();
      startRelay();
      return;
    }
    fail(bestError());
  }

  // A failure containing "does not match" beats every other; otherwise the last non-empty attempt
  // failure counts, then a launch error, then a generic message.
  std::string bestError() const {
    std::string best = lastError_.empty() ? "connect failed" : lastError_;
    for (const auto& c : attempts_) {
      const std::string& f = c->failure();
      if (f.empty()) continue;
      if (f.find("does not match") != std::string::npos) return f;
      best = f;
    }
    return best;
  }

  void win(const std::shared_ptr<ConnCore>& c) {
    done = true;
    winner = c;
    // Cleared so later phase changes of the winning connection no longer reach this finished dial.
    winner->onPhaseChange = nullptr;
    stopAll(c.get());
    wait.wakeAll();
  }

  void fail(const std::string& why) {
    if (done) return;
    done = true;
    error = why;
    stopAll(nullptr);
    wait.wakeAll();
  }

  // The list is moved out and each loser's callback cleared before `closeWith`, so closing the
  // losers cannot re-enter `attemptChanged` on the list being walked.
  void stopAll(ConnCore* keep) {
    for (QTimer* t : {&directTimer_, &relayTimer_, &deadline_}) t->stop();
    auto attempts = std::move(attempts_);
    for (const auto& c : attempts) {
      if (c.get() == keep) continue;
      c->onPhaseChange = nullptr;
      c->closeWith(CloseInfo{CloseInfo::By::local, true, 0, "superseded"});
    }
  }

  EndpointCore* ep_;
  EndpointAddr addr_;
  QByteArray alpn_;
  std::vector<SocketAddr> direct_;
  size_t next_ = 0;
  bool hasRelay_ = false;
  bool relayStarted_ = false;
  std::vector<std::shared_ptr<ConnCore>> attempts_;
  std::string lastError_;
  QTimer directTimer_;
  QTimer relayTimer_;
  QTimer deadline_;
};

// ---------------------------------------------------------------------------------------------
// Endpoint engine

EndpointCore::EndpointCore(Endpoint* owner, EndpointOptions options)
    : q(owner),
      secret(options.secretKey ? *options.secretKey : SecretKey::generate()),
      tls(secret),
      alpns(std::move(options.alpns)),
      lookup(std::move(options.addressLookup)),
      relayUrl(std::move(options.relayUrl)),
      buf_(64 * 1024) {
  // ALPN names are sent with a one-byte length in TLS, so 1 to 255 bytes are allowed.
  for (const QByteArray& a : alpns) {
    if (a.isEmpty() || a.size() > 255) throw Error("an application protocol name must have 1 to 255 bytes");
  }
  socket_ = new QUdpSocket();
  // Tries a dual-stack wildcard bind first, then IPv4 only; `ipv6_` records whether IPv6 peers can
  // be reached.
  if (socket_->bind(QHostAddress::Any, options.port, QAbstractSocket::DontShareAddress)) {
    ipv6_ = socket_->localAddress().protocol() != QAbstractSocket::IPv4Protocol;
  } else if (socket_->bind(QHostAddress::AnyIPv4, options.port, QAbstractSocket::DontShareAddress)) {
    ipv6_ = false;
  } else {
    const QString why = socket_->errorString();
    delete socket_;
    socket_ = nullptr;
    throw Error("cannot bind the UDP socket: " + why.toStdString());
  }
  port_ = socket_->localPort();
  socket_->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4 * 1024 * 1024);
  socket_->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 4 * 1024 * 1024);
  // `local_` is the wildcard address of the bound family with the real port, which `localAddr`
  // reports.
  toSockaddr(ipv6_ ? QHostAddress(QHostAddress::AnyIPv6) : QHostAddress(QHostAddress::AnyIPv4),
             port_, local_, localLen_);
  // Using `q` as the context object ends the connection when the Endpoint is destroyed.
  QObject::connect(socket_, &QUdpSocket::readyRead, q, [this] { onReadyRead(); });

  // The home relay connects now, so that peers can reach this endpoint through it.
  relay(relayUrl.toString(QUrl::FullyEncoded));
  // Runs after the home relay exists, since it advertises a relay URL only when `relay` returns a
  // client for it.
  refreshAddress();
  addressPoll_ = new QTimer();
  QObject::connect(addressPoll_, &QTimer::timeout, q, [this] { refreshAddress(); });
  addressPoll_->start(5000);
}

EndpointCore::~EndpointCore() {
  close();
  // These may be in the middle of emitting the signal that led here.
  if (socket_) {
    QObject::disconnect(socket_, nullptr, q, nullptr);
    socket_->deleteLater();
  }
  if (addressPoll_) addressPoll_->deleteLater();
}

void EndpointCore::refreshAddress() {
  EndpointAddr a;
  a.id = secret.publicKey();
  if (relay(relayUrl.toString(QUrl::FullyEncoded))) {
    a.relayUrl = normalRelayUrl(relayUrl.toString(QUrl::FullyEncoded)).toStdString();
    // A relay URL longer than `kMaxRelayUrl` is left out of the address rather than cut.
    if (a.relayUrl.size() > EndpointAddr::kMaxRelayUrl) a.relayUrl.clear();
  }
  std::vector<SocketAddr> outer, loopback;
  for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
    const auto flags = iface.flags();
    if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning)) continue;
    for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
      const QHostAddress host = entry.ip();
      if (host.protocol() == QAbstractSocket::IPv6Protocol && !ipv6_) continue;
      if (host.isLinkLocal()) continue;  // unusable without the interface scope
      auto s = socketAddrOf(host, port_);
      if (!s) continue;
      (host.isLoopback() ? loopback : outer).push_back(*s);
    }
  }
  // Room is kept for loopback entries: outer addresses are cut to leave space, then loopback is
  // appended last. With a limit of N, 10 outer and 2 loopback, N-2 outer then the 2 loopback
  // remain.
  const size_t room = EndpointAddr::kMaxDirect - std::min(loopback.size(), EndpointAddr::kMaxDirect);
  if (outer.size() > room) outer.resize(room);
  a.direct = std::move(outer);
  for (const SocketAddr& s : loopback) {
    if (a.direct.size() < EndpointAddr::kMaxDirect) a.direct.push_back(s);
  }
  if (a == address_) return;
  // The first address computed, replacing the default-built `address_`, is stored without emitting
  // `addressChanged`.
  const bool first = address_.direct.empty() && address_.id == PublicKey{};
  address_ = std::move(a);
  if (!first) emit q->addressChanged(address_);
}

void EndpointCore::onReadyRead() {
  RunQueue::Scope scope;
  std::vector<std::shared_ptr<ConnCore>> touched;
  while (socket_ && socket_->hasPendingDatagrams()) {
    QHostAddress from;
    quint16 fromPort = 0;
    const qint64 n = socket_->readDatagram(reinterpret_cast<char*>(buf_.data()),
                                           static_cast<qint64>(buf_.size()), &from, &fromPort);
    if (n < 0) break;
    // Empty datagrams and datagrams that arrive after close are still read, so the socket drains,
    // but go no further.
    if (n == 0 || closed) continue;
    // Consecutive datagrams from the same sender reuse the cached Route instead of building a new
    // one.
    if (!lastRoute_ || fromPort != lastFromPort_ || from != lastFrom_) {
      lastRoute_ = std::make_unique<Route>(Route::direct(from, fromPort));
      lastFrom_ = from;
      lastFromPort_ = fromPort;
    }
    handle(*lastRoute_, buf_.data(), static_cast<size_t>(n), touched);
  }
  // Each connection touched by the batch gets exactly one `afterReceive`, after all datagrams are
  // handled.
  for (const auto& c : touched) c->afterReceive();
}

void EndpointCore::onRelayPacket(const QString& url, const PublicKey& from, const QByteArray& packet) {
  RunQueue::Scope scope;
  if (closed) return;
  std::vector<std::shared_ptr<ConnCore>> touched;
  handle(Route::relay(url, from), reinterpret_cast<const uint8_t*>(packet.constData()),
         static_cast<size_t>(packet.size()), touched);
  for (const auto& c : touched) c->afterReceive();
}

void EndpointCore::handle(const Route& route, const uint8_t* data, size_t len,
                          std::vector<std::shared_ptr<ConnCore>>& touched) {
  ngtcp2_version_cid vc{};
  // Packets whose version and connection ids cannot be decoded are dropped.
  if (ngtcp2_pkt_decode_version_cid(&vc, data, len, 18) != 0) return;
  auto it = cids_.find(std::string_view(reinterpret_cast<const char*>(vc.dcid), vc.dcidlen));
  std::shared_ptr<ConnCore> c;
  if (it != cids_.end()) {
    c = it->second->shared_from_this();
    // A packet for a known id that arrives over another route is dropped rather than fed to the
    // connection.
    if (!c->route().sameAs(route)) return;  // a connection keeps the path it started on
  } else {
    ngtcp2_pkt_hd hd{};
    // Unknown ids are accepted only when ngtcp2 takes the packet as a client Initial, and
    // `ConnCore::accept` may still refuse.
    if (ngtcp2_accept(&hd, data, len) != 0) return;
    c = ConnCore::accept(this, route, hd);
    if (!c) return;
  }
  c->receive(data, len);
  if (std::find(touched.begin(), touched.end(), c) == touched.end()) touched.push_back(std::move(c));
}

void EndpointCore::send(const Route& route, const uint8_t* data, size_t len) {
  // Direct routes write to the UDP socket, if it still exists. Relay routes go through the relay
  // client for the route URL, created on demand; the packet is dropped when none can be had.
  if (route.kind == Route::Kind::direct) {
    if (socket_) {
      socket_->writeDatagram(reinterpret_cast<const char*>(data), static_cast<qint64>(len), route.host,
                             route.port);
    }
    return;
  }
  if (RelayClient* r = relay(route.relayUrl)) r->send(route.peer, data, len);
}

// Overwrites any existing mapping for the same id.
void EndpointCore::addCid(const std::string& cid, ConnCore* c) { cids_[cid] = c; }

void EndpointCore::removeCid(const std::string& cid) { cids_.erase(cid); }

// `conns_` owns the connection, keyed by its raw pointer, until `forget` releases it.
void EndpointCore::adopt(std::shared_ptr<ConnCore> c) {
  ConnCore* key = c.get();
  conns_.emplace(key, std::move(c));
}

void EndpointCore::forget(ConnCore* c) { conns_.erase(c); }

namespace {

// Runs an accept handler on its own. The handler is kept alive until its coroutine ends, so a
// coroutine lambda may use its captures.
QCoro::Task<void> runAcceptHandler(std::shared_ptr<const Router::AcceptHandler> handler, Connection c) {
  co_await (*handler)(std::move(c));
}

}  // namespace

void EndpointCore::established(ConnCore* c) {
  auto it = handlers.find(c->alpn());
  // A new connection whose ALPN has no handler, or that arrives after close, is closed with code
  // 1.
  if (closed || it == handlers.end()) {
    c->closeWith(CloseInfo{CloseInfo::By::local, true, 1, "protocol not served"});
    return;
  }
  // The handler is posted rather than called, so it starts after the current entry point finishes.
  RunQueue::post([handler = it->second, conn = ConnCore::handle(c->shared_from_this())] {
    runAcceptHandler(handler, conn);
  });
}

QString normalRelayUrl(const QString& url) { return QUrl(url).toString(QUrl::FullyEncoded); }

// Clients are cached by normalized URL; only valid ws or wss URLs produce one. They have no parent
// and are deleted in `close`.
RelayClient* EndpointCore::relay(const QString& rawUrl) {
  if (closed || rawUrl.isEmpty()) return nullptr;
  const QString url = normalRelayUrl(rawUrl);
  auto it = relays_.find(url);
  if (it != relays_.end()) return it->second;
  const QUrl parsed(url);
  if (!parsed.isValid() || (parsed.scheme() != QLatin1String("ws") && parsed.scheme() != QLatin1String("wss"))) {
    return nullptr;
  }
  auto* r = new RelayClient(parsed, secret, [this, url](const PublicKey& from, const QByteArray& packet) {
    onRelayPacket(url, from, packet);
  });
  relays_.emplace(url, r);
  return r;
}

void EndpointCore::registerDial(const std::shared_ptr<Dial>& d) {
  // Expired entries are pruned on each registration so the list does not grow with finished dials.
  dials_.erase(std::remove_if(dials_.begin(), dials_.end(), [](const auto& w) { return w.expired(); }),
               dials_.end());
  dials_.push_back(d);
}

void EndpointCore::close() {
  // Close runs once. Handlers go first so no new connection is served; then dials are aborted and
  // connections closed.
  if (closed) return;
  closed = true;
  handlers.clear();
  if (addressPoll_) addressPoll_->stop();
  for (const auto& w : dials_) {
    if (auto d = w.lock()) d->abort("endpoint closed");
  }
  dials_.clear();
  std::vector<std::shared_ptr<ConnCore>> conns;
  // The connections are closed from a copy, so `conns_` may change while they close.
  for (const auto& [key, c] : conns_) conns.push_back(c);
  for (const auto& c : conns) c->closeWith(CloseInfo{CloseInfo::By::local, true, 0, "endpoint closed"});
  conns_.clear();
  cids_.clear();
  for (auto& [url, r] : relays_) {
    r->stop();
    r->deleteLater();
  }
  relays_.clear();
  // The socket is only closed here; it is deleted in the destructor.
  if (socket_) socket_->close();
}

}  // namespace detail

// ---------------------------------------------------------------------------------------------
// Endpoint

Endpoint::Endpoint(EndpointOptions options) { d_ = std::make_unique<detail::EndpointCore>(this, std::move(options)); }

Endpoint::~Endpoint() { d_.reset(); }

std::unique_ptr<Endpoint> Endpoint::bind(EndpointOptions options) {
  initRuntime();
  return std::unique_ptr<Endpoint>(new Endpoint(std::move(options)));
}

PublicKey Endpoint::id() const { return d_->secret.publicKey(); }
const SecretKey& Endpoint::secretKey() const { return d_->secret; }
quint16 Endpoint::port() const { return d_->port(); }
EndpointAddr Endpoint::address() const { return d_->address(); }
void Endpoint::close() { d_->close(); }
bool Endpoint::isClosed() const { return d_->closed; }

QCoro::Task<Connection> Endpoint::connect(EndpointAddr addr, QByteArray alpn) {
  if (d_->closed) throw Error("endpoint closed");
  if (alpn.isEmpty() || alpn.size() > 255) throw Error("an application protocol name must have 1 to 255 bytes");
  // The lookup is consulted only for an address with neither direct addresses nor a relay, and its
  // answer is used only when it names the same id.
  if (addr.direct.empty() && addr.relayUrl.empty() && d_->lookup) {
    if (auto found = d_->lookup(addr.id); found && found->id == addr.id) addr = std::move(*found);
  }
  auto dial = std::make_shared<detail::Dial>(d_.get(), std::move(addr), std::move(alpn));
  d_->registerDial(dial);
  dial->start();
  // `this` may be gone after the wait; only the dial is used from here on.
  while (!dial->done) co_await dial->wait.wait();
  // Without a winner the dial's recorded error is thrown.
  if (!dial->winner) throw Error(dial->error);
  co_return Connection(dial->winner);
}

// ---------------------------------------------------------------------------------------------
// Router

Router::Router(Endpoint& endpoint) : endpoint_(&endpoint) {}

Router::~Router() { shutdown(); }

Router& Router::accept(const QByteArray& alpn, AcceptHandler handler) {
  handlers_.emplace_back(alpn, std::make_shared<const AcceptHandler>(std::move(handler)));
  // Takes effect at once while running; otherwise it waits for `spawn`. For a repeated ALPN the
  // endpoint keeps the last handler added.
  if (running_ && endpoint_ && !endpoint_->d_->closed) endpoint_->d_->handlers[alpn] = handlers_.back().second;
  return *this;
}

void Router::spawn() {
  running_ = true;
  if (!endpoint_ || endpoint_->d_->closed) return;
  for (const auto& [alpn, handler] : handlers_) endpoint_->d_->handlers[alpn] = handler;
}

// Removes this router's ALPNs from the endpoint, and does nothing if it never ran.
void Router::shutdown() {
  if (!running_) return;
  running_ = false;
  if (!endpoint_) return;
  for (const auto& [alpn, handler] : handlers_) endpoint_->d_->handlers.erase(alpn);
}

}  // namespace vora::p2p
