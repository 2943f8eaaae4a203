/*
 * Carries text frames over one QWebSocket, driven by a phase that moves from idle to connecting
 * and then to up or closed. open starts the socket and awaits `settled`, which settle emits when
 * the connected, error or disconnected signals arrive during connecting. Once up, incoming frames
 * go to onFrame_, and a later error or disconnect runs onGone_ once through lost. close ends any
 * phase and drops both handlers first.
 */
#include "app/chat/room_relay.h"

#include <QCoroSignal>

#include "app/identity/refused_tokens.h"

namespace vora {

namespace {

// Whether `frame` is the service's refusal of the join's token. Error frames are small; larger
// frames (a room's history) are not read twice.
bool isUnauthorized(const std::string& frame) {
  // Frames over 256 bytes are never parsed here, so large frames pay no second JSON parse.
  if (frame.size() > 256) return false;
  const std::optional<Json> j = jr::parse(frame);
  return j && j->is_object() && jr::textOr(*j, "type", "") == "error" &&
         jr::textOr(*j, "error", "") == "unauthorized";
}

}  // namespace

std::shared_ptr<RoomRelay> RoomRelay::make() {
  // The deleter closes the relay and defers its deletion to the event loop rather than deleting at
  // once.
  return std::shared_ptr<RoomRelay>(new RoomRelay(), [](RoomRelay* r) {
    r->close();
    r->deleteLater();
  });
}

RoomRelay::RoomRelay() {
  connect(&socket_, &QWebSocket::connected, this, [this] {
    if (phase_ == Phase::connecting) settle(Phase::up);
  });
  // During connecting, an error settles open with the socket's error text. Once up, it counts as
  // losing the connection.
  connect(&socket_, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this](QAbstractSocket::SocketError) {
    if (phase_ == Phase::connecting) {
      settle(Phase::closed, socket_.errorString().toStdString());
    } else if (phase_ == Phase::up) {
      lost();
    }
  });
  // When an error is followed by a disconnect, the phase check turns the second signal into a
  // no-op.
  connect(&socket_, &QWebSocket::disconnected, this, [this] {
    if (phase_ == Phase::connecting) {
      settle(Phase::closed, "closed");
    } else if (phase_ == Phase::up) {
      lost();
    }
  });
  connect(&socket_, &QWebSocket::textMessageReceived, this, [this](const QString& text) {
    if (phase_ != Phase::up) return;
    const std::string frame = text.toStdString();
    // The refused token is reported before the frame reaches the handler.
    if (!token_.empty() && isUnauthorized(frame)) RefusedTokens::report(token_);
    if (onFrame_) onFrame_(frame);
  });
}

RoomRelay::~RoomRelay() { close(); }

QCoro::Task<std::optional<std::string>> RoomRelay::open(std::shared_ptr<RoomRelay> relay, QUrl url) {
  if (relay->phase_ != Phase::idle) co_return std::string("already opened");
  relay->phase_ = Phase::connecting;
  // open may emit its signals before returning, so the phase is checked again before waiting.
  relay->socket_.open(url);
  // The signal may have come already (a URL that is refused at once).
  if (relay->phase_ == Phase::connecting) co_await qCoro(relay.get(), &RoomRelay::settled);
  if (relay->phase_ == Phase::up) co_return std::nullopt;
  co_return relay->error_.empty() ? std::string("failed") : relay->error_;
}

void RoomRelay::subscribe(FrameHandler onFrame, GoneHandler onGone) {
  onFrame_ = std::move(onFrame);
  onGone_ = std::move(onGone);
}

void RoomRelay::send(const Json& frame) {
  if (phase_ != Phase::up) return;
  // The replace handler substitutes invalid UTF-8 in strings rather than letting dump throw.
  socket_.sendTextMessage(QString::fromStdString(frame.dump(-1, ' ', false, Json::error_handler_t::replace)));
}

void RoomRelay::close() {
  // Handlers are cleared first, so no callback runs during or after closing.
  onFrame_ = nullptr;
  onGone_ = nullptr;
  const Phase was = phase_;
  if (was == Phase::closed) return;
  if (was == Phase::connecting) {
    // Settling wakes a pending open, which then returns "closed" before the socket is aborted.
    settle(Phase::closed, "closed");
    socket_.abort();
  } else {
    phase_ = Phase::closed;
    // From idle, the phase just becomes closed and the socket is left untouched.
    if (was == Phase::up) socket_.close();
  }
}

void RoomRelay::settle(Phase next, std::string error) {
  phase_ = next;
  error_ = std::move(error);
  emit settled();
}

void RoomRelay::lost() {
  phase_ = Phase::closed;
  // onGone_ is taken out before it is called, so it runs at most once even if it calls close.
  auto gone = std::exchange(onGone_, nullptr);
  onFrame_ = nullptr;
  if (gone) gone();
}

}  // namespace vora
