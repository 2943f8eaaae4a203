// Client side of the packet relay (protocol in p2p/relay_protocol.h): keeps one authenticated
// WebSocket to a relay open, reconnecting with back-off, and moves packets addressed by key.
#pragma once

#include <deque>
#include <functional>

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include "p2p/endpoint_addr.h"
#include "p2p/identity.h"

namespace vora::p2p::detail {

class RelayClient : public QObject {
  Q_OBJECT

 public:
  using PacketHandler = std::function<void(const PublicKey& from, const QByteArray& packet)>;

  // Packets queued while the relay is not ready; beyond this the oldest are dropped.
  static constexpr size_t kMaxPending = 256;

  RelayClient(QUrl url, SecretKey key, PacketHandler onPacket, QObject* parent = nullptr);
  ~RelayClient() override;

  const QUrl& url() const { return url_; }
  bool isReady() const { return ready_; }
  void send(const PublicKey& to, const uint8_t* data, size_t len);
  // Closes the socket for good.
  void stop();

 private:
  void open();
  void onConnected();
  void onText(const QString& text);
  void onBinary(const QByteArray& frame);
  void onDisconnected();

  QUrl url_;
  SecretKey key_;
  PacketHandler onPacket_;
  QWebSocket ws_;
  QTimer retry_;
  int backoffMs_ = kFirstBackoffMs;
  bool ready_ = false;
  bool stopped_ = false;
  std::deque<QByteArray> pending_;

  static constexpr int kFirstBackoffMs = 250;
  static constexpr int kMaxBackoffMs = 10'000;
};

}  // namespace vora::p2p::detail
