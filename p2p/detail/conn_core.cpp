/*
 * Runs one QUIC connection over ngtcp2, with GnuTLS raw Ed25519 public keys for authentication,
 * and provides the public Connection, SendStream and RecvStream handles on top of it. The endpoint
 * feeds incoming packets to receive(). ngtcp2 then calls back into static ConnCore methods, which
 * only record state in the connection or in the shared StreamState objects and wake coroutine
 * waiters. afterReceive moves the phase forward and asks for a flush. flush drains queued
 * datagrams, then a round-robin queue of streams, into packets that go out through the endpoint,
 * and re-arms a single-shot timer for ngtcp2's next expiry. Every close path ends in finish(),
 * which frees the library state, wakes all waiters and detaches from the endpoint; handles hold
 * the StreamState by shared pointer but reach the connection only through a weak pointer.
 */
#include "p2p/detail/conn_core.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <netinet/in.h>

#include <gnutls/abstract.h>
#include <ngtcp2/ngtcp2_crypto_gnutls.h>
#include <sodium.h>

#include "p2p/detail/endpoint_core.h"

namespace vora::p2p::detail {
namespace {

// Every connection ID this side issues is 18 random bytes, within QUIC's 20-byte limit.
constexpr size_t kCidLen = 18;
// Size of the stack buffer each outgoing packet is written into; ngtcp2 never writes a packet
// larger than the buffer it is given.
constexpr size_t kPacketBuf = 1500;
// Idle timeout advertised to the peer; the 10-second keep-alive below keeps a quiet but live
// connection well inside it.
constexpr ngtcp2_duration kIdleTimeout = 30 * NGTCP2_SECONDS;
constexpr ngtcp2_duration kKeepAlive = 10 * NGTCP2_SECONDS;
// A DATAGRAM frame is its type, a length and the payload.
constexpr uint64_t kMaxDatagramFrame = 1100;
// The 3 extra bytes are 1 type byte plus a 2-byte length varint; the assertion caps
// kMaxDatagramSize at 1097, so its length always fits 2 bytes (anything below 16384 does).
static_assert(kMaxDatagramFrame >= kMaxDatagramSize + 3);
// Application close code for a protocol nobody accepts.
constexpr uint64_t kRefusedCode = 1;

// Fresh random ID from libsodium; the client uses two of these as its first destination and source
// IDs, the server one as its own source ID.
ngtcp2_cid randomCid() {
  ngtcp2_cid cid;
  cid.datalen = kCidLen;
  randombytes_buf(cid.data, kCidLen);
  return cid;
}

// Key for the endpoint's ID map; raw ID bytes may contain zeros, so the length is passed
// explicitly rather than relying on a terminator.
std::string cidKey(const uint8_t* data, size_t len) {
  return std::string(reinterpret_cast<const char*>(data), len);
}

// ngtcp2's rand callback, served by libsodium; the context argument is unused.
void randomBytes(uint8_t* dest, size_t len, const ngtcp2_rand_ctx*) { randombytes_buf(dest, len); }

// ngtcp2's own trace, on standard error when VORA_P2P_TRACE is set.
void traceLine(void*, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  // ngtcp2 passes each log line without a trailing newline, so one is added here.
  std::fputc('\n', stderr);
}

bool traceOn() {
  // Function-local static: the environment is read once, on the first call, and later changes have
  // no effect.
  static const bool on = qEnvironmentVariableIsSet("VORA_P2P_TRACE");
  return on;
}

// Size of a QUIC variable-length integer: 1, 2, 4 or 8 bytes for values below 2^6, 2^14, 2^30 or
// above. For example 1000 gives 2.
size_t varintLen(uint64_t v) {
  if (v < 64) return 1;
  if (v < 16384) return 2;
  if (v < 1073741824) return 4;
  return 8;
}

// Describes a close the peer sent us.
CloseInfo peerClose(ngtcp2_conn* conn) {
  // Reads the close error ngtcp2 stored from the peer's CONNECTION_CLOSE; the reason is copied
  // only when the peer sent a non-empty one.
  ngtcp2_connection_close_error e;
  ngtcp2_conn_get_connection_close_error(conn, &e);
  CloseInfo info;
  info.by = CloseInfo::By::peer;
  info.application = e.type == NGTCP2_CONNECTION_CLOSE_ERROR_CODE_TYPE_APPLICATION;
  info.code = e.error_code;
  if (e.reason && e.reasonlen > 0) {
    info.reason = QByteArray(reinterpret_cast<const char*>(e.reason),
                             static_cast<qsizetype>(e.reasonlen));
  }
  return info;
}

std::string describeClose(const CloseInfo& info) {
  // Transport codes in NGTCP2_CRYPTO_ERROR + 0..255 carry a TLS alert in the low byte, so
  // NGTCP2_CRYPTO_ERROR + 42 becomes alert 42 and is named by GnuTLS; an unknown alert falls back
  // to the word "alert".
  if (!info.application && info.code >= NGTCP2_CRYPTO_ERROR && info.code < NGTCP2_CRYPTO_ERROR + 256) {
    const auto alert = static_cast<gnutls_alert_description_t>(info.code - NGTCP2_CRYPTO_ERROR);
    const char* name = gnutls_alert_get_strname(alert);
    return std::string("TLS handshake refused (") + (name ? name : "alert") + ")";
  }
  // Other closes give the numeric code, then the peer's or local reason when there is one.
  std::string s = info.application ? "closed with code " : "transport error ";
  s += std::to_string(info.code);
  if (!info.reason.isEmpty()) s += ": " + info.reason.toStdString();
  return s;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Route

Route Route::direct(const QHostAddress& host, quint16 port) {
  Route r;
  r.kind = Kind::direct;
  r.host = plainHost(host);
  r.port = port;
  // The sockaddr is built from the normalised host, so sameAs can compare direct routes byte for
  // byte.
  toSockaddr(r.host, port, r.remote, r.remoteLen);
  return r;
}

Route Route::relay(const QString& url, const PublicKey& peer) {
  Route r;
  r.kind = Kind::relay;
  r.relayUrl = url;
  r.peer = peer;
  // A stand-in address from the unique-local range, stable for the peer's key.
  sockaddr_in6 sa{};
  sa.sin6_family = AF_INET6;
  sa.sin6_port = htons(1);
  sa.sin6_addr.s6_addr[0] = 0xfd;
  std::memcpy(&sa.sin6_addr.s6_addr[1], peer.data(), 15);
  std::memcpy(&r.remote, &sa, sizeof sa);
  r.remoteLen = sizeof sa;
  return r;
}

bool Route::sameAs(const Route& o) const {
  if (kind != o.kind) return false;
  // Whichever relay carries them, packets of one peer key belong to the same path.
  if (kind == Kind::relay) return peer == o.peer;
  // Direct routes match only on identical sockaddr bytes; an IPv4 and an IPv6 route differ in
  // remoteLen and never match.
  return remoteLen == o.remoteLen && std::memcmp(&remote, &o.remote, remoteLen) == 0;
}

// ---------------------------------------------------------------------------------------------
// Setting up

ConnCore::ConnCore(EndpointCore* ep, Role role, Route route)
    : ep_(ep), role_(role), route_(std::move(route)) {}

// Releases whatever finish() has not already freed; the timer is deleted through the Qt event loop
// rather than immediately.
ConnCore::~ConnCore() {
  if (conn_) ngtcp2_conn_del(conn_);
  if (tls_) gnutls_deinit(tls_);
  if (timer_) timer_->deleteLater();
}

// Client side: TLS is set up before makeConn because makeConn hands tls_ to ngtcp2, and the
// connection is adopted by the endpoint before the first flush writes the Initial packet. Errors
// from initTls or makeConn reach the caller as Error.
std::shared_ptr<ConnCore> ConnCore::dial(EndpointCore* ep, Route route, const PublicKey& expectedId,
                                         const QByteArray& alpn) {
  std::shared_ptr<ConnCore> c(new ConnCore(ep, Role::client, std::move(route)));
  c->expectedId_ = expectedId;
  c->initTls(alpn);
  // Both IDs are random; the server's Initial keys derive from this destination ID, and ngtcp2
  // switches to the server's chosen ID once it answers.
  const ngtcp2_cid dcid = randomCid();
  const ngtcp2_cid scid = randomCid();
  // Passing nullptr is valid only for the client; makeConn dereferences originalDcid on the server
  // path.
  c->makeConn(dcid, scid, NGTCP2_PROTO_VER_V1, nullptr);
  ep->adopt(c);
  {
    RunQueue::Scope scope;
    c->flush();
  }
  return c;
}

// Server side, from the parsed header of a client Initial: the client's source ID becomes our
// destination ID and its destination ID is echoed as original_dcid. Setup failures return nullptr
// instead of throwing, so the caller can just drop the packet.
std::shared_ptr<ConnCore> ConnCore::accept(EndpointCore* ep, Route route, const ngtcp2_pkt_hd& hd) {
  std::shared_ptr<ConnCore> c(new ConnCore(ep, Role::server, std::move(route)));
  try {
    c->initTls({});
    const ngtcp2_cid scid = randomCid();
    c->makeConn(hd.scid, scid, hd.version, &hd.dcid);
  } catch (const Error&) {
    return nullptr;
  }
  // The client keeps addressing packets to its own random ID until it learns ours, so that ID also
  // routes to this connection; afterReceive or finish removes it.
  c->originalDcid_ = cidKey(hd.dcid.data, hd.dcid.datalen);
  ep->addCid(c->originalDcid_, c.get());
  ep->adopt(c);
  return c;
}

void ConnCore::initTls(const QByteArray& clientAlpn) {
  const bool server = role_ == Role::server;
  // GNUTLS_ENABLE_RAWPK allows raw public keys in place of X.509 certificates; verifyPeer insists
  // on them.
  unsigned flags = (server ? GNUTLS_SERVER : GNUTLS_CLIENT) | GNUTLS_ENABLE_RAWPK;
  if (gnutls_init(&tls_, flags) != 0) throw Error("cannot create a TLS session");
  const int configured = server ? ngtcp2_crypto_gnutls_configure_server_session(tls_)
                                : ngtcp2_crypto_gnutls_configure_client_session(tls_);
  if (configured != 0) throw Error("cannot configure the TLS session for QUIC");
  if (gnutls_priority_set_direct(tls_, kTlsPriority, nullptr) != 0) {
    throw Error("cannot set the TLS priorities");
  }
  // ngtcp2's crypto glue finds conn_ through this reference stored as the session pointer;
  // verifyPeer reaches this object through the same pointer.
  connRef_.get_conn = &ConnCore::connOf;
  connRef_.user_data = this;
  gnutls_session_set_ptr(tls_, &connRef_);
  if (gnutls_credentials_set(tls_, GNUTLS_CRD_CERTIFICATE, ep_->tls.credentials()) != 0) {
    throw Error("cannot set the TLS credentials");
  }
  gnutls_session_set_verify_function(tls_, &ConnCore::verifyPeer);
  std::vector<gnutls_datum_t> protocols;
  if (server) {
    // The server demands a key from the client, so both sides authenticate, and offers every
    // protocol the endpoint serves; the client offers only the one it was asked for.
    gnutls_certificate_server_set_request(tls_, GNUTLS_CERT_REQUIRE);
    for (const QByteArray& a : ep_->alpns) {
      protocols.push_back({reinterpret_cast<unsigned char*>(const_cast<char*>(a.constData())),
                           static_cast<unsigned>(a.size())});
    }
  } else {
    protocols.push_back(
        {reinterpret_cast<unsigned char*>(const_cast<char*>(clientAlpn.constData())),
         static_cast<unsigned>(clientAlpn.size())});
  }
  // GNUTLS_ALPN_MANDATORY makes the handshake fail when the two sides share no protocol.
  if (gnutls_alpn_set_protocols(tls_, protocols.data(), static_cast<unsigned>(protocols.size()),
                                GNUTLS_ALPN_MANDATORY) != 0) {
    throw Error("cannot set the application protocols");
  }
}

void ConnCore::makeConn(const ngtcp2_cid& dcid, const ngtcp2_cid& scid, uint32_t version,
                        const ngtcp2_cid* originalDcid) {
  const bool server = role_ == Role::server;
  ngtcp2_callbacks cb{};
  // Role-specific callbacks: the server derives keys from the client's Initial, the client writes
  // its Initial and handles Retry.
  if (server) {
    cb.recv_client_initial = ngtcp2_crypto_recv_client_initial_cb;
  } else {
    cb.client_initial = ngtcp2_crypto_client_initial_cb;
    cb.recv_retry = ngtcp2_crypto_recv_retry_cb;
  }
  cb.recv_crypto_data = ngtcp2_crypto_recv_crypto_data_cb;
  cb.encrypt = ngtcp2_crypto_encrypt_cb;
  cb.decrypt = ngtcp2_crypto_decrypt_cb;
  cb.hp_mask = ngtcp2_crypto_hp_mask_cb;
  cb.update_key = ngtcp2_crypto_update_key_cb;
  cb.delete_crypto_aead_ctx = ngtcp2_crypto_delete_crypto_aead_ctx_cb;
  cb.delete_crypto_cipher_ctx = ngtcp2_crypto_delete_crypto_cipher_ctx_cb;
  cb.get_path_challenge_data = ngtcp2_crypto_get_path_challenge_data_cb;
  cb.version_negotiation = ngtcp2_crypto_version_negotiation_cb;
  cb.rand = randomBytes;
  // The callbacks from here on are this class's own; the ones above are ngtcp2_crypto's stock
  // GnuTLS glue.
  cb.get_new_connection_id = &ConnCore::onNewConnectionId;
  cb.remove_connection_id = &ConnCore::onRemoveConnectionId;
  cb.handshake_completed = &ConnCore::onHandshakeCompleted;
  cb.recv_stream_data = &ConnCore::onRecvStreamData;
  cb.acked_stream_data_offset = &ConnCore::onAckedStreamData;
  cb.stream_open = &ConnCore::onStreamOpen;
  cb.stream_close = &ConnCore::onStreamClose;
  cb.stream_reset = &ConnCore::onStreamReset;
  cb.extend_max_local_streams_bidi = &ConnCore::onExtendMaxLocalStreams;
  cb.extend_max_stream_data = &ConnCore::onExtendMaxStreamData;
  cb.recv_datagram = &ConnCore::onRecvDatagram;

  ngtcp2_settings settings;
  ngtcp2_settings_default(&settings);
  // Every later timestamp passed to ngtcp2 comes from the same nowNs clock.
  settings.initial_ts = nowNs();
  if (traceOn()) settings.log_printf = traceLine;
  // The handshake gives up after the endpoint's connect timeout, converted from milliseconds to
  // ngtcp2's nanoseconds.
  settings.handshake_timeout = static_cast<ngtcp2_duration>(Endpoint::kConnectTimeoutMs) * NGTCP2_MILLISECONDS;
  // Receive windows start at the transport-parameter values below and may grow to these caps, 24
  // MiB per connection and 16 MiB per stream.
  settings.max_window = 24 * 1024 * 1024;
  settings.max_stream_window = 16 * 1024 * 1024;

  ngtcp2_transport_params params;
  ngtcp2_transport_params_default(&params);
  // Starting credit: 1 MiB for the connection, 256 KiB per bidirectional stream, 100 bidirectional
  // streams the peer may open, no unidirectional streams at all.
  params.initial_max_data = 1024 * 1024;
  params.initial_max_stream_data_bidi_local = 256 * 1024;
  params.initial_max_stream_data_bidi_remote = 256 * 1024;
  params.initial_max_stream_data_uni = 0;
  params.initial_max_streams_bidi = 100;
  params.initial_max_streams_uni = 0;
  params.max_idle_timeout = kIdleTimeout;
  params.max_datagram_frame_size = kMaxDatagramFrame;
  // Asks the peer not to move to new addresses, which fits the one fixed route each connection
  // has.
  params.disable_active_migration = 1;
  // The server must echo the client's first destination ID in its transport parameters.
  if (server) params.original_dcid = *originalDcid;

  // Local address from the endpoint, remote from the route; receive builds the same path so ngtcp2
  // sees every packet on this one path.
  ngtcp2_path path{};
  path.local.addr = const_cast<sockaddr*>(ep_->localAddr());
  path.local.addrlen = ep_->localLen();
  path.remote.addr = reinterpret_cast<sockaddr*>(&route_.remote);
  path.remote.addrlen = route_.remoteLen;

  const int rv = server ? ngtcp2_conn_server_new(&conn_, &dcid, &scid, &path, version, &cb,
                                                 &settings, &params, nullptr, this)
                        : ngtcp2_conn_client_new(&conn_, &dcid, &scid, &path, version, &cb,
                                                 &settings, &params, nullptr, this);
  if (rv != 0) throw Error(std::string("cannot create a QUIC connection: ") + ngtcp2_strerror(rv));
  ngtcp2_conn_set_tls_native_handle(conn_, tls_);
  ngtcp2_conn_set_keep_alive_timeout(conn_, kKeepAlive);

  // The first source ID is registered now so incoming packets find this connection; later IDs
  // arrive through onNewConnectionId.
  const std::string key = cidKey(scid.data, scid.datalen);
  cids_.push_back(key);
  ep_->addCid(key, this);

  // weak_from_this is only usable because dial and accept place the object in a shared_ptr before
  // calling makeConn.
  timer_ = new QTimer();
  timer_->setSingleShot(true);
  timer_->setTimerType(Qt::PreciseTimer);
  // The weak capture keeps the timer from holding the connection alive; once it is gone the
  // timeout does nothing.
  QObject::connect(timer_, &QTimer::timeout, [w = weak_from_this()] {
    if (auto self = w.lock()) self->onTimer();
  });
}

ngtcp2_conn* ConnCore::connOf(ngtcp2_crypto_conn_ref* ref) {
  return static_cast<ConnCore*>(ref->user_data)->conn_;
}

// ---------------------------------------------------------------------------------------------
// Packets in, packets out, timer

void ConnCore::receive(const uint8_t* data, size_t len) {
  // Only feeds the packet to ngtcp2; nothing is written here, replies go out through afterReceive
  // or the timer.
  if (!conn_ || phase_ == Phase::closed) return;
  ngtcp2_path path{};
  path.local.addr = const_cast<sockaddr*>(ep_->localAddr());
  path.local.addrlen = ep_->localLen();
  path.remote.addr = reinterpret_cast<sockaddr*>(&route_.remote);
  path.remote.addrlen = route_.remoteLen;
  ngtcp2_pkt_info pi{};
  const int rv = ngtcp2_conn_read_pkt(conn_, &path, &pi, data, len, nowNs());
  if (rv == 0) return;
  switch (rv) {
    // DRAINING means the peer sent a close, reported with its code; DROP_CONN means ngtcp2 wants
    // the connection discarded without a packet; any other error closes it from our side.
    case NGTCP2_ERR_DRAINING:
      drop(peerClose(conn_));
      return;
    case NGTCP2_ERR_DROP_CONN:
      drop(CloseInfo{CloseInfo::By::error, false, NGTCP2_INTERNAL_ERROR, "dropped"});
      return;
    default:
      failFromLibError(rv);
      return;
  }
}

// A reason already in failure_ wins, so verifyPeer's precise one (such as a key mismatch) survives
// instead of the generic "TLS handshake failed".
void ConnCore::failFromLibError(int rv) {
  ngtcp2_connection_close_error e;
  ngtcp2_connection_close_error_default(&e);
  if (rv == NGTCP2_ERR_CRYPTO) {
    // A TLS failure is reported to the peer as the crypto-error code carrying GnuTLS's alert;
    // other library errors map to their transport error code.
    ngtcp2_connection_close_error_set_transport_error_tls_alert(&e, ngtcp2_conn_get_tls_alert(conn_),
                                                                nullptr, 0);
    if (failure_.empty()) failure_ = "TLS handshake failed";
  } else {
    ngtcp2_connection_close_error_set_transport_error_liberr(&e, rv, nullptr, 0);
    if (failure_.empty()) failure_ = ngtcp2_strerror(rv);
  }
  CloseInfo info{CloseInfo::By::error, false, e.error_code, QByteArray(failure_.c_str())};
  // No second close packet is written once ngtcp2 is already closing or draining.
  if (!ngtcp2_conn_is_in_closing_period(conn_) && !ngtcp2_conn_is_in_draining_period(conn_)) {
    uint8_t buf[kPacketBuf];
    ngtcp2_path_storage ps;
    ngtcp2_path_storage_zero(&ps);
    ngtcp2_pkt_info pi{};
    const ngtcp2_ssize n =
        ngtcp2_conn_write_connection_close(conn_, &ps.path, &pi, buf, sizeof buf, &e, nowNs());
    if (n > 0) writePacket(buf, static_cast<size_t>(n));
  }
  finish(std::move(info));
}

void ConnCore::afterReceive() {
  if (phase_ == Phase::closed) return;
  auto self = shared_from_this();
  // Runs once, at the first packet after which ngtcp2 reports the handshake done.
  if (phase_ == Phase::handshaking && conn_ && ngtcp2_conn_get_handshake_completed(conn_)) {
    phase_ = Phase::established;
    // Both a verified peer key and a selected protocol are required; without either the connection
    // is closed with kRefusedCode instead of being announced.
    if (!remoteIdKnown_ || alpn_.isEmpty()) {
      closeWith(CloseInfo{CloseInfo::By::local, true, kRefusedCode, "handshake incomplete"});
      return;
    }
    // From here on the client uses our ID, so its first random destination ID stops routing here.
    if (!originalDcid_.empty()) {
      ep_->removeCid(originalDcid_);
      originalDcid_.clear();
    }
    phaseWait_.wakeAll();
    if (onPhaseChange) RunQueue::post(onPhaseChange);
    if (role_ == Role::server) {
      // The endpoint's handler may close this connection right away, hence the phase check after
      // it.
      ep_->established(this);
      if (phase_ == Phase::closed) return;
    }
  }
  // After the waiters woken by these packets have run: an answer they write leaves in the same
  // packet as the acknowledgement.
  requestFlush();
}

void ConnCore::onTimer() {
  // Holding self keeps the object alive while callbacks during expiry handling may reach finish
  // and make the endpoint forget it.
  RunQueue::Scope scope;
  auto self = shared_from_this();
  if (!conn_ || phase_ == Phase::closed) return;
  const int rv = ngtcp2_conn_handle_expiry(conn_, nowNs());
  // Idle closes end without a packet; during the handshake "no answer" becomes the reason finish
  // keeps.
  if (rv == NGTCP2_ERR_IDLE_CLOSE) {
    if (failure_.empty()) failure_ = "no answer";
    drop(CloseInfo{CloseInfo::By::idle, false, 0, "idle"});
    return;
  }
  if (rv == NGTCP2_ERR_HANDSHAKE_TIMEOUT) {
    if (failure_.empty()) failure_ = "handshake timed out";
    drop(CloseInfo{CloseInfo::By::error, false, 0, "handshake timed out"});
    return;
  }
  if (rv != 0) {
    failFromLibError(rv);
    return;
  }
  // Sends whatever expiry produced (retransmissions, keep-alive pings) and re-arms the timer
  // through flush.
  flush();
}

// After finish ep_ is null and packets are discarded.
bool ConnCore::writePacket(const uint8_t* data, size_t len) {
  if (!ep_) return false;
  ep_->send(route_, data, len);
  return true;
}

void ConnCore::flush() {
  if (!conn_ || phase_ == Phase::closed) return;
  if (ngtcp2_conn_is_in_closing_period(conn_) || ngtcp2_conn_is_in_draining_period(conn_)) return;
  const ngtcp2_tstamp ts = nowNs();
  uint8_t buf[kPacketBuf];
  ngtcp2_path_storage ps;
  ngtcp2_path_storage_zero(&ps);
  ngtcp2_pkt_info pi{};
  // At least one full packet per flush, even when ngtcp2 reports a smaller quantum: 1200 becomes
  // 1500.
  const size_t quantum = std::max<size_t>(ngtcp2_conn_get_send_quantum(conn_), kPacketBuf);
  size_t sentBytes = 0;
  // Once set, datagrams are skipped for the rest of this call so stream data and acknowledgements
  // can still go out.
  bool datagramsBlocked = false;
  int datagramMisses = 0;

  for (;;) {
    ngtcp2_ssize n = 0;
    // Datagrams go before stream data, and only after the handshake is established.
    if (!datagramsOut_.empty() && !datagramsBlocked && phase_ == Phase::established) {
      const QByteArray& d = datagramsOut_.front();
      ngtcp2_vec v{reinterpret_cast<uint8_t*>(const_cast<char*>(d.constData())),
                   static_cast<size_t>(d.size())};
      int accepted = 0;
      // With FLAG_MORE, ngtcp2 may answer WRITE_MORE and keep the packet open for further frames.
      n = ngtcp2_conn_writev_datagram(conn_, &ps.path, &pi, buf, sizeof buf, &accepted,
                                      NGTCP2_WRITE_DATAGRAM_FLAG_MORE, 0, &v, 1, ts);
      if (accepted) datagramsOut_.pop_front();
      if (n == NGTCP2_ERR_WRITE_MORE) continue;
      if (n == NGTCP2_ERR_INVALID_ARGUMENT || n == NGTCP2_ERR_INVALID_STATE) {
        // The peer takes no datagram this large (or none at all): it can never be sent.
        datagramsOut_.pop_front();
        continue;
      }
      if (n < 0) {
        failFromLibError(static_cast<int>(n));
        return;
      }
      // Not taken although a packet went out: it was full. One more try in a fresh packet.
      if (n > 0 && !accepted && ++datagramMisses >= 2) datagramsBlocked = true;
    } else {
      std::shared_ptr<StreamState> s;
      // Front entries with nothing sendable leave the queue and drop their queued flag, so
      // queueSend can add them again later.
      while (!sendQueue_.empty()) {
        s = sendQueue_.front();
        if (!s->closed && !s->sendFailed && !s->blocked &&
            (s->sentOffset < s->endOffset || (s->finRequested && !s->finSent))) {
          break;
        }
        s->queued = false;
        sendQueue_.pop_front();
        s.reset();
      }
      ngtcp2_ssize written = -1;
      if (s) {
        std::array<ngtcp2_vec, 16> vecs;
        size_t nvec = 0;
        // Bytes already sent but not yet acknowledged still sit in sendChunks from sendBase on and
        // are skipped. Example: sendBase 1000, chunks of 500 and 800, sentOffset 1700: skip starts
        // at 700, the first chunk is passed (skip 200), the second starts 200 bytes in, total 600.
        uint64_t skip = s->sentOffset - s->sendBase;
        uint64_t total = 0;
        for (const QByteArray& chunk : s->sendChunks) {
          // At most 16 chunks per call; anything beyond waits for a later round, and allData stays
          // false so FIN waits with it.
          if (nvec == vecs.size()) break;
          const auto size = static_cast<uint64_t>(chunk.size());
          if (skip >= size) {
            skip -= size;
            continue;
          }
          vecs[nvec++] = {reinterpret_cast<uint8_t*>(const_cast<char*>(chunk.constData())) + skip,
                          static_cast<size_t>(size - skip)};
          total += size - skip;
          skip = 0;
        }
        // FIN is attached only when every remaining byte is in this call's vectors.
        const bool allData = s->sentOffset + total == s->endOffset;
        uint32_t flags = NGTCP2_WRITE_STREAM_FLAG_MORE;
        if (s->finRequested && allData) flags |= NGTCP2_WRITE_STREAM_FLAG_FIN;
        n = ngtcp2_conn_writev_stream(conn_, &ps.path, &pi, buf, sizeof buf, &written, flags, s->id,
                                      vecs.data(), nvec, ts);
        // Out of flow-control credit: the flag makes the next iteration drop the stream from the
        // queue until onExtendMaxStreamData clears it.
        if (n == NGTCP2_ERR_STREAM_DATA_BLOCKED) {
          s->blocked = true;
          continue;
        }
        if (n == NGTCP2_ERR_STREAM_SHUT_WR || n == NGTCP2_ERR_STREAM_NOT_FOUND) {
          s->sendFailed = true;
          s->sendWait.wakeAll();
          continue;
        }
        // sentOffset advances by what ngtcp2 took; FIN counts as sent only if all offered bytes
        // were taken with it.
        if ((n == NGTCP2_ERR_WRITE_MORE || n > 0) && written >= 0) {
          s->sentOffset += static_cast<uint64_t>(written);
          if ((flags & NGTCP2_WRITE_STREAM_FLAG_FIN) && static_cast<uint64_t>(written) == total) {
            s->finSent = true;
          }
          s->sendWait.wakeAll();
          // Round robin: the stream goes behind the others.
          sendQueue_.pop_front();
          sendQueue_.push_back(s);
        }
        // WRITE_MORE: the packet is not finished, so the loop keeps filling it.
        if (n == NGTCP2_ERR_WRITE_MORE) continue;
      } else {
        // No stream has data: this writes only acknowledgements, control frames and
        // retransmissions.
        n = ngtcp2_conn_writev_stream(conn_, &ps.path, &pi, buf, sizeof buf, nullptr,
                                      NGTCP2_WRITE_STREAM_FLAG_NONE, -1, nullptr, 0, ts);
      }
      if (n < 0) {
        failFromLibError(static_cast<int>(n));
        return;
      }
    }
    if (n == 0) break;
    writePacket(buf, static_cast<size_t>(n));
    sentBytes += static_cast<size_t>(n);
    // Stopping at the quantum leaves the rest to pacing; ngtcp2's next expiry brings onTimer back
    // to continue.
    if (sentBytes >= quantum) break;
  }
  // Pacing starts once the handshake has measured the path: paced with the 333 ms initial RTT
  // estimate, the handshake's own flights would wait tens of milliseconds on a fast path.
  if (ngtcp2_conn_get_handshake_completed(conn_)) ngtcp2_conn_update_pkt_tx_time(conn_, ts);
  armTimer();
}

void ConnCore::requestFlush() {
  // Outside a run the flush happens at once; inside one, a single posted flush covers every
  // request made meanwhile.
  if (!RunQueue::busy()) {
    flush();
    return;
  }
  if (flushPosted_) return;
  flushPosted_ = true;
  RunQueue::post([weak = weak_from_this()] {
    if (auto self = weak.lock()) {
      self->flushPosted_ = false;
      self->flush();
    }
  });
}

void ConnCore::armTimer() {
  if (!conn_ || !timer_) return;
  const ngtcp2_tstamp expiry = ngtcp2_conn_get_expiry(conn_);
  // UINT64_MAX means ngtcp2 has no deadline, so the timer stays off.
  if (expiry == UINT64_MAX) {
    timer_->stop();
    armedExpiry_ = UINT64_MAX;
    return;
  }
  // A timer that fires no later than needed stays: when it fires early, the expiry is read
  // again. Restarting it for every packet would cost more than the early wake-up.
  if (timer_->isActive() && armedExpiry_ <= expiry) return;
  armedExpiry_ = expiry;
  const ngtcp2_tstamp now = nowNs();
  // Millisecond timers, rounded up; ngtcp2 allows a millisecond of slack for pacing.
  const int ms = expiry <= now ? 0
                               : static_cast<int>(std::min<uint64_t>(
                                     (expiry - now + NGTCP2_MILLISECONDS - 1) / NGTCP2_MILLISECONDS,
                                     24u * 3600 * 1000));
  timer_->start(ms);
}

// ---------------------------------------------------------------------------------------------
// Closing

void ConnCore::closeWith(CloseInfo info) {
  // Writes one CONNECTION_CLOSE, if ngtcp2 is not already closing or draining, then tears
  // everything down at once. The reason is cut to 1024 bytes.
  if (phase_ == Phase::closed) return;
  auto self = shared_from_this();
  if (conn_ && !ngtcp2_conn_is_in_closing_period(conn_) && !ngtcp2_conn_is_in_draining_period(conn_)) {
    ngtcp2_connection_close_error e;
    ngtcp2_connection_close_error_default(&e);
    const QByteArray reason = info.reason.left(1024);
    auto* r = reinterpret_cast<const uint8_t*>(reason.constData());
    if (info.application) {
      ngtcp2_connection_close_error_set_application_error(&e, info.code, r, static_cast<size_t>(reason.size()));
    } else {
      ngtcp2_connection_close_error_set_transport_error(&e, info.code, r, static_cast<size_t>(reason.size()));
    }
    uint8_t buf[kPacketBuf];
    ngtcp2_path_storage ps;
    ngtcp2_path_storage_zero(&ps);
    ngtcp2_pkt_info pi{};
    const ngtcp2_ssize n =
        ngtcp2_conn_write_connection_close(conn_, &ps.path, &pi, buf, sizeof buf, &e, nowNs());
    if (n > 0) writePacket(buf, static_cast<size_t>(n));
  }
  finish(std::move(info));
}

// Ends the connection without sending anything.
void ConnCore::drop(CloseInfo info) { finish(std::move(info)); }

// The single teardown path, idempotent through the phase check. self keeps the object alive
// because forget() may release the endpoint's reference. The reason is recorded only while still
// handshaking, for callers still waiting on the connection. The endpoint is forgotten last and ep_
// is nulled first, so writePacket and ID callbacks become no-ops.
void ConnCore::finish(CloseInfo info) {
  if (phase_ == Phase::closed) return;
  auto self = shared_from_this();
  if (phase_ == Phase::handshaking && failure_.empty()) failure_ = describeClose(info);
  phase_ = Phase::closed;
  closeInfo_ = std::move(info);
  if (timer_) timer_->stop();
  if (ep_) {
    for (const std::string& cid : cids_) ep_->removeCid(cid);
    if (!originalDcid_.empty()) ep_->removeCid(originalDcid_);
  }
  cids_.clear();
  originalDcid_.clear();
  if (conn_) {
    ngtcp2_conn_del(conn_);
    conn_ = nullptr;
  }
  if (tls_) {
    gnutls_deinit(tls_);
    tls_ = nullptr;
  }
  // StreamState objects outlive the map through their handles; they are marked closed so every
  // waiting reader and writer wakes and throws.
  for (auto& [id, s] : streams_) {
    s->closed = true;
    s->recvWait.wakeAll();
    s->sendWait.wakeAll();
  }
  streams_.clear();
  sendQueue_.clear();
  datagramsOut_.clear();
  acceptWait_.wakeAll();
  openWait_.wakeAll();
  datagramWait_.wakeAll();
  phaseWait_.wakeAll();
  if (onPhaseChange) RunQueue::post(onPhaseChange);
  if (EndpointCore* ep = std::exchange(ep_, nullptr)) ep->forget(this);
}

// ---------------------------------------------------------------------------------------------
// ngtcp2 callbacks: they only record state and wake waiters (through the run queue).

std::shared_ptr<StreamState> ConnCore::stream(int64_t id, bool create) {
  auto it = streams_.find(id);
  if (it != streams_.end()) return it->second;
  if (!create) return nullptr;
  auto s = std::make_shared<StreamState>();
  s->id = id;
  s->conn = weak_from_this();
  streams_.emplace(id, s);
  return s;
}

int ConnCore::onStreamOpen(ngtcp2_conn* conn, int64_t id, void* user) {
  auto* self = static_cast<ConnCore*>(user);
  // Only peer-opened bidirectional streams are queued for acceptBi; local ones were already
  // created by openBi, and a known ID is not queued twice.
  if (!ngtcp2_is_bidi_stream(id) || ngtcp2_conn_is_local_stream(conn, id)) return 0;
  if (self->streams_.count(id)) return 0;
  self->acceptQueue_.push_back(self->stream(id, true));
  self->acceptWait_.wakeAll();
  return 0;
}

int ConnCore::onRecvStreamData(ngtcp2_conn* conn, uint32_t flags, int64_t id, uint64_t,
                               const uint8_t* data, size_t len, void* user, void*) {
  auto* self = static_cast<ConnCore*>(user);
  auto s = self->stream(id, false);
  // An unknown local stream was already closed and erased, so its data is ignored; an unknown
  // remote one is opened here first.
  if (!s) {
    if (ngtcp2_conn_is_local_stream(conn, id)) return 0;
    onStreamOpen(conn, id, user);
    s = self->stream(id, false);
    if (!s) return 0;
  }
  if (s->recvStopped) {
    // Nobody reads these bytes: give their flow-control credit back at once.
    ngtcp2_conn_extend_max_stream_offset(conn, id, len);
    ngtcp2_conn_extend_max_offset(conn, len);
  } else if (len > 0) {
    // Credit for these bytes comes back only when a reader takes them, through consumed().
    s->recvBuf.append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(len));
  }
  if (flags & NGTCP2_STREAM_DATA_FLAG_FIN) s->recvFin = true;
  s->recvWait.wakeAll();
  return 0;
}

// Drops only chunks whose end lies at or below the acknowledged end; a partly acknowledged chunk
// stays. Example: sendBase 0, chunks of 500 and 800, ackedEnd 600: the first goes, sendBase
// becomes 500, the second stays.
void ConnCore::releaseAcked(StreamState& s, uint64_t ackedEnd) {
  while (!s.sendChunks.empty()) {
    const uint64_t chunkEnd = s.sendBase + static_cast<uint64_t>(s.sendChunks.front().size());
    if (chunkEnd > ackedEnd) break;
    s.sendBase = chunkEnd;
    s.sendChunks.pop_front();
  }
}

int ConnCore::onAckedStreamData(ngtcp2_conn*, int64_t id, uint64_t offset, uint64_t len, void* user,
                                void*) {
  auto* self = static_cast<ConnCore*>(user);
  if (auto s = self->stream(id, false)) self->releaseAcked(*s, offset + len);
  return 0;
}

int ConnCore::onStreamClose(ngtcp2_conn* conn, uint32_t flags, int64_t id, uint64_t code, void* user,
                            void*) {
  auto* self = static_cast<ConnCore*>(user);
  auto s = self->stream(id, false);
  if (s) {
    s->closed = true;
    // Without a FIN or earlier reset the close counts as a reset: the peer's application code if
    // given, else 0.
    if (!s->recvFin && !s->resetCode) {
      s->resetCode = (flags & NGTCP2_STREAM_CLOSE_FLAG_APP_ERROR_CODE_SET) ? code : 0;
    }
    // Data or a FIN still owed means the writer failed; pending chunks are released because they
    // can no longer be sent.
    if (s->sentOffset < s->endOffset || (s->finRequested && !s->finSent)) s->sendFailed = true;
    s->sendChunks.clear();
    s->recvWait.wakeAll();
    s->sendWait.wakeAll();
    self->streams_.erase(id);
  }
  // Each peer stream that closes grants the peer one more, keeping its limit at 100 open at a
  // time.
  if (!ngtcp2_conn_is_local_stream(conn, id) && ngtcp2_is_bidi_stream(id)) {
    ngtcp2_conn_extend_max_streams_bidi(conn, 1);
  }
  return 0;
}

int ConnCore::onStreamReset(ngtcp2_conn*, int64_t id, uint64_t, uint64_t code, void* user, void*) {
  auto* self = static_cast<ConnCore*>(user);
  if (auto s = self->stream(id, false)) {
    // read() reports the reset only after the already buffered bytes are drained.
    s->resetCode = code;
    s->recvWait.wakeAll();
  }
  return 0;
}

int ConnCore::onExtendMaxLocalStreams(ngtcp2_conn*, uint64_t, void* user) {
  // More local streams are allowed now, so openBi waiters retry.
  static_cast<ConnCore*>(user)->openWait_.wakeAll();
  return 0;
}

int ConnCore::onExtendMaxStreamData(ngtcp2_conn*, int64_t id, uint64_t, void* user, void*) {
  auto* self = static_cast<ConnCore*>(user);
  if (auto s = self->stream(id, false)) {
    // Credit was raised: the stream rejoins the send queue, and the flush after receive sends its
    // data.
    s->blocked = false;
    self->queueSend(s);
  }
  return 0;
}

int ConnCore::onRecvDatagram(ngtcp2_conn*, uint32_t, const uint8_t* data, size_t len, void* user) {
  auto* self = static_cast<ConnCore*>(user);
  self->datagramsIn_.emplace_back(reinterpret_cast<const char*>(data), static_cast<qsizetype>(len));
  // The inbound queue is bounded at kMaxDatagramsIn; the oldest datagram is dropped to make room.
  if (self->datagramsIn_.size() > kMaxDatagramsIn) self->datagramsIn_.pop_front();
  self->datagramWait_.wakeAll();
  return 0;
}

int ConnCore::onHandshakeCompleted(ngtcp2_conn*, void* user) {
  auto* self = static_cast<ConnCore*>(user);
  gnutls_datum_t proto{};
  // The selected protocol is stored for afterReceive, which refuses the connection when none was
  // chosen.
  if (gnutls_alpn_get_selected_protocol(self->tls_, &proto) == 0 && proto.size > 0) {
    self->alpn_ = QByteArray(reinterpret_cast<const char*>(proto.data), static_cast<qsizetype>(proto.size));
  }
  return 0;
}

int ConnCore::onNewConnectionId(ngtcp2_conn*, ngtcp2_cid* cid, uint8_t* token, size_t cidlen,
                                void* user) {
  auto* self = static_cast<ConnCore*>(user);
  // Each new ID and its stateless reset token come from libsodium; the ID is registered with the
  // endpoint while one is attached.
  randombytes_buf(cid->data, cidlen);
  cid->datalen = cidlen;
  randombytes_buf(token, NGTCP2_STATELESS_RESET_TOKENLEN);
  const std::string key = cidKey(cid->data, cid->datalen);
  self->cids_.push_back(key);
  if (self->ep_) self->ep_->addCid(key, self);
  return 0;
}

int ConnCore::onRemoveConnectionId(ngtcp2_conn*, const ngtcp2_cid* cid, void* user) {
  auto* self = static_cast<ConnCore*>(user);
  const std::string key = cidKey(cid->data, cid->datalen);
  // Removes the key from cids_ and, while attached, from the endpoint's map.
  self->cids_.erase(std::remove(self->cids_.begin(), self->cids_.end(), key), self->cids_.end());
  if (self->ep_) self->ep_->removeCid(key);
  return 0;
}

// Accepts exactly one raw Ed25519 public key whose raw bytes have the size of PublicKey. Each
// refusal stores its reason in failure_ before failing the handshake, so failFromLibError keeps
// it. Only a dialled connection has expectedId_; an accepting server takes any valid key and
// records it.
int ConnCore::verifyPeer(gnutls_session_t session) {
  auto* ref = static_cast<ngtcp2_crypto_conn_ref*>(gnutls_session_get_ptr(session));
  auto* self = static_cast<ConnCore*>(ref->user_data);
  auto refuse = [self](const char* why) {
    self->failure_ = why;
    return GNUTLS_E_CERTIFICATE_ERROR;
  };
  if (gnutls_certificate_type_get2(session, GNUTLS_CTYPE_PEERS) != GNUTLS_CRT_RAWPK) {
    return refuse("peer presented no raw public key");
  }
  unsigned count = 0;
  const gnutls_datum_t* peers = gnutls_certificate_get_peers(session, &count);
  if (!peers || count != 1) return refuse("peer presented no key");
  gnutls_pubkey_t key = nullptr;
  if (gnutls_pubkey_init(&key) != 0) return refuse("cannot read the peer key");
  PublicKey id{};
  bool ok = false;
  if (gnutls_pubkey_import(key, &peers[0], GNUTLS_X509_FMT_DER) == 0 &&
      gnutls_pubkey_get_pk_algorithm(key, nullptr) == GNUTLS_PK_EDDSA_ED25519) {
    gnutls_ecc_curve_t curve{};
    gnutls_datum_t x{};
    if (gnutls_pubkey_export_ecc_raw2(key, &curve, &x, nullptr, 0) == 0) {
      if (curve == GNUTLS_ECC_CURVE_ED25519 && x.size == id.size()) {
        std::memcpy(id.data(), x.data, id.size());
        ok = true;
      }
      // The exported key bytes are allocated by GnuTLS and freed here whether or not they matched.
      gnutls_free(x.data);
    }
  }
  gnutls_pubkey_deinit(key);
  if (!ok) return refuse("peer key is not an Ed25519 key");
  if (self->expectedId_ && *self->expectedId_ != id) {
    return refuse("remote key does not match the dialled id");
  }
  self->remoteId_ = id;
  self->remoteIdKnown_ = true;
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Operations

void ConnCore::checkUsable() const {
  // Operations throw once the connection is closed, with the recorded close reason when there is
  // one.
  if (phase_ == Phase::closed) {
    throw Error(closeInfo_ ? "connection closed: " + describeClose(*closeInfo_) : "connection closed");
  }
}

void ConnCore::queueSend(const std::shared_ptr<StreamState>& s) {
  // The queued flag keeps a stream in the queue at most once; a stream is queued only while it has
  // bytes or a FIN to send.
  if (s->queued || s->blocked || s->closed || s->sendFailed) return;
  if (s->sentOffset < s->endOffset || (s->finRequested && !s->finSent)) {
    s->queued = true;
    sendQueue_.push_back(s);
  }
}

QCoro::Task<BiStream> ConnCore::openBi() {
  // self keeps the connection alive across the suspension; after each wake checkUsable throws if
  // the connection closed meanwhile.
  auto self = shared_from_this();
  for (;;) {
    checkUsable();
    int64_t id = -1;
    const int rv = ngtcp2_conn_open_bidi_stream(conn_, &id, nullptr);
    if (rv == 0) {
      auto s = stream(id, true);
      co_return BiStream{SendStream(s), RecvStream(s)};
    }
    // Any error other than running out of stream IDs is final; out of IDs, it waits for
    // onExtendMaxLocalStreams.
    if (rv != NGTCP2_ERR_STREAM_ID_BLOCKED) throw Error(std::string("cannot open a stream: ") + ngtcp2_strerror(rv));
    co_await openWait_.wait();
  }
}

QCoro::Task<BiStream> ConnCore::acceptBi() {
  auto self = shared_from_this();
  for (;;) {
    // Streams already accepted are still handed out after the connection closes; only an empty
    // queue throws.
    if (!acceptQueue_.empty()) {
      auto s = std::move(acceptQueue_.front());
      acceptQueue_.pop_front();
      co_return BiStream{SendStream(s), RecvStream(s)};
    }
    checkUsable();
    co_await acceptWait_.wait();
  }
}

void ConnCore::sendDatagram(const QByteArray& bytes) {
  checkUsable();
  if (phase_ != Phase::established) throw Error("connection not established");
  if (bytes.size() > kMaxDatagramSize) throw Error("datagram too large");
  const ngtcp2_transport_params* remote = ngtcp2_conn_get_remote_transport_params(conn_);
  // Frame size as the peer counts it: a 1000-byte payload needs 1 + 2 + 1000 = 1003 bytes, within
  // the 1100 advertised here.
  const auto frame = static_cast<uint64_t>(1 + varintLen(static_cast<uint64_t>(bytes.size())) +
                                           static_cast<uint64_t>(bytes.size()));
  if (!remote || remote->max_datagram_frame_size == 0) throw Error("peer takes no datagrams");
  if (frame > remote->max_datagram_frame_size) throw Error("datagram too large for the peer");
  datagramsOut_.push_back(bytes);
  // The outbound queue is bounded at kMaxDatagramsOut; the oldest unsent datagram is dropped.
  if (datagramsOut_.size() > kMaxDatagramsOut) datagramsOut_.pop_front();
  requestFlush();
}

QCoro::Task<QByteArray> ConnCore::readDatagram() {
  auto self = shared_from_this();
  for (;;) {
    // Datagrams received before a close are still returned; only an empty queue throws.
    if (!datagramsIn_.empty()) {
      QByteArray d = std::move(datagramsIn_.front());
      datagramsIn_.pop_front();
      co_return d;
    }
    checkUsable();
    co_await datagramWait_.wait();
  }
}

QCoro::Task<CloseInfo> ConnCore::closed() {
  auto self = shared_from_this();
  while (phase_ != Phase::closed) co_await phaseWait_.wait();
  co_return *closeInfo_;
}

void ConnCore::appendSend(const std::shared_ptr<StreamState>& s, QByteArray bytes) {
  checkUsable();
  if (s->closed || s->sendFailed) throw Error("stream closed");
  if (s->finRequested) throw Error("stream finished");
  // Empty writes are accepted but queue nothing; otherwise the bytes stay in sendChunks until
  // acknowledged.
  if (bytes.isEmpty()) return;
  s->endOffset += static_cast<uint64_t>(bytes.size());
  s->sendChunks.push_back(std::move(bytes));
  queueSend(s);
  requestFlush();
}

void ConnCore::finishSend(const std::shared_ptr<StreamState>& s) {
  // Requests a FIN; with nothing else pending, flush sends it in a stream frame with no data.
  if (phase_ == Phase::closed || s->finRequested || s->closed || s->sendFailed) return;
  s->finRequested = true;
  queueSend(s);
  requestFlush();
}

void ConnCore::resetSend(const std::shared_ptr<StreamState>& s, uint64_t code) {
  if (phase_ == Phase::closed || s->closed || s->sendFailed) return;
  // Shutting down the write side makes ngtcp2 send RESET_STREAM; sendFailed stops flush from
  // offering more data.
  ngtcp2_conn_shutdown_stream_write(conn_, s->id, code);
  s->sendFailed = true;
  s->sendWait.wakeAll();
  requestFlush();
}

void ConnCore::stopRecv(const std::shared_ptr<StreamState>& s, uint64_t code) {
  if (s->recvStopped) return;
  s->recvStopped = true;
  // Unread buffered bytes are discarded, and their connection-level credit is handed back below.
  const auto unread = static_cast<uint64_t>(s->recvBuf.size() - s->recvPos);
  s->recvBuf.clear();
  s->recvPos = 0;
  s->recvWait.wakeAll();
  if (phase_ == Phase::closed) return;
  ngtcp2_conn_extend_max_offset(conn_, unread);
  // Asks the peer to stop sending, while the stream is still open.
  if (!s->closed) ngtcp2_conn_shutdown_stream_read(conn_, s->id, code);
  requestFlush();
}

void ConnCore::consumed(const std::shared_ptr<StreamState>& s, size_t n) {
  if (phase_ == Phase::closed || n == 0) return;
  // Stream credit is returned only while the stream is open; connection credit always, since those
  // bytes counted against it.
  if (!s->closed) ngtcp2_conn_extend_max_stream_offset(conn_, s->id, n);
  ngtcp2_conn_extend_max_offset(conn_, n);
  requestFlush();
}

// ---------------------------------------------------------------------------------------------
// Public handles

namespace {

// Handles built without a connection throw instead of dereferencing null.
std::shared_ptr<ConnCore> liveCore(const std::shared_ptr<ConnCore>& c) {
  if (!c) throw Error("no connection");
  return c;
}

}  // namespace

}  // namespace vora::p2p::detail

namespace vora::p2p {

using detail::ConnCore;
using detail::StreamState;

PublicKey Connection::remoteId() const { return detail::liveCore(c_)->remoteId(); }
QByteArray Connection::alpn() const { return detail::liveCore(c_)->alpn(); }
bool Connection::isRelayed() const {
  return detail::liveCore(c_)->route().kind == detail::Route::Kind::relay;
}
QCoro::Task<BiStream> Connection::openBi() { return detail::liveCore(c_)->openBi(); }
QCoro::Task<BiStream> Connection::acceptBi() { return detail::liveCore(c_)->acceptBi(); }
void Connection::sendDatagram(const QByteArray& bytes) { detail::liveCore(c_)->sendDatagram(bytes); }
QCoro::Task<QByteArray> Connection::readDatagram() { return detail::liveCore(c_)->readDatagram(); }
void Connection::close(uint64_t code, const QByteArray& reason) {
  // Closing a handle without a connection does nothing; otherwise an application close with the
  // given code and reason.
  if (c_) c_->closeWith(CloseInfo{CloseInfo::By::local, true, code, reason});
}
bool Connection::isClosed() const { return !c_ || c_->phase() == ConnCore::Phase::closed; }
QCoro::Task<CloseInfo> Connection::closed() { return detail::liveCore(c_)->closed(); }
std::optional<CloseInfo> Connection::closeInfo() const {
  return c_ ? c_->closeInfo() : std::nullopt;
}

namespace {

// Tells a closed connection from one already destroyed, so callers get a matching error.
std::shared_ptr<ConnCore> streamConn(const std::shared_ptr<StreamState>& s) {
  if (!s) throw Error("no stream");
  auto c = s->conn.lock();
  if (!c || c->phase() == ConnCore::Phase::closed) {
    throw Error(c && c->closeInfo() ? "connection closed" : "connection gone");
  }
  return c;
}

}  // namespace

QCoro::Task<void> SendStream::writeAll(QByteArray bytes) {
  auto s = s_;
  streamConn(s)->appendSend(s, std::move(bytes));
  // The target is fixed after this write, so later writes do not extend the wait. It completes
  // once the bytes are sent, not acknowledged.
  const uint64_t target = s->endOffset;
  while (s->sentOffset < target) {
    if (s->closed || s->sendFailed) throw Error("stream closed");
    // Rechecks the connection on every round so a closed or destroyed one throws rather than
    // waiting forever.
    streamConn(s);
    co_await s->sendWait.wait();
  }
}

void SendStream::finish() {
  if (!s_) return;
  // Does nothing once the connection is gone.
  if (auto c = s_->conn.lock()) c->finishSend(s_);
}

void SendStream::reset(uint64_t code) {
  if (!s_) return;
  if (auto c = s_->conn.lock()) c->resetSend(s_, code);
}

int64_t SendStream::id() const { return s_ ? s_->id : -1; }

QCoro::Task<std::optional<QByteArray>> RecvStream::read(qsizetype maxBytes) {
  auto s = s_;
  if (!s) throw Error("no stream");
  // maxBytes is clamped to 1..kReadChunk.
  maxBytes = std::clamp<qsizetype>(maxBytes, 1, kReadChunk);
  for (;;) {
    if (s->recvStopped) throw Error("stream stopped");
    const qsizetype available = s->recvBuf.size() - s->recvPos;
    if (available > 0) {
      const qsizetype n = std::min(available, maxBytes);
      QByteArray out(s->recvBuf.constData() + s->recvPos, n);
      s->recvPos += n;
      // A fully read buffer is emptied in place; otherwise the read prefix is cut once it reaches
      // 64 KiB and at least half the buffer. Example: 100 KiB buffered, 64 KiB read, so the first
      // 64 KiB are removed.
      if (s->recvPos == s->recvBuf.size()) {
        s->recvBuf.resize(0);
        s->recvPos = 0;
      } else if (s->recvPos >= 64 * 1024 && s->recvPos * 2 >= s->recvBuf.size()) {
        s->recvBuf.remove(0, s->recvPos);
        s->recvPos = 0;
      }
      // Reading returns flow-control credit to the peer.
      if (auto c = s->conn.lock()) c->consumed(s, static_cast<size_t>(n));
      co_return out;
    }
    // Buffered bytes come before end of stream, a reset or a close; nullopt marks a clean FIN.
    if (s->recvFin) co_return std::nullopt;
    if (s->resetCode) throw Error("stream reset by the peer (code " + std::to_string(*s->resetCode) + ")");
    if (s->closed) throw Error("stream closed");
    streamConn(s);
    co_await s->recvWait.wait();
  }
}

void RecvStream::stop(uint64_t code) {
  if (!s_) return;
  // Without a connection only the flag is set, so later reads throw.
  if (auto c = s_->conn.lock()) c->stopRecv(s_, code);
  else s_->recvStopped = true;
}

// -1 marks a handle without a stream.
int64_t RecvStream::id() const { return s_ ? s_->id : -1; }

}  // namespace vora::p2p
