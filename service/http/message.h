// Plain request and response values that handlers see; no networking types leak here.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/core/json_read.h"

namespace vora::service {

enum class Method { Get, Post, Put, Delete, Head, Options, Other };

std::string_view methodName(Method m);

struct Request {
  Method method = Method::Get;
  std::string target;  // as sent: path and query
  std::string path;    // decoded path without the query
  std::string query;   // raw query text after "?"
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;
  std::string remote;   // peer address and port
  std::string address;  // peer address alone: the client's key for per-client budgets

  std::string header(std::string_view name) const;
  // The value of a query parameter, percent-decoded ("+" as space); empty when absent.
  std::string queryParam(std::string_view name) const;
  // The token of an "authorization: Bearer <token>" header; empty when absent or malformed.
  std::string bearer() const;
};

struct Response {
  unsigned status = 200;
  std::string body;
  std::string contentType = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
};

Response jsonResponse(unsigned status, const Json& body);
Response errorResponse(unsigned status, std::string_view code);
// A 302 redirect to `location` with an HTML body.
Response redirectResponse(const std::string& location);
Response htmlResponse(unsigned status, std::string html);

// Percent-decoding of a URL component; "+" becomes a space when `plusIsSpace`.
// Nullopt for a malformed escape.
std::optional<std::string> percentDecode(std::string_view text, bool plusIsSpace);
std::string percentEncode(std::string_view text);

}  // namespace vora::service
