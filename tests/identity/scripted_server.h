// A loopback HTTP server whose answers the test writes, for answers the real service never gives
// (wrong charsets, non-object JSON, endless "pending"). It records every request it reads.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QTcpServer>
#include <QTcpSocket>

namespace vora::testing {

// One parsed request, recorded in arrival order.
struct SeenRequest {
  QByteArray method;
  QByteArray target;  // path and query as sent
  std::map<QByteArray, QByteArray> headers;  // names in lower case
  QByteArray body;
};

struct ScriptedAnswer {
  int status = 200;
  // An empty value sends no Content-Type header.
  QByteArray contentType = "application/json";  // no header when empty
  QByteArray body;
  std::vector<std::pair<QByteArray, QByteArray>> headers = {};  // further headers
};

// Listens on a free loopback port and answers one request per connection, then closes it. The
// script's answer is sent as written.
class ScriptedServer {
 public:
  using Script = std::function<ScriptedAnswer(const SeenRequest&)>;

  explicit ScriptedServer(Script script) : script_(std::move(script)) {
    server_.listen(QHostAddress::LocalHost);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        // The buffer is shared with the readyRead handler so partial reads accumulate per
        // connection for as long as the socket lives.
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket,
                         [this, socket, buffer] { serve(socket, *buffer); });
      }
    });
  }

  QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
  const std::vector<SeenRequest>& requests() const { return requests_; }

 private:
  // Waits for the blank line and then for Content-Length bytes of body; only a complete request is
  // recorded and answered. For example, a head ending at offset 100 with Content-Length 12 needs
  // 116 bytes.
  void serve(QTcpSocket* socket, QByteArray& buffer) {
    buffer += socket->readAll();
    int headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) return;
    SeenRequest request;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
      int colon = lines[i].indexOf(':');
      if (colon < 0) continue;
      // Names are lowercased; a repeated header keeps its last value.
      QByteArray name = lines[i].left(colon).trimmed().toLower();
      QByteArray value = lines[i].mid(colon + 1).trimmed();
      if (name == "content-length") length = value.toLongLong();
      request.headers[name] = value;
    }
    if (buffer.size() < headEnd + 4 + length) return;
    request.body = buffer.mid(headEnd + 4, length);
    // Drops the consumed bytes so only the unread remainder stays in the buffer.
    buffer.remove(0, headEnd + 4 + length);
    requests_.push_back(request);

    // The reply always has the reason "Scripted", an exact Content-Length and Connection: close,
    // and the socket is then closed.
    const ScriptedAnswer answer = script_(request);
    QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + " Scripted\r\n";
    if (!answer.contentType.isEmpty()) out += "Content-Type: " + answer.contentType + "\r\n";
    for (const auto& [name, value] : answer.headers) out += name + ": " + value + "\r\n";
    out += "Content-Length: " + QByteArray::number(answer.body.size()) +
           "\r\nConnection: close\r\n\r\n" + answer.body;
    socket->write(out);
    socket->disconnectFromHost();
  }

  QTcpServer server_;
  Script script_;
  std::vector<SeenRequest> requests_;
};

}  // namespace vora::testing
