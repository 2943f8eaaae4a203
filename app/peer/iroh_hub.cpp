/*
 * Runs the process's QUIC endpoint and the talk and phone traffic carried over it. Acquire and
 * release take turns in a chain of lifecycle steps: each call waits for the step made by the call
 * before it. The first counted user binds the endpoint, and the last release shuts it down.
 * Binding sets up a router for both protocols, publishes the own address to listeners and raises a
 * generation number; every read loop and dial keeps the generation it started under and stops once
 * current() is false. Shutdown clears every peer map and the address book, so peers must be
 * learned again after the next bind.
 */
#include "app/peer/iroh_hub.h"

#include <coroutine>

#include <QTimer>

#include "app/core/logging.h"
#include "app/core/settings.h"
#include "app/peer/line_framer.h"
#include "app/peer/trace.h"

namespace vora {
namespace {

QByteArray bytesOf(std::string_view text) {
  return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// Built once and kept, so the endpoint options, the router and each connect are handed the same
// bytes.
const QByteArray& talkAlpn() {
  static const QByteArray alpn = bytesOf(kTalkAlpn);
  return alpn;
}

const QByteArray& phoneAlpn() {
  static const QByteArray alpn = bytesOf(kPhoneAlpn);
  return alpn;
}

// The application error code with which the hub stops reading a stream that broke the framing.
constexpr uint64_t kLineFault = 1;

// Write: all bytes to the send half; any failure, at once or later, is ignored.
QCoro::Task<void> writeQuietly(p2p::SendStream stream, QByteArray bytes) {
  try {
    co_await stream.writeAll(std::move(bytes));
  } catch (const std::exception& e) {
    qCDebug(lcPeer) << "a write to a peer stream failed:" << e.what();
  }
}

}  // namespace

// finish wakes every coroutine parked on the step; a later awaiter does not park at all, because
// await_ready sees finished.
struct IrohHub::LifecycleStep {
  bool finished = false;
  std::vector<std::coroutine_handle<>> waiters;

  void finish() {
    // Set before the resumes are queued, so a turn that checks the step while they wait in the
    // event loop goes straight on.
    finished = true;
    // Resumed from the event loop, not from inside the step that just ended.
    for (auto h : std::exchange(waiters, {})) QTimer::singleShot(0, [h] { h.resume(); });
  }
};

// A caller's place in the lifecycle chain: it waits for the step before; the caller's own step
// finishes when the turn goes out of scope (also when the step throws).
struct IrohHub::LifecycleTurn {
  std::shared_ptr<LifecycleStep> before;
  std::shared_ptr<LifecycleStep> mine;

  LifecycleTurn(std::shared_ptr<LifecycleStep> b, std::shared_ptr<LifecycleStep> m)
      : before(std::move(b)), mine(std::move(m)) {}
  LifecycleTurn(const LifecycleTurn&) = delete;
  LifecycleTurn& operator=(const LifecycleTurn&) = delete;
  ~LifecycleTurn() {
    if (mine) mine->finish();
  }

  struct Awaiter {
    std::shared_ptr<LifecycleStep> step;
    // True at once for the tail a hub starts with, and for any step whose turn has already ended.
    bool await_ready() const noexcept { return step->finished; }
    void await_suspend(std::coroutine_handle<> h) { step->waiters.push_back(h); }
    void await_resume() const noexcept {}
  };
  // Completes once the step before has finished.
  Awaiter previous() const { return Awaiter{before}; }
};

std::shared_ptr<IrohHub> IrohHub::instance() {
  // Never destroyed: the hub may outlive every other static of the process.
  static auto* hub = new std::shared_ptr<IrohHub>(
      create(Options{p2p::relayUrlForService(QUrl(apiBaseUrl()))}));
  return *hub;
}

std::shared_ptr<IrohHub> IrohHub::create(Options options) {
  return std::make_shared<IrohHub>(Private{}, std::move(options));
}

IrohHub::IrohHub(Private, Options options)
    : options_(std::move(options)), lifecycleTail_(std::make_shared<LifecycleStep>()) {
  // The chain starts finished, so the hub's first acquire or release does not wait.
  lifecycleTail_->finished = true;
}

IrohHub::~IrohHub() {
  // Only a bound hub has anything to shut down.
  if (endpoint_) shutdown();
}

// The caller's new step becomes the tail, and the caller waits on the old tail: acquire A, then
// release B gives B's before as A's mine, so B runs after A's turn ends.
IrohHub::LifecycleTurn IrohHub::lifecycleTurn() {
  auto mine = std::make_shared<LifecycleStep>();
  auto before = std::exchange(lifecycleTail_, mine);
  return LifecycleTurn(std::move(before), std::move(mine));
}

QCoro::Task<std::string> IrohHub::acquireOrError(Secret secret) {
  std::string error;
  try {
    co_await acquire(std::move(secret));
  } catch (const std::exception& e) {
    error = e.what();
    // An exception with empty text is still a failure, since an empty answer means success.
    if (error.empty()) error = "failed";
  } catch (...) {
    error = "failed";
  }
  if (!error.empty()) qCInfo(lcPeer) << "the hub could not be acquired:" << error.c_str();
  co_return error;
}

QCoro::Task<void> IrohHub::acquire(Secret secret) {
  // Keeps the hub alive while the coroutine is suspended.
  auto self = shared_from_this();
  LifecycleTurn turn = lifecycleTurn();
  co_await turn.previous();
  ++users_;
  // Already bound: this acquire only counts its user.
  if (endpoint_) co_return;
  try {
    _bind(secret);
  } catch (...) {
    // Undoes the count, so a failed bind leaves users_ as it was before this call.
    --users_;
    throw;
  }
}

QCoro::Task<void> IrohHub::release() {
  auto self = shared_from_this();
  LifecycleTurn turn = lifecycleTurn();
  co_await turn.previous();
  // An unmatched release leaves users_ at 0 rather than going below it.
  if (users_ > 0) --users_;
  if (users_ < 1) shutdown();
}

void IrohHub::_bind(const Secret& secret) {
  // The trace records only the secret's length.
  _agent(trace::bindingIroh(secret ? static_cast<int64_t>(secret->size()) : 0, kTalkAlpn, kPhoneAlpn));
  try {
    p2p::initRuntime();
  } catch (const std::exception& e) {
    _agent(trace::irohInitFailed(e.what()));
    throw;
  }

  p2p::EndpointOptions options;
  if (secret) options.secretKey = p2p::SecretKey::fromBytes(*secret);
  options.alpns = {talkAlpn(), phoneAlpn()};
  // Holds the hub weakly, so the endpoint's lookup answers nothing once the hub is gone.
  options.addressLookup = [weak = weak_from_this()](const p2p::PublicKey& key) -> std::optional<p2p::EndpointAddr> {
    auto hub = weak.lock();
    return hub ? hub->lookUp(key) : std::nullopt;
  };
  options.relayUrl = options_.relayUrl;
  options.port = options_.port;
  endpoint_ = p2p::Endpoint::bind(std::move(options));
  // Raising the generation makes current() false for every loop started under an earlier bind.
  live_ = true;
  ++generation_;

  router_ = std::make_unique<p2p::Router>(*endpoint_);
  // Each accepted connection is served only while the hub still exists.
  router_->accept(talkAlpn(), [weak = weak_from_this()](p2p::Connection c) -> QCoro::Task<void> {
    if (auto hub = weak.lock()) co_await hub->_serveTalk(std::move(c));
  });
  router_->accept(phoneAlpn(), [weak = weak_from_this()](p2p::Connection c) -> QCoro::Task<void> {
    if (auto hub = weak.lock()) co_await hub->_servePhone(std::move(c));
  });
  router_->spawn();

  // Publishes the bound address at once, then each later address change; the subscription is kept
  // so shutdown can disconnect it.
  publish(endpoint_->address());
  addressSubscription_ = QObject::connect(
      endpoint_.get(), &p2p::Endpoint::addressChanged, endpoint_.get(),
      [weak = weak_from_this()](const p2p::EndpointAddr& address) {
        if (auto hub = weak.lock()) hub->publish(address);
      });

  _agent(trace::irohBound(endpointId_.value_or(std::string()),
                          addressText_ ? static_cast<int64_t>(addressText_->size()) : 0));
}

void IrohHub::shutdown() {
  // Cleared first, so each suspended loop or dial of this endpoint stops at its next current()
  // check.
  live_ = false;
  QObject::disconnect(addressSubscription_);
  // Moved out before closing, so bound() is already false and the members are empty while router
  // and endpoint shut down.
  auto router = std::move(router_);
  auto endpoint = std::move(endpoint_);
  endpointId_.reset();
  addressText_.reset();
  bookOrder_.clear();
  book_.clear();
  talkWriters_.clear();
  dialled_.clear();
  phoneWriters_.clear();
  phoneConns_.clear();
  if (router) router->shutdown();
  if (endpoint) endpoint->close();
}

void IrohHub::publish(const p2p::EndpointAddr& address) {
  std::string id;
  std::string text;
  try {
    id = p2p::keyText(address.id);
    text = address.toText();
  } catch (const std::exception& e) {
    qCInfo(lcPeer) << "an own address could not be written as text:" << e.what();
    return;
  }
  // An address that cannot be written as text, or writes as empty, is neither stored nor told to
  // listeners.
  if (id.empty() || text.empty()) return;
  endpointId_ = id;
  addressText_ = text;
  const auto listeners = listeners_;  // a listener may unlisten while being called
  for (const auto& [token, listener] : listeners) listener(id, text);
}

std::function<void()> IrohHub::listen(AddressListener listener) {
  // Tokens only grow, so a remover never erases a later listener.
  const uint64_t token = ++nextListener_;
  listeners_.emplace_back(token, listener);
  if (endpointId_ && addressText_ && !endpointId_->empty() && !addressText_->empty()) {
    listener(*endpointId_, *addressText_);
  }
  return [weak = weak_from_this(), token] {
    auto hub = weak.lock();
    if (!hub) return;
    std::erase_if(hub->listeners_, [token](const auto& entry) { return entry.first == token; });
  };
}

std::optional<p2p::EndpointAddr> IrohHub::lookUp(const p2p::PublicKey& key) const {
  auto it = book_.find(p2p::keyText(key));
  if (it == book_.end()) return std::nullopt;
  return it->second;
}

// A known peer gets its new address but keeps its place in bookOrder_, which grows only for a
// first-learned peer.
void IrohHub::remember(const std::string& peer, p2p::EndpointAddr address) {
  auto [it, added] = book_.insert_or_assign(peer, std::move(address));
  if (added) bookOrder_.push_back(peer);
}

// --- talk ---

QCoro::Task<void> IrohHub::_serveTalk(p2p::Connection conn) {
  auto self = shared_from_this();
  // Taken before the first suspension, so this connection belongs to the endpoint it arrived on.
  const uint64_t generation = generation_;
  try {
    const std::string peer = p2p::keyText(conn.remoteId());
    _agent(trace::incomingTalk(peer, talkWriters_.count(peer) != 0));
    p2p::BiStream stream = co_await conn.acceptBi();
    if (!current(generation)) co_return;
    // Replaces any writer the peer already had, such as one from a dial of ours.
    talkWriters_[peer] = stream.send;
    co_await readLines(stream.recv, peer, &IrohHub::deliverTalk, generation);
  } catch (...) {
    qCDebug(lcPeer) << "a talk connection ended:" << currentErrorText();
  }
}

void IrohHub::noteTalkPeers(const Json& peers) {
  if (!peers.is_array()) return;
  for (const Json& entry : peers) {
    if (!entry.is_object()) continue;
    const std::string endpoint = jr::textOr(entry, "endpoint", "");
    const std::string addr = jr::textOr(entry, "addr", "");
    if (endpoint.empty() || addr.empty()) continue;
    auto address = p2p::EndpointAddr::fromText(addr);
    // An address is only filed under the id it belongs to.
    if (!address || p2p::keyText(address->id) != endpoint) continue;
    remember(endpoint, std::move(*address));
  }
  // The dial runs on without this call waiting for it.
  _dialTalk();
}

QCoro::Task<void> IrohHub::_dialTalk() {
  auto self = shared_from_this();
  if (!endpoint_ || !live_) co_return;
  const uint64_t generation = generation_;
  // A copy: the loop suspends at each connect, and noteTalkPeers may grow bookOrder_ meanwhile.
  std::vector<std::pair<std::string, p2p::EndpointAddr>> book;
  book.reserve(bookOrder_.size());
  for (const std::string& peer : bookOrder_) book.emplace_back(peer, book_.at(peer));

  for (auto& [peer, address] : book) {
    if (!current(generation)) co_return;
    // Skips our own id and peers already dialled or being dialled.
    if (peer == endpointId_ || dialled_.count(peer)) continue;
    // Marked before connecting, so a second noteTalkPeers during this connect does not dial the
    // peer again.
    dialled_.insert(peer);
    const bool hadWrite = talkWriters_.count(peer) != 0;
    p2p::Connection conn;
    try {
      conn = co_await endpoint_->connect(address, talkAlpn());
      _agent(trace::outgoingTalk(peer, hadWrite));
      // An endpoint gone mid-dial is treated as a failure, so the catch closes the connection.
      if (!current(generation)) throw IrohHubError("down");
      p2p::BiStream stream = co_await conn.openBi();
      if (!current(generation)) throw IrohHubError("down");
      talkWriters_[peer] = stream.send;
      co_await stream.send.writeAll(bytesOf(kTalkGreeting));
      if (!current(generation)) throw IrohHubError("down");
      // Not awaited, so the loop goes on to the next peer while this one is read.
      readLines(stream.recv, peer, &IrohHub::deliverTalk, generation);
    } catch (const std::exception& e) {
      if (conn.isValid()) conn.close(0, "dial failed");
      // Only under the same endpoint, so a later noteTalkPeers retries the peer and a mark set
      // under a newer bind is never cleared.
      if (current(generation)) dialled_.erase(peer);
      _agent(trace::dialFailed(peer, e.what()));
    }
  }
}

void IrohHub::sendTalkFrame(std::string_view frame, const std::optional<std::string>& except) {
  QByteArray bytes = bytesOf(frame);
  if (!bytes.endsWith('\n')) bytes.append('\n');
  // Iterates over a copy, so the writers may change while writes are being started.
  const auto writers = talkWriters_;
  for (const auto& [peer, writer] : writers) {
    if (except && peer == *except) continue;
    writeQuietly(writer, bytes);
  }
}

// --- lines and datagrams ---

std::function<void()> IrohHub::addTalkHandler(LineHandler handler) {
  // Serials are never reused, so a stale remover erases only its own handler.
  const uint64_t id = ++talkHandlerSerial_;
  talkHandlers_.emplace(id, std::move(handler));
  std::weak_ptr<IrohHub> weak = weak_from_this();
  return [weak, id] {
    if (auto hub = weak.lock()) hub->talkHandlers_.erase(id);
  };
}

void IrohHub::deliverTalk(const std::string& peer, const std::string& line) {
  // Copied: a handler may clear its own slot or remove handlers while it runs.
  if (LineHandler handler = onTalkLine) handler(peer, line);
  const auto handlers = talkHandlers_;
  for (const auto& [id, handler] : handlers) {
    // Skips a handler that an earlier one removed during this same delivery.
    if (talkHandlers_.count(id)) handler(peer, line);
  }
}

void IrohHub::deliverPhone(const std::string& peer, const std::string& line) {
  if (LineHandler handler = onPhoneLine) handler(peer, line);
}

QCoro::Task<void> IrohHub::readLines(p2p::RecvStream recv, std::string peer, LineSink sink,
                                     uint64_t generation) {
  auto self = shared_from_this();
  LineFramer framer;
  // peer names the coroutine's own parameter, which lives as long as this frame.
  const std::function<void(std::string)> deliver = [this, sink, &peer](std::string line) {
    (this->*sink)(peer, line);
  };
  try {
    while (current(generation)) {
      std::optional<QByteArray> chunk = co_await recv.read(p2p::kReadChunk);
      // No chunk means the peer ended the stream.
      if (!chunk || !current(generation)) co_return;
      const auto fault = framer.feed(std::string_view(chunk->constData(), static_cast<size_t>(chunk->size())), deliver);
      if (fault != LineFramer::Fault::none) {
        // A framing fault stops only this receive half, with kLineFault; the peer's writer stays.
        recv.stop(kLineFault);
        co_return;
      }
    }
  } catch (...) {
    qCDebug(lcPeer) << "a line stream ended:" << currentErrorText();
  }
}

QCoro::Task<void> IrohHub::readDatagrams(p2p::Connection conn, std::string peer, uint64_t generation) {
  auto self = shared_from_this();
  try {
    while (current(generation)) {
      QByteArray datagram = co_await conn.readDatagram();
      if (!current(generation)) co_return;
      if (AudioHandler handler = onPhoneAudio) handler(peer, datagram);
    }
  } catch (...) {
    qCDebug(lcPeer) << "the datagram stream ended:" << currentErrorText();
  }
}

// --- phone ---

QCoro::Task<void> IrohHub::_servePhone(p2p::Connection conn) {
  auto self = shared_from_this();
  const uint64_t generation = generation_;
  try {
    const std::string peer = p2p::keyText(conn.remoteId());
    // Recorded before the stream is accepted, so audio can flow as soon as the connection arrives.
    phoneConns_[peer] = conn;
    readDatagrams(conn, peer, generation);
    p2p::BiStream stream = co_await conn.acceptBi();
    if (!current(generation)) co_return;
    phoneWriters_[peer] = stream.send;
    co_await readLines(stream.recv, peer, &IrohHub::deliverPhone, generation);
  } catch (...) {
    qCDebug(lcPeer) << "a phone connection ended:" << currentErrorText();
  }
}

QCoro::Task<void> IrohHub::connectPhone(std::string peer, std::string addrText) {
  auto self = shared_from_this();
  // An open phone stream to the peer is kept as it is.
  if (phoneWriters_.count(peer)) co_return;
  if (!endpoint_ || !live_) throw IrohHubError("down");
  auto address = p2p::EndpointAddr::fromText(addrText);
  if (!address) throw IrohHubError("addr_invalid");
  // The number dialled is the key that must answer.
  if (p2p::keyText(address->id) != peer) throw IrohHubError("addr_mismatch");
  // Filed in the book, so the endpoint's lookup finds this address for the peer's key.
  remember(peer, *address);
  const uint64_t generation = generation_;
  p2p::Connection conn = co_await endpoint_->connect(*address, phoneAlpn());
  if (!current(generation)) throw IrohHubError("down");
  p2p::BiStream stream;
  try {
    stream = co_await conn.openBi();
  } catch (...) {
    // A connection without a stream is closed before the error goes to the caller.
    conn.close(0, "bye");
    throw;
  }
  if (!current(generation)) throw IrohHubError("down");
  phoneWriters_[peer] = stream.send;
  phoneConns_[peer] = conn;
  // Both loops run on without this call waiting for them.
  readLines(stream.recv, peer, &IrohHub::deliverPhone, generation);
  readDatagrams(conn, peer, generation);
}

void IrohHub::sendPhone(const std::string& peer, std::string_view line) {
  auto it = phoneWriters_.find(peer);
  if (it == phoneWriters_.end()) return;
  QByteArray bytes = bytesOf(line);
  bytes.append('\n');
  writeQuietly(it->second, std::move(bytes));
}

void IrohHub::dropPhone(const std::string& peer) {
  // The writer goes even when no phone connection is recorded for the peer.
  phoneWriters_.erase(peer);
  auto it = phoneConns_.find(peer);
  if (it == phoneConns_.end()) return;
  // Removed from the map before closing, so a failing close leaves no entry behind.
  p2p::Connection conn = std::move(it->second);
  phoneConns_.erase(it);
  try {
    conn.close(0, "bye");
  } catch (const std::exception& e) {
    qCDebug(lcPeer) << "closing a phone connection failed:" << e.what();
  }
}

void IrohHub::sendPhoneAudio(const std::string& peer, const QByteArray& bytes) {
  auto it = phoneConns_.find(peer);
  if (it == phoneConns_.end()) return;
  try {
    it->second.sendDatagram(bytes);
  } catch (const std::exception& e) {
    // A send failure is traced with the datagram's size and not passed to the caller.
    _agent(trace::datagramSendFailed(e.what(), bytes.size()));
  }
}

}  // namespace vora
