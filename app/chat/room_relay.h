// The room relay connection: one WebSocket to the service's room, text frames in and out.
// What the frames mean is the chat room's business (talk_room.h); this only carries them and
// tells when the connection is up, and when it went away, and whether the service refused the
// session token it joined with.
#pragma once

#include <QObject>
#include <QUrl>
#include <QWebSocket>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QCoro/QCoroTask>

#include "app/core/json_read.h"

namespace vora {

class RoomRelay : public QObject {
  Q_OBJECT

 public:
  using FrameHandler = std::function<void(const std::string& text)>;
  using GoneHandler = std::function<void()>;

  // A relay that is deleted on the event loop once its last holder lets go, so a connection
  // attempt in flight never outlives it.
  static std::shared_ptr<RoomRelay> make();
  ~RoomRelay() override;

  // Connects to `url`; completes with nothing once the connection is up, or with the error's
  // text when it could not be made (or was closed meanwhile). Call once.
  static QCoro::Task<std::optional<std::string>> open(std::shared_ptr<RoomRelay> relay, QUrl url);

  // `onFrame` gets every text message; `onGone` runs once when a connection that was up closes
  // or fails. Both are dropped by close().
  void subscribe(FrameHandler onFrame, GoneHandler onGone);
  // The session token the join carries ("" for a guest). The service answers a token it no longer
  // knows with an "unauthorized" error frame; the relay reports that token to RefusedTokens.
  void joinWith(std::string token) { token_ = std::move(token); }
  // Sends one frame as a text message; nothing unless the connection is up.
  void send(const Json& frame);
  // Drops the handlers and closes the connection (an attempt in flight ends as failed).
  void close();

 signals:
  // The connection attempt ended, either way.
  void settled();

 private:
  enum class Phase { idle, connecting, up, closed };
  RoomRelay();
  void settle(Phase next, std::string error = {});
  void lost();

  QWebSocket socket_;
  Phase phase_ = Phase::idle;
  std::string error_;
  FrameHandler onFrame_;
  GoneHandler onGone_;
  std::string token_;
};

}  // namespace vora
