// Runs a coroutine to its end on a nested event loop and hands back its result or its failure.
#pragma once

#include <exception>
#include <optional>
#include <utility>

#include <QCoreApplication>
#include <QCoroTask>

namespace vora::testing {

inline void ensureApp() {
  static int argc = 1;
  static char arg0[] = "identity_test";
  static char* argv[] = {arg0, nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

namespace detail {
template <typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::optional<T>& out, std::exception_ptr& failure) {
  try {
    out.emplace(co_await std::move(task));
  } catch (...) {
    failure = std::current_exception();
  }
}
inline QCoro::Task<> capture(QCoro::Task<> task, std::exception_ptr& failure) {
  try {
    co_await std::move(task);
  } catch (...) {
    failure = std::current_exception();
  }
}
}  // namespace detail

template <typename T>
T run(QCoro::Task<T> task) {
  std::optional<T> out;
  std::exception_ptr failure;
  QCoro::waitFor(detail::capture(std::move(task), out, failure));
  if (failure) std::rethrow_exception(failure);
  return std::move(*out);
}

inline void run(QCoro::Task<> task) {
  std::exception_ptr failure;
  QCoro::waitFor(detail::capture(std::move(task), failure));
  if (failure) std::rethrow_exception(failure);
}

// The service base URL for one test.
class ServiceUrl {
 public:
  explicit ServiceUrl(const QString& url) { qputenv("VORA_API_URL", url.toUtf8()); }
  ~ServiceUrl() { qunsetenv("VORA_API_URL"); }
};

}  // namespace vora::testing
