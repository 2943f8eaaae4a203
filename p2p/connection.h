// A QUIC connection to one peer, its bidirectional streams and its datagrams.
//
// Connection, SendStream and RecvStream are cheap, copyable handles. A connection stays open
// while either side keeps it open (the endpoint owns it, not the handles) and ends when either
// side closes it, when its endpoint closes, or after 30 s without any packet (each side sends a
// keep-alive every 10 s, so only a vanished peer lets it idle out). Every awaitable operation
// throws p2p::Error once the connection has ended.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QCoro/QCoroTask>

#include "p2p/endpoint_addr.h"
#include "p2p/error.h"

namespace vora::p2p {

namespace detail {
class ConnCore;
struct StreamState;
}  // namespace detail

// The largest datagram payload a connection sends; audio packets are 163 bytes.
inline constexpr qsizetype kMaxDatagramSize = 1024;
// The default and largest chunk a single read returns.
inline constexpr qsizetype kReadChunk = 4096;

// The sending half of a stream: reliable, ordered bytes.
class SendStream {
 public:
  SendStream() = default;
  // Completes once every byte has been handed to the connection (that is, within the peer's
  // flow-control window); throws when the stream or the connection has ended.
  QCoro::Task<void> writeAll(QByteArray bytes);
  // Ends the stream after the bytes written so far; the peer's reads then end.
  void finish();
  // Abandons the stream at once with an application error code.
  void reset(uint64_t code);
  int64_t id() const;
  bool isValid() const { return bool(s_); }
  bool operator==(const SendStream& o) const { return s_ == o.s_; }

 private:
  friend class detail::ConnCore;
  explicit SendStream(std::shared_ptr<detail::StreamState> s) : s_(std::move(s)) {}
  std::shared_ptr<detail::StreamState> s_;
};

// The receiving half of a stream.
class RecvStream {
 public:
  RecvStream() = default;
  // The next chunk of at most `maxBytes` (1 to kReadChunk) bytes, or nothing once the peer has
  // finished the stream and every byte was read. Throws when the peer reset the stream or the
  // connection has ended.
  QCoro::Task<std::optional<QByteArray>> read(qsizetype maxBytes = kReadChunk);
  // Tells the peer to stop sending; later reads throw.
  void stop(uint64_t code);
  int64_t id() const;
  bool isValid() const { return bool(s_); }

 private:
  friend class detail::ConnCore;
  explicit RecvStream(std::shared_ptr<detail::StreamState> s) : s_(std::move(s)) {}
  std::shared_ptr<detail::StreamState> s_;
};

struct BiStream {
  SendStream send;
  RecvStream recv;
};

// Why a connection ended.
struct CloseInfo {
  enum class By { local, peer, idle, error };
  By by = By::local;
  bool application = true;  // false: a transport or TLS error code
  uint64_t code = 0;
  QByteArray reason;
};

class Connection {
 public:
  Connection() = default;
  bool isValid() const { return bool(c_); }

  // The peer's endpoint id, proven in the handshake.
  PublicKey remoteId() const;
  // The negotiated application protocol.
  QByteArray alpn() const;
  // True when the connection's packets travel through a relay.
  bool isRelayed() const;

  // Opens a stream. The peer learns of it (acceptBi) with the first bytes written on it.
  QCoro::Task<BiStream> openBi();
  // The next stream the peer opened.
  QCoro::Task<BiStream> acceptBi();

  // Queues one unreliable datagram (at most kMaxDatagramSize bytes) and sends it as soon as
  // congestion control allows. A small backlog is kept; when it is full the oldest waiting
  // datagram is dropped. Throws when the datagram is too large, the peer takes no datagrams
  // or the connection has ended.
  void sendDatagram(const QByteArray& bytes);
  // The next datagram received (received datagrams beyond a backlog of 256 drop the oldest).
  QCoro::Task<QByteArray> readDatagram();

  // Ends the connection with an application error code and reason (at most 1024 bytes are
  // kept). Does nothing when it has ended already.
  void close(uint64_t code, const QByteArray& reason);
  bool isClosed() const;
  // Completes when the connection has ended, with the reason.
  QCoro::Task<CloseInfo> closed();
  std::optional<CloseInfo> closeInfo() const;

  bool operator==(const Connection& o) const { return c_ == o.c_; }

 private:
  friend class detail::ConnCore;
  friend class Endpoint;
  explicit Connection(std::shared_ptr<detail::ConnCore> c) : c_(std::move(c)) {}
  std::shared_ptr<detail::ConnCore> c_;
};

}  // namespace vora::p2p
