// A small blocking HTTP/1.1 and WebSocket client over Beast for tests that talk to the service.
#pragma once

#include <sys/socket.h>
#include <sys/time.h>

#include <cctype>
#include <chrono>
#include <map>
#include <optional>
#include <string>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "app/core/json_read.h"

namespace vora::test {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = boost::asio::ip::tcp;

struct HttpAnswer {
  unsigned status = 0;  // 0 when the request failed in transport
  std::string body;
  std::map<std::string, std::string> headers;  // lower-case names
  std::string transportError;

  Json json() const { return jr::parse(body).value_or(Json()); }
  std::string error() const { return jr::textOr(json(), "error", ""); }
};

// One keep-alive connection; reconnects when the service closed it.
class HttpClient {
 public:
  explicit HttpClient(uint16_t port, std::string host = "127.0.0.1")
      : host_(std::move(host)), port_(port) {}

  HttpAnswer get(const std::string& target, const std::string& token = "") {
    return send(http::verb::get, target, std::nullopt, token);
  }
  HttpAnswer post(const std::string& target, const Json& body, const std::string& token = "") {
    return send(http::verb::post, target, body.dump(), token);
  }
  HttpAnswer postRaw(const std::string& target, const std::string& body,
                     const std::string& token = "") {
    return send(http::verb::post, target, body, token);
  }

  HttpAnswer send(http::verb method, const std::string& target,
                  const std::optional<std::string>& body, const std::string& token,
                  const std::map<std::string, std::string>& extraHeaders = {}) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      HttpAnswer a = once(method, target, body, token, extraHeaders);
      if (a.status != 0 || attempt == 1) return a;
      stream_.reset();  // stale keep-alive connection: try a fresh one
    }
    return {};
  }

  void disconnect() { stream_.reset(); }
  // Connects from this local address (another loopback address, 127.0.0.2, poses as another
  // client machine).
  void setSource(std::string address) {
    source_ = std::move(address);
    stream_.reset();
  }

 private:
  HttpAnswer once(http::verb method, const std::string& target,
                  const std::optional<std::string>& body, const std::string& token,
                  const std::map<std::string, std::string>& extraHeaders) {
    HttpAnswer out;
    beast::error_code ec;
    if (!stream_) {
      stream_.emplace(ioc_);
      if (!source_.empty()) {
        stream_->open(tcp::v4(), ec);
        if (!ec) stream_->bind(tcp::endpoint(boost::asio::ip::make_address(source_), 0), ec);
      }
      if (!ec) stream_->connect(tcp::endpoint(boost::asio::ip::make_address(host_), port_), ec);
      if (ec) {
        stream_.reset();
        out.transportError = ec.message();
        return out;
      }
      timeval tv{30, 0};
      setsockopt(stream_->native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    http::request<http::string_body> req{method, target, 11};
    req.set(http::field::host, host_ + ":" + std::to_string(port_));
    req.keep_alive(true);
    if (body) {
      req.set(http::field::content_type, "application/json");
      req.body() = *body;
    }
    if (!token.empty()) req.set(http::field::authorization, "Bearer " + token);
    for (const auto& [k, v] : extraHeaders) req.set(k, v);
    req.prepare_payload();
    http::write(*stream_, req, ec);
    if (ec) {
      stream_.reset();
      out.transportError = ec.message();
      return out;
    }
    http::response_parser<http::string_body> parser;
    parser.body_limit(64 << 20);
    http::read(*stream_, buffer_, parser, ec);
    if (ec) {
      stream_.reset();
      out.transportError = ec.message();
      return out;
    }
    auto res = parser.release();
    out.status = res.result_int();
    out.body = res.body();
    for (const auto& f : res) {
      std::string name(f.name_string());
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      out.headers[name] = std::string(f.value());
    }
    if (!res.keep_alive()) stream_.reset();
    return out;
  }

  std::string host_;
  uint16_t port_;
  std::string source_;
  boost::asio::io_context ioc_;
  std::optional<tcp::socket> stream_;
  beast::flat_buffer buffer_;
};

// A WebSocket client whose reads wait at most a given time. A read that timed out stays
// pending and delivers its message to the next read() call.
class WsClient {
 public:
  WsClient() = default;
  ~WsClient() { close(); }

  // A receive buffer of `receiveBufferBytes` (when set) makes a reader that stops reading look
  // slow to the service at once, rather than after the kernel's buffers fill.
  bool connect(uint16_t port, const std::string& path = "/v1/room", int receiveBufferBytes = 0) {
    beast::error_code ec;
    auto& sock = beast::get_lowest_layer(ws_);
    if (receiveBufferBytes > 0) {
      sock.open(tcp::v4(), ec);
      if (!ec)
        setsockopt(sock.native_handle(), SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes,
                   sizeof receiveBufferBytes);
    }
    if (!ec) sock.connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port), ec);
    if (!ec) ws_.handshake("127.0.0.1:" + std::to_string(port), path, ec);
    lastError_ = ec;
    open_ = !ec;
    return open_;
  }

  bool send(const std::string& text) {
    if (!open_) return false;
    beast::error_code ec;
    ws_.text(true);
    ws_.write(boost::asio::buffer(text), ec);
    return !ec;
  }
  bool sendJson(const Json& j) { return send(j.dump()); }
  bool sendBinary(const std::string& bytes) {
    if (!open_) return false;
    beast::error_code ec;
    ws_.binary(true);
    ws_.write(boost::asio::buffer(bytes), ec);
    return !ec;
  }

  // The next text message, or nullopt on time-out or when the connection ended (see closed()).
  std::optional<std::string> read(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    if (!open_ && !pending_) return std::nullopt;
    if (!pending_) {
      pending_ = true;
      done_ = false;
      buffer_.clear();
      ws_.async_read(buffer_, [this](beast::error_code ec, size_t) {
        done_ = true;
        lastError_ = ec;
      });
    }
    ioc_.restart();
    auto until = std::chrono::steady_clock::now() + timeout;
    while (!done_ && std::chrono::steady_clock::now() < until)
      ioc_.run_one_until(until);
    if (!done_) return std::nullopt;
    pending_ = false;
    if (lastError_) {
      open_ = false;
      return std::nullopt;
    }
    return beast::buffers_to_string(buffer_.data());
  }

  // The next message that is a JSON object whose "type" is `type`, skipping others.
  std::optional<Json> readType(const std::string& type,
                               std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          until - std::chrono::steady_clock::now());
      auto m = read(left);
      if (!m) return std::nullopt;
      auto j = jr::parse(*m);
      if (j && j->is_object() && jr::textOr(*j, "type", "") == type) return j;
    }
    return std::nullopt;
  }

  bool closed() const { return !open_; }
  // The close code the service sent, once the connection ended.
  unsigned closeCode() const { return ws_.reason().code; }
  beast::error_code lastError() const { return lastError_; }

  void close() {
    if (!open_) return;
    open_ = false;
    beast::error_code ec;
    beast::get_lowest_layer(ws_).close(ec);
  }

 private:
  boost::asio::io_context ioc_;
  websocket::stream<tcp::socket> ws_{ioc_};
  beast::flat_buffer buffer_;
  bool open_ = false;
  bool pending_ = false;
  bool done_ = false;
  beast::error_code lastError_;
};

}  // namespace vora::test
