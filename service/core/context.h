// What every endpoint module gets: settings, the store and the worker pool.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

#include "service/core/settings.h"
#include "service/store/store.h"

namespace vora::service {

struct Context {
  const Settings& settings;
  Store& store;
  boost::asio::io_context& ioc;
  boost::asio::thread_pool& workers;
};

}  // namespace vora::service
