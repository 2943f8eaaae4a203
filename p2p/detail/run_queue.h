// Deferred resumption of coroutines waiting on the peer library.
//
// ngtcp2 forbids calling into a connection from its own callbacks, and user code resumed from a
// socket handler may tear down the very objects that handler is using. So library state changes
// never resume a waiter directly: they post it here. Posts made while an entry point (socket,
// timer or relay handler) runs are run when that entry point finishes; any other post is run
// from the event loop on its next turn.
#pragma once

#include <coroutine>
#include <functional>
#include <vector>

namespace vora::p2p::detail {

class RunQueue {
 public:
  static void post(std::function<void()> task);
  static void post(std::coroutine_handle<> h) {
    post([h] { h.resume(); });
  }

  // True while an entry point or the queue itself runs: work posted now runs before control
  // returns to the event loop.
  static bool busy();

  // Marks an entry point; the outermost scope runs the queue when it ends.
  class Scope {
   public:
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
  };
};

// A list of coroutines waiting for a state change. Waiters re-check their condition after each
// wake-up. Whoever waits must keep the object holding the list alive.
class WaitList {
 public:
  struct Awaiter {
    WaitList* list;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) { list->waiters_.push_back(h); }
    void await_resume() const noexcept {}
  };
  Awaiter wait() { return Awaiter{this}; }
  void wakeAll() {
    for (auto h : waiters_) RunQueue::post(h);
    waiters_.clear();
  }
  bool empty() const { return waiters_.empty(); }

 private:
  std::vector<std::coroutine_handle<>> waiters_;
};

}  // namespace vora::p2p::detail
