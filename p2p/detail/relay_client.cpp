/*
 * Keeps one WebSocket to a relay server open and moves packets over it, each addressed by a peer
 * public key. The server sends a challenge first; the client signs a proof of it with the endpoint
 * key and sends key and signature back. A message with the ready flag then opens the binary phase,
 * and any frames queued in `pending_` go out oldest first. Incoming binary frames are split into
 * sender key and packet and passed to the packet handler. A dropped socket arms a single-shot
 * retry timer whose delay doubles up to a cap and resets on the next ready; `stop` ends this for
 * good.
 */
#include "p2p/detail/relay_client.h"

#include <algorithm>

#include "app/core/json_read.h"
#include "p2p/relay_protocol.h"

namespace vora::p2p::detail {

RelayClient::RelayClient(QUrl url, SecretKey key, PacketHandler onPacket, QObject* parent)
    : QObject(parent), url_(std::move(url)), key_(std::move(key)), onPacket_(std::move(onPacket)) {
  // Single-shot, so each disconnect arms at most one pending reconnect, which runs `open` when it
  // fires.
  retry_.setSingleShot(true);
  connect(&retry_, &QTimer::timeout, this, &RelayClient::open);
  connect(&ws_, &QWebSocket::connected, this, &RelayClient::onConnected);
  connect(&ws_, &QWebSocket::textMessageReceived, this, &RelayClient::onText);
  connect(&ws_, &QWebSocket::binaryMessageReceived, this, &RelayClient::onBinary);
  // Every move to UnconnectedState counts as a disconnect, whether an open attempt failed or a
  // live socket closed, so both paths schedule a retry.
  connect(&ws_, &QWebSocket::stateChanged, this, [this](QAbstractSocket::SocketState s) {
    if (s == QAbstractSocket::UnconnectedState) onDisconnected();
  });
  open();
}

RelayClient::~RelayClient() { stop(); }

void RelayClient::open() {
  if (stopped_) return;
  // Cleared so packets sent while the new handshake runs are queued rather than written to a
  // socket that is not authenticated yet.
  ready_ = false;
  ws_.open(url_);
}

void RelayClient::stop() {
  if (stopped_) return;
  stopped_ = true;
  ready_ = false;
  retry_.stop();
  pending_.clear();
  // The abort leads to UnconnectedState, but `onDisconnected` then sees `stopped_` and schedules
  // nothing.
  ws_.abort();
}

void RelayClient::onConnected() {
  // The server speaks first with its challenge.
}

void RelayClient::onText(const QString& text) {
  // Text messages matter only during the handshake; once ready they are ignored.
  if (ready_) return;
  const QByteArray utf8 = text.toUtf8();
  auto msg = jr::parse(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
  if (!msg || !msg->is_object()) return;
  // Resetting the back-off here means the next disconnect retries after the first delay again.
  if (jr::flag(*msg, relay::kReadyField)) {
    ready_ = true;
    backoffMs_ = kFirstBackoffMs;
    while (!pending_.empty()) {
      ws_.sendBinaryMessage(pending_.front());
      pending_.pop_front();
    }
    return;
  }
  const Json* challengeField = jr::at(*msg, relay::kChallengeField);
  if (!challengeField || !challengeField->is_string()) return;
  auto challenge = jr::base64Decode(challengeField->get<std::string>());
  // A challenge that is not valid base64 or has the wrong length aborts the socket, which in turn
  // schedules a reconnect; a message with no string challenge is ignored.
  if (!challenge || challenge->size() != relay::kChallengeSize) {
    ws_.abort();
    return;
  }
  const std::string proof = relay::proofMessage(*challenge);
  const auto sig = key_.sign(std::span(reinterpret_cast<const uint8_t*>(proof.data()), proof.size()));
  const PublicKey& pub = key_.publicKey();
  Json answer = Json::object();
  answer[std::string(relay::kKeyField)] = jr::base64Encode(std::vector<uint8_t>(pub.begin(), pub.end()));
  answer[std::string(relay::kSigField)] = jr::base64Encode(std::vector<uint8_t>(sig.begin(), sig.end()));
  ws_.sendTextMessage(QString::fromStdString(answer.dump()));
}

void RelayClient::onBinary(const QByteArray& frame) {
  // A frame needs the sender key plus at least one packet byte; one of exactly `kKeySize` bytes,
  // or with a packet over `kMaxPacket`, is dropped.
  if (!ready_ || frame.size() <= static_cast<qsizetype>(relay::kKeySize)) return;
  if (frame.size() - static_cast<qsizetype>(relay::kKeySize) > static_cast<qsizetype>(relay::kMaxPacket)) return;
  PublicKey from;
  std::copy_n(reinterpret_cast<const uint8_t*>(frame.constData()), from.size(), from.begin());
  onPacket_(from, frame.mid(static_cast<qsizetype>(relay::kKeySize)));
}

void RelayClient::onDisconnected() {
  ready_ = false;
  // A disconnect while a retry is already pending leaves that timer as it is. Delays run 250, 500,
  // 1000, 2000, 4000, 8000 ms, then stay at 10000.
  if (stopped_ || retry_.isActive()) return;
  retry_.start(backoffMs_);
  backoffMs_ = std::min(backoffMs_ * 2, kMaxBackoffMs);
}

void RelayClient::send(const PublicKey& to, const uint8_t* data, size_t len) {
  // Empty or oversized packets are dropped without notice, and nothing is queued after `stop`.
  if (stopped_ || len == 0 || len > relay::kMaxPacket) return;
  QByteArray frame;
  // Frame layout is the recipient key followed by the packet, the same shape `onBinary` splits on
  // receipt.
  frame.reserve(static_cast<qsizetype>(to.size() + len));
  frame.append(reinterpret_cast<const char*>(to.data()), static_cast<qsizetype>(to.size()));
  frame.append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(len));
  if (ready_) {
    ws_.sendBinaryMessage(frame);
    return;
  }
  pending_.push_back(std::move(frame));
  // Bounded queue: the 257th frame evicts the oldest, so only the newest 256 survive until ready.
  if (pending_.size() > kMaxPending) pending_.pop_front();
}

}  // namespace vora::p2p::detail
