// Running peer-library coroutines to completion inside a test, on a Qt event loop.
#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

namespace vora::p2p::test {

inline void ensureApp() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "p2p_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
}

// Runs the event loop until `task` finishes (or `timeoutMs` passes, which throws).
template <typename T>
T run(QCoro::Task<T> task, int timeoutMs = 15000) {
  struct State {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
    QEventLoop* loop = nullptr;
  };
  auto state = std::make_shared<State>();
  auto wrap = [](std::shared_ptr<State> st, QCoro::Task<T> t) -> QCoro::Task<void> {
    try {
      st->value.emplace(co_await std::move(t));
    } catch (...) {
      st->error = std::current_exception();
    }
    st->done = true;
    if (st->loop) st->loop->quit();
  };
  wrap(state, std::move(task));
  if (!state->done) {
    QEventLoop loop;
    state->loop = &loop;
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    state->loop = nullptr;
  }
  if (!state->done) throw std::runtime_error("timed out");
  if (state->error) std::rethrow_exception(state->error);
  return std::move(*state->value);
}

inline void run(QCoro::Task<void> task, int timeoutMs = 15000) {
  auto asValue = [](QCoro::Task<void> t) -> QCoro::Task<bool> {
    co_await std::move(t);
    co_return true;
  };
  run(asValue(std::move(task)), timeoutMs);
}

// Resumes after `ms` milliseconds of event loop.
inline QCoro::Task<void> sleep(int ms) {
  QTimer timer;
  timer.setSingleShot(true);
  timer.start(ms);
  co_await timer;
}

// Lets the event loop run for a while.
inline void spin(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Runs the event loop until `pred` holds or `timeoutMs` passes; gives the final value of `pred`.
template <typename Pred>
bool spinUntil(Pred pred, int timeoutMs = 10000) {
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (pred()) loop.quit();
  });
  poll.start(5);
  QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
  if (!pred()) loop.exec();
  return pred();
}

}  // namespace vora::p2p::test
