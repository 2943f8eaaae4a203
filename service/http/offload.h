// Runs blocking work (store, hashing, outbound HTTP) on the worker pool from a coroutine.
#pragma once

#include <type_traits>
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace vora::service {

template <class F>
boost::asio::awaitable<std::invoke_result_t<F&>> offload(boost::asio::thread_pool& pool, F f) {
  using R = std::invoke_result_t<F&>;
  // GCC 12 may destroy a coroutine's by-value parameters twice when they own resources, so jobs
  // capture by reference only (the caller waits for the job, so its locals stay alive).
  static_assert(std::is_trivially_destructible_v<F>, "offload jobs capture by reference only");
  // Named, not a temporary inside the co_await expression (GCC 12 may destroy such temporaries
  // twice); co_spawn keeps its own copy alive while the job runs.
  auto job = [fn = std::move(f)]() mutable -> boost::asio::awaitable<R> { co_return fn(); };
  co_return co_await boost::asio::co_spawn(pool, std::move(job), boost::asio::use_awaitable);
}

}  // namespace vora::service
