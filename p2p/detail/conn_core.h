// The engine behind a Connection: one ngtcp2 connection with its GnuTLS session, streams,
// datagram queues and expiry timer. Internal to the peer library.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/socket.h>

#include <QByteArray>
#include <QHostAddress>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <gnutls/gnutls.h>
#include <ngtcp2/ngtcp2.h>
#include <ngtcp2/ngtcp2_crypto.h>

#include "p2p/connection.h"
#include "p2p/detail/run_queue.h"
#include "p2p/endpoint_addr.h"

namespace vora::p2p::detail {

class EndpointCore;

// How a connection's packets travel: straight over UDP, or through a relay to the peer's key.
struct Route {
  enum class Kind { direct, relay };
  Kind kind = Kind::direct;
  QHostAddress host;  // direct
  quint16 port = 0;   // direct
  QString relayUrl;   // relay
  PublicKey peer{};   // relay
  // The remote address ngtcp2 sees (for a relay route, a stand-in derived from the key).
  sockaddr_storage remote{};
  socklen_t remoteLen = 0;

  static Route direct(const QHostAddress& host, quint16 port);
  static Route relay(const QString& url, const PublicKey& peer);
  bool sameAs(const Route& o) const;
};

struct StreamState {
  int64_t id = -1;
  std::weak_ptr<ConnCore> conn;

  // Receiving.
  QByteArray recvBuf;
  qsizetype recvPos = 0;
  bool recvFin = false;
  bool recvStopped = false;
  std::optional<uint64_t> resetCode;
  WaitList recvWait;

  // Sending. Chunks hold the bytes from stream offset `sendBase` on, kept until acknowledged.
  std::deque<QByteArray> sendChunks;
  uint64_t sendBase = 0;
  uint64_t sentOffset = 0;  // handed to ngtcp2
  uint64_t endOffset = 0;   // appended by writers
  bool finRequested = false;
  bool finSent = false;
  bool blocked = false;  // stream flow control
  bool queued = false;   // in the connection's send queue
  bool sendFailed = false;
  WaitList sendWait;

  bool closed = false;  // ngtcp2 has closed the stream
};

class ConnCore : public std::enable_shared_from_this<ConnCore> {
 public:
  enum class Role { client, server };
  enum class Phase { handshaking, established, closed };

  // Starts a client handshake towards `expectedId` on `route`. Throws Error.
  static std::shared_ptr<ConnCore> dial(EndpointCore* ep, Route route, const PublicKey& expectedId,
                                        const QByteArray& alpn);
  // Makes the server side of a connection for the client Initial `hd`; null when refused.
  static std::shared_ptr<ConnCore> accept(EndpointCore* ep, Route route, const ngtcp2_pkt_hd& hd);
  ~ConnCore();

  ConnCore(const ConnCore&) = delete;
  ConnCore& operator=(const ConnCore&) = delete;

  // Called by the endpoint.
  void receive(const uint8_t* data, size_t len);
  void afterReceive();
  const Route& route() const { return route_; }
  Role role() const { return role_; }
  Phase phase() const { return phase_; }
  // Ends the connection: tells the peer (when it can) and releases everything.
  void closeWith(CloseInfo info);
  // Ends the connection without telling the peer.
  void drop(CloseInfo info);
  // Told when the phase changes (established or closed); used by dialling.
  std::function<void()> onPhaseChange;
  // The reason a handshake failed, for connect errors.
  const std::string& failure() const { return failure_; }

  // Connection API.
  PublicKey remoteId() const { return remoteId_; }
  QByteArray alpn() const { return alpn_; }
  QCoro::Task<BiStream> openBi();
  QCoro::Task<BiStream> acceptBi();
  void sendDatagram(const QByteArray& bytes);
  QCoro::Task<QByteArray> readDatagram();
  std::optional<CloseInfo> closeInfo() const { return closeInfo_; }
  QCoro::Task<CloseInfo> closed();

  // Stream API (the stream's connection must be this one).
  void appendSend(const std::shared_ptr<StreamState>& s, QByteArray bytes);
  void finishSend(const std::shared_ptr<StreamState>& s);
  void resetSend(const std::shared_ptr<StreamState>& s, uint64_t code);
  void consumed(const std::shared_ptr<StreamState>& s, size_t n);
  void stopRecv(const std::shared_ptr<StreamState>& s, uint64_t code);

  static SendStream sendHalf(std::shared_ptr<StreamState> s) { return SendStream(std::move(s)); }
  static RecvStream recvHalf(std::shared_ptr<StreamState> s) { return RecvStream(std::move(s)); }
  static std::shared_ptr<ConnCore> coreOf(const Connection& c) { return c.c_; }
  static Connection handle(std::shared_ptr<ConnCore> c) { return Connection(std::move(c)); }

 private:
  ConnCore(EndpointCore* ep, Role role, Route route);
  void initTls(const QByteArray& clientAlpn);
  void makeConn(const ngtcp2_cid& dcid, const ngtcp2_cid& scid, uint32_t version,
                const ngtcp2_cid* originalDcid);
  void flush();
  // Flushes now, or once at the end of the current entry point when called from inside one
  // (so that many small operations in one turn share their packets).
  void requestFlush();
  bool writePacket(const uint8_t* data, size_t len);
  void armTimer();
  void onTimer();
  void failFromLibError(int rv);
  void finish(CloseInfo info);
  std::shared_ptr<StreamState> stream(int64_t id, bool create);
  void queueSend(const std::shared_ptr<StreamState>& s);
  void releaseAcked(StreamState& s, uint64_t ackedEnd);
  void checkUsable() const;

  // ngtcp2 callbacks.
  static int onRecvStreamData(ngtcp2_conn*, uint32_t flags, int64_t id, uint64_t offset,
                              const uint8_t* data, size_t len, void* user, void* streamUser);
  static int onAckedStreamData(ngtcp2_conn*, int64_t id, uint64_t offset, uint64_t len,
                               void* user, void* streamUser);
  static int onStreamOpen(ngtcp2_conn*, int64_t id, void* user);
  static int onStreamClose(ngtcp2_conn*, uint32_t flags, int64_t id, uint64_t code, void* user,
                           void* streamUser);
  static int onStreamReset(ngtcp2_conn*, int64_t id, uint64_t finalSize, uint64_t code,
                           void* user, void* streamUser);
  static int onExtendMaxLocalStreams(ngtcp2_conn*, uint64_t maxStreams, void* user);
  static int onExtendMaxStreamData(ngtcp2_conn*, int64_t id, uint64_t maxData, void* user,
                                   void* streamUser);
  static int onRecvDatagram(ngtcp2_conn*, uint32_t flags, const uint8_t* data, size_t len,
                            void* user);
  static int onHandshakeCompleted(ngtcp2_conn*, void* user);
  static int onNewConnectionId(ngtcp2_conn*, ngtcp2_cid* cid, uint8_t* token, size_t cidlen,
                               void* user);
  static int onRemoveConnectionId(ngtcp2_conn*, const ngtcp2_cid* cid, void* user);
  static int verifyPeer(gnutls_session_t session);
  static ngtcp2_conn* connOf(ngtcp2_crypto_conn_ref* ref);

  EndpointCore* ep_;
  Role role_;
  Route route_;
  Phase phase_ = Phase::handshaking;
  bool phaseReported_ = false;
  ngtcp2_conn* conn_ = nullptr;
  gnutls_session_t tls_ = nullptr;
  ngtcp2_crypto_conn_ref connRef_{};
  QPointer<QTimer> timer_;
  ngtcp2_tstamp armedExpiry_ = UINT64_MAX;
  bool flushPosted_ = false;
  std::vector<std::string> cids_;  // our connection ids, registered with the endpoint
  std::string originalDcid_;       // server: the client's first destination id, until established

  std::optional<PublicKey> expectedId_;
  PublicKey remoteId_{};
  bool remoteIdKnown_ = false;
  QByteArray alpn_;
  std::string failure_;
  std::optional<CloseInfo> closeInfo_;

  std::map<int64_t, std::shared_ptr<StreamState>> streams_;
  std::deque<std::shared_ptr<StreamState>> sendQueue_;
  std::deque<std::shared_ptr<StreamState>> acceptQueue_;
  std::deque<QByteArray> datagramsOut_;
  std::deque<QByteArray> datagramsIn_;
  WaitList acceptWait_;
  WaitList openWait_;
  WaitList datagramWait_;
  WaitList phaseWait_;

  static constexpr size_t kMaxDatagramsOut = 32;
  static constexpr size_t kMaxDatagramsIn = 256;
};

}  // namespace vora::p2p::detail
