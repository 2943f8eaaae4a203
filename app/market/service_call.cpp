/*
 * Sends one HTTP request to the service through Qt's network classes and awaits it as a coroutine.
 * Every failure becomes an empty result plus a log line. The checks run in this order: address,
 * time limit, transport error and status, reply size, then JSON parsing.
 */
#include "app/market/service_call.h"

#include <memory>

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include "app/core/logging.h"
#include "app/core/settings.h"

namespace vora {

QCoro::Task<std::optional<Json>> callService(ServiceCall call) {
  QUrl url(apiBaseUrl() + call.path);
  // A base URL that cannot form a valid absolute address stops here, before anything is sent.
  if (!url.isValid() || url.scheme().isEmpty()) {
    qCInfo(lcMarket) << "no service address for" << call.path;
    co_return std::nullopt;
  }

  QNetworkRequest request(url);
  QByteArray payload;
  if (call.body) {
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    payload = QByteArray::fromStdString(call.body->dump());
  }
  if (!call.bearerToken.empty())
    request.setRawHeader("authorization", QByteArray("Bearer ") +
                                              QByteArray::fromStdString(call.bearerToken));

  // Declared before reply, so the reply is destroyed before the manager that made it; both live in
  // the coroutine frame across the await.
  QNetworkAccessManager network;
  std::unique_ptr<QNetworkReply> reply(network.sendCustomRequest(request, call.verb, payload));
  // Aborts as soon as the downloaded bytes pass the limit; the abort then shows up below as a
  // network error.
  QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                   [r = reply.get()](qint64 received, qint64) {
                     if (received > kMaxServiceReplyBytes) r->abort();
                   });

  bool finished = co_await qCoro(reply.get()).waitForFinished(call.limit);
  if (!finished) {
    reply->abort();
    qCInfo(lcMarket) << call.path << "timed out";
    co_return std::nullopt;
  }
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // Any status other than exactly 200 is refused, including other 2xx codes.
  if (reply->error() != QNetworkReply::NoError || status != 200) {
    qCInfo(lcMarket) << call.path << "failed:" << status << reply->errorString();
    co_return std::nullopt;
  }
  // A body that arrived whole before the progress check could stop it is refused here.
  if (reply->bytesAvailable() > kMaxServiceReplyBytes) {
    qCInfo(lcMarket) << call.path << "answered more than the reply limit";
    co_return std::nullopt;
  }
  std::optional<Json> body = jr::parse(reply->readAll().toStdString());
  if (!body) qCInfo(lcMarket) << call.path << "answered text that is not JSON";
  co_return body;
}

}  // namespace vora
