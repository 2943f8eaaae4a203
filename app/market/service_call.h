// One JSON request to the service that never raises: any failure, a time-out or a status other
// than 200 gives nothing.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include "app/core/json_read.h"

namespace vora {

struct ServiceCall {
  QByteArray verb = "GET";
  QString path;                 // appended to the service base URL, e.g. "/v1/card"
  std::optional<Json> body;     // sent as application/json
  std::string bearerToken;      // no authorization header when empty
  std::chrono::milliseconds limit{8000};
};

// Largest reply body read; a longer one is abandoned.
inline constexpr qint64 kMaxServiceReplyBytes = 1 << 20;

// The decoded JSON body of a 200 reply, or nothing.
QCoro::Task<std::optional<Json>> callService(ServiceCall call);

}  // namespace vora
