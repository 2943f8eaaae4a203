/*
 * A per-thread queue of deferred tasks. `Scope` objects count nested entry points, and the end of
 * the outermost one drains the queue. A post made outside any scope schedules one zero-delay timer
 * that drains on the next event-loop turn, unless a scope is open by then.
 */
#include "p2p/detail/run_queue.h"

#include <deque>

#include <QTimer>

namespace vora::p2p::detail {
namespace {

struct QueueState {
  std::deque<std::function<void()>> tasks;
  int depth = 0;
  bool running = false;
  bool turnScheduled = false;
};

QueueState& state() {
  static thread_local QueueState s;
  return s;
}

void runAll() {
  QueueState& s = state();
  // Guards against re-entry: a task that opens and closes a Scope does not start a nested drain,
  // and the outer loop picks up whatever that task posted.
  if (s.running) return;
  s.running = true;
  while (!s.tasks.empty()) {
    auto task = std::move(s.tasks.front());
    s.tasks.pop_front();
    task();
  }
  s.running = false;
}

}  // namespace

void RunQueue::post(std::function<void()> task) {
  QueueState& s = state();
  s.tasks.push_back(std::move(task));
  if (s.depth > 0 || s.running || s.turnScheduled) return;
  s.turnScheduled = true;
  QTimer::singleShot(0, [] {
    QueueState& st = state();
    st.turnScheduled = false;
    // If an entry point is open when the timer fires, its closing Scope drains the queue instead.
    if (st.depth == 0) runAll();
  });
}

bool RunQueue::busy() {
  const QueueState& s = state();
  return s.depth > 0 || s.running;
}

RunQueue::Scope::Scope() { ++state().depth; }

RunQueue::Scope::~Scope() {
  QueueState& s = state();
  if (--s.depth == 0) runAll();
}

}  // namespace vora::p2p::detail
