// The stream under a WebSocket connection: reads pass through; every write, whether a message
// frame from any thread or a control frame from the WebSocket layer, joins one ordered outbox.
// Over plain TCP a frame goes out straight from the thread that offers it while nothing waits
// ahead of it, so a room's fan-out costs one send per member and no hand-off to the
// connection's strand; whatever the socket does not take at once is written from the strand.
#pragma once

#include <sys/socket.h>
#include <sys/uio.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include <boost/asio/async_result.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket/teardown.hpp>

namespace vora::service {

namespace beast = boost::beast;

// The header of one unmasked, unfragmented server frame: text or binary, `n` bytes of payload.
struct FrameHeader {
  std::array<uint8_t, 10> bytes{};
  uint8_t size = 0;
};

inline FrameHeader frameHeader(bool binary, size_t n) {
  FrameHeader h;
  h.bytes[0] = static_cast<uint8_t>(0x80 | (binary ? 0x2 : 0x1));
  if (n < 126) {
    h.bytes[1] = static_cast<uint8_t>(n);
    h.size = 2;
  } else if (n <= 0xFFFF) {
    h.bytes[1] = 126;
    h.bytes[2] = static_cast<uint8_t>(n >> 8);
    h.bytes[3] = static_cast<uint8_t>(n);
    h.size = 4;
  } else {
    h.bytes[1] = 127;
    for (int i = 0; i < 8; ++i) h.bytes[2 + i] = static_cast<uint8_t>(static_cast<uint64_t>(n) >> (56 - 8 * i));
    h.size = 10;
  }
  return h;
}

template <class Stream>
class OutboxStream {
 public:
  using executor_type = typename Stream::executor_type;

  enum class Offer { Taken, Dropped, OverBudget, Failed };

  explicit OutboxStream(Stream&& inner) : inner_(std::move(inner)) {}

  // Posted work keeps `owner` alive; `onFailure` runs on the strand when a write fails.
  void attach(std::weak_ptr<void> owner, std::function<void()> onFailure) {
    owner_ = std::move(owner);
    onFailure_ = std::move(onFailure);
  }

  Stream& inner() { return inner_; }
  executor_type get_executor() noexcept { return inner_.get_executor(); }

  // A whole message. Dropped once messages are refused, or when `maxMessages` (0: no limit)
  // are waiting; over the byte budget unless the outbox is empty, so one large message always
  // goes out.
  Offer offerMessage(std::shared_ptr<const std::string> payload, bool binary, size_t maxMessages,
                     size_t maxBytes) {
    const FrameHeader h = frameHeader(binary, payload->size());
    std::lock_guard lock(mutex_);
    if (!accepting_ || sealed_) return Offer::Dropped;
    if (maxMessages > 0 && chunks_.size() >= maxMessages) return Offer::Dropped;
    if (!chunks_.empty() && queuedBytes_ + payload->size() > maxBytes)
      return maxMessages > 0 ? Offer::Dropped : Offer::OverBudget;
    Chunk c;
    c.header = h;
    c.payload = std::move(payload);
    return enqueue(std::move(c)) ? Offer::Taken : Offer::Failed;
  }

  // From here on messages are dropped; control frames (the close) still go out after what is
  // queued.
  void refuseMessages() {
    std::lock_guard lock(mutex_);
    accepting_ = false;
  }

  // Closes the socket. No send from another thread can reach its descriptor afterwards.
  void closeSocket() {
    std::lock_guard lock(mutex_);
    accepting_ = false;
    sealed_ = true;
    beast::error_code ec;
    beast::get_lowest_layer(inner_).socket().close(ec);
  }

  // On the strand: runs `f` once the strand's write is done, or after three seconds.
  template <class F>
  void whenIdle(F f) {
    bool busy;
    {
      std::lock_guard lock(mutex_);
      busy = writing_;
    }
    if (!busy) {
      boost::asio::post(inner_.get_executor(), [f = std::move(f), keep = owner_.lock()]() mutable { f(); });
      return;
    }
    auto timer = std::make_shared<boost::asio::steady_timer>(inner_.get_executor(), std::chrono::seconds(3));
    idleWaits_.push_back(timer);
    timer->async_wait([timer, f = std::move(f), keep = owner_.lock()](const beast::error_code&) mutable { f(); });
  }

  // ---- AsyncStream, for the WebSocket layer ----

  template <class Buffers, class Token>
  auto async_read_some(const Buffers& buffers, Token&& token) {
    return inner_.async_read_some(buffers, std::forward<Token>(token));
  }

  // Takes all of it into the outbox and completes; bytes are never split between two callers.
  template <class Buffers, class Token>
  auto async_write_some(const Buffers& buffers, Token&& token) {
    return boost::asio::async_initiate<Token, void(beast::error_code, std::size_t)>(
        [this](auto handler, const Buffers& b) {
          Chunk c;
          auto bytes = std::make_shared<std::string>(boost::asio::buffer_size(b), '\0');
          boost::asio::buffer_copy(boost::asio::buffer(*bytes), b);
          const size_t n = bytes->size();
          c.payload = std::move(bytes);
          bool ok;
          {
            std::lock_guard lock(mutex_);
            ok = !sealed_ && enqueue(std::move(c));
          }
          beast::error_code ec = ok ? beast::error_code{} : boost::asio::error::broken_pipe;
          boost::asio::post(inner_.get_executor(),
                            beast::bind_front_handler(std::move(handler), ec, ok ? n : 0));
        },
        token, buffers);
  }

  // The WebSocket layer's close: no more messages, what is queued (its close frame among it)
  // goes out for up to a few seconds, then no send from another thread can reach the
  // descriptor and the transport's own teardown runs. On the strand.
  template <class Handler>
  friend void async_teardown(beast::role_type role, OutboxStream& s, Handler&& handler) {
    s.refuseMessages();
    s.whenIdle([&s, role, h = std::forward<Handler>(handler)]() mutable {
      {
        std::lock_guard lock(s.mutex_);
        s.sealed_ = true;
      }
      using beast::websocket::async_teardown;
      async_teardown(role, s.inner_, std::move(h));
    });
  }

  friend void beast_close_socket(OutboxStream& s) { s.closeSocket(); }

 private:
  struct Chunk {
    FrameHeader header;                            // empty for control bytes
    std::shared_ptr<const std::string> payload;
    size_t sent = 0;                               // of header and payload together
    size_t size() const { return header.size + payload->size(); }
  };

  static constexpr bool kPlainTcp = std::is_same_v<Stream, beast::tcp_stream>;

  // Under the lock. Sends at once when nothing waits and the transport allows; queues the rest
  // for the strand. False once the socket failed.
  bool enqueue(Chunk c) {
    if (failed_) return false;
    if constexpr (kPlainTcp) {
      if (chunks_.empty() && !writing_) {
        iovec v[2] = {{c.header.bytes.data(), c.header.size},
                      {const_cast<char*>(c.payload->data()), c.payload->size()}};
        msghdr m{};
        m.msg_iov = c.header.size ? v : v + 1;
        m.msg_iovlen = c.header.size ? 2 : 1;
        const int fd = beast::get_lowest_layer(inner_).socket().native_handle();
        const ssize_t n = ::sendmsg(fd, &m, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
          fail();
          return false;
        }
        c.sent = n > 0 ? static_cast<size_t>(n) : 0;
        if (c.sent == c.size()) return true;
      }
    }
    queuedBytes_ += c.payload->size();
    chunks_.push_back(std::move(c));
    if (!writing_) {
      writing_ = true;
      boost::asio::post(inner_.get_executor(), [this, keep = owner_.lock()] { writeQueued(); });
    }
    return true;
  }

  // On the strand: writes what is queued, several frames at a time.
  void writeQueued() {
    {
      std::lock_guard lock(mutex_);
      if (sealed_ || failed_ || chunks_.empty()) {
        writing_ = false;
        wakeIdleWaits();
        return;
      }
      inflight_.clear();
      for (const Chunk& c : chunks_) {
        if (inflight_.size() >= 62) break;  // a gathered write takes at most 64 buffers
        size_t skip = c.sent;
        if (skip < c.header.size) {
          inflight_.emplace_back(c.header.bytes.data() + skip, c.header.size - skip);
          skip = 0;
        } else {
          skip -= c.header.size;
        }
        inflight_.emplace_back(c.payload->data() + skip, c.payload->size() - skip);
      }
    }
    boost::asio::async_write(inner_, inflight_,
                             [this, keep = owner_.lock()](beast::error_code ec, size_t n) {
                               std::unique_lock lock(mutex_);
                               while (n > 0) {
                                 Chunk& c = chunks_.front();
                                 const size_t take = std::min(n, c.size() - c.sent);
                                 c.sent += take;
                                 n -= take;
                                 if (c.sent == c.size()) {
                                   queuedBytes_ -= c.payload->size();
                                   chunks_.pop_front();
                                 }
                               }
                               if (ec) {
                                 fail();
                                 writing_ = false;
                                 wakeIdleWaits();
                                 return;
                               }
                               lock.unlock();
                               writeQueued();
                             });
  }

  void wakeIdleWaits() {
    for (auto& w : idleWaits_)
      if (auto t = w.lock()) t->cancel();
    idleWaits_.clear();
  }

  // Under the lock: the socket is broken, nothing more goes out.
  void fail() {
    failed_ = true;
    chunks_.clear();
    queuedBytes_ = 0;
    if (onFailure_) boost::asio::post(inner_.get_executor(), [f = onFailure_, keep = owner_.lock()] { f(); });
  }

  Stream inner_;
  std::vector<std::weak_ptr<boost::asio::steady_timer>> idleWaits_;  // the strand's
  std::weak_ptr<void> owner_;
  std::function<void()> onFailure_;
  std::mutex mutex_;
  std::deque<Chunk> chunks_;
  std::vector<boost::asio::const_buffer> inflight_;
  size_t queuedBytes_ = 0;
  bool writing_ = false;  // the strand owns the queue's front
  bool accepting_ = true;
  bool sealed_ = false;
  bool failed_ = false;
};

}  // namespace vora::service
