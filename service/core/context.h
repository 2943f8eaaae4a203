// What every endpoint module gets: settings, the store, the worker pool, the pool for calls
// to outside services, and the Redis link when there is one.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

#include "service/core/settings.h"
#include "service/store/store.h"

namespace vora::service {

class RedisLink;

struct Context {
  const Settings& settings;
  Store& store;
  boost::asio::io_context& ioc;
  boost::asio::thread_pool& workers;  // store and hashing
  // Outbound HTTP (WhatsApp, providers, routing), so a slow outside service holds these threads
  // and never the workers the store needs.
  boost::asio::thread_pool& outbound;
  // The link to Redis that services behind one address share; null for a service on its own.
  RedisLink* redis = nullptr;
};

}  // namespace vora::service
