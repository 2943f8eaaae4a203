/*
 * Keeps HTTP routes in registration order as a flat list searched linearly. find answers from the
 * first route whose path and method fit. The body limits set by allowBody feed both the limit
 * applied while a header is read and the one applied to the body. WebSocket endpoints live in two
 * parallel lists keyed by exact path.
 */
#include "service/http/router.h"

#include <algorithm>
#include <stdexcept>

namespace vora::service {

void Router::add(Method method, std::string path, BlockingHandler handler) {
  std::string name = path;
  routes_.push_back({method, std::move(path), false, std::move(handler), {}, std::move(name)});
}

void Router::addAsync(Method method, std::string path, AsyncHandler handler) {
  std::string name = path;
  routes_.push_back({method, std::move(path), false, {}, std::move(handler), std::move(name)});
}

void Router::addPrefix(Method method, std::string prefix, BlockingHandler handler) {
  std::string name = prefix + "*";
  routes_.push_back({method, std::move(prefix), true, std::move(handler), {}, std::move(name)});
}

// Duplicate paths throw, so findWebSocket and webSocketOptions, both first-match, always agree.
void Router::addWebSocket(std::string path, WebSocketHandler handler, WebSocketOptions options) {
  for (const auto& s : sockets_)
    if (s.first == path) throw std::logic_error("WebSocket path registered twice: " + path);
  socketOptions_.emplace_back(path, options);
  sockets_.emplace_back(std::move(path), std::move(handler));
}

WebSocketOptions Router::webSocketOptions(std::string_view path) const {
  for (const auto& s : socketOptions_)
    if (s.first == path) return s.second;
  // An unknown path gets all zeros, meaning every server default.
  return {};
}

Router::Match Router::find(Method method, std::string_view path) const {
  Match m;
  bool pathKnown = false;
  for (const auto& r : routes_) {
    // A prefix route needs at least one character beyond its prefix: "/p/" matches "/p/x" but not
    // "/p/".
    bool hit = r.prefix ? (path.size() > r.path.size() && path.substr(0, r.path.size()) == r.path)
                        : path == r.path;
    if (!hit) continue;
    pathKnown = true;
    // A path hit under another method still marks the path as known, so the result becomes 405
    // rather than 404.
    if (r.method != method) continue;
    m.blocking = r.blocking ? &r.blocking : nullptr;
    m.async = r.async ? &r.async : nullptr;
    // The pointers and the view point into routes_, so they hold only while no route is added.
    m.route = r.logName;
    return m;
  }
  m.status = pathKnown ? 405 : 404;
  return m;
}

void Router::allowBody(Method method, std::string_view path, size_t bytes) {
  for (auto& r : routes_) {
    // Prefix routes are never matched here, so they always keep the server's limit.
    if (!r.prefix && r.method == method && r.path == path) {
      r.maxBody = bytes;
      return;
    }
  }
  throw std::logic_error("no route to allow a body for: " + std::string(path));
}

size_t Router::bodyLimit(Method method, std::string_view path, size_t fallback) const {
  for (const auto& r : routes_)
    if (!r.prefix && r.method == method && r.path == path && r.maxBody > 0) return r.maxBody;
  return fallback;
}

size_t Router::largestBody(size_t fallback) const {
  for (const auto& r : routes_) fallback = std::max(fallback, r.maxBody);
  return fallback;
}

const WebSocketHandler* Router::findWebSocket(std::string_view path) const {
  for (const auto& s : sockets_)
    if (s.first == path) return &s.second;
  return nullptr;
}

}  // namespace vora::service
