/*
 * Converts between wire text and the plain Request and Response values. Header, query and bearer
 * lookups read the fields toRequest fills. Percent coding handles URL components, and the response
 * builders set status, body and content type for handlers to return.
 */
#include "service/http/message.h"

#include <cctype>

namespace vora::service {

std::string_view methodName(Method m) {
  switch (m) {
    case Method::Get: return "GET";
    case Method::Post: return "POST";
    case Method::Put: return "PUT";
    case Method::Delete: return "DELETE";
    case Method::Head: return "HEAD";
    case Method::Options: return "OPTIONS";
    case Method::Other: break;
  }
  return "OTHER";
}

// Exact map lookup, so `name` must be lower-case as stored; a missing header and an empty one both
// give an empty string.
std::string Request::header(std::string_view name) const {
  auto it = headers.find(std::string(name));
  return it == headers.end() ? std::string() : it->second;
}

namespace {
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

// A '%' needs two hex digits after it, so "%4" at the end or "%zz" gives nullopt instead of
// passing bytes through. With plusIsSpace, "a+b" becomes "a b", while "%2B" still decodes to '+'.
std::optional<std::string> percentDecode(std::string_view text, bool plusIsSpace) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      if (i + 2 >= text.size()) return std::nullopt;
      int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else if (c == '+' && plusIsSpace) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Only letters, digits and -_.~ pass unchanged; every other byte becomes %XX in upper-case hex, so
// a space is "%20" and byte 0xE9 is "%E9".
std::string percentEncode(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

// Walks '&'-separated pairs in order and answers from the first whose decoded key matches. A pair
// with an undecodable key is skipped, and a bare "a" or an undecodable value yields empty. For
// query "x=1&x=2", queryParam("x") is "1".
std::string Request::queryParam(std::string_view name) const {
  std::string_view q = query;
  while (!q.empty()) {
    size_t amp = q.find('&');
    std::string_view pair = q.substr(0, amp);
    q = amp == std::string_view::npos ? std::string_view() : q.substr(amp + 1);
    size_t eq = pair.find('=');
    auto key = percentDecode(pair.substr(0, eq), true);
    if (!key || *key != name) continue;
    if (eq == std::string_view::npos) return {};
    return percentDecode(pair.substr(eq + 1), true).value_or(std::string());
  }
  return {};
}

std::string Request::bearer() const {
  std::string value = header("authorization");
  static constexpr std::string_view prefix = "Bearer ";
  if (value.size() <= prefix.size()) return {};
  for (size_t i = 0; i < prefix.size(); ++i) {
    // The scheme is compared case-insensitively, so "bearer abc" also gives "abc"; trailing spaces
    // are trimmed, but an extra leading space stays in the token.
    if (std::tolower(static_cast<unsigned char>(value[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i])))
      return {};
  }
  std::string token = value.substr(prefix.size());
  while (!token.empty() && token.back() == ' ') token.pop_back();
  return token;
}

Response jsonResponse(unsigned status, const Json& body) {
  Response r;
  r.status = status;
  // -1 asks for compact output; the replace handler substitutes invalid UTF-8 instead of letting
  // dump throw.
  r.body = body.dump(-1, ' ', false, Json::error_handler_t::replace);
  return r;
}

Response errorResponse(unsigned status, std::string_view code) {
  Json body = Json::object();
  body["error"] = std::string(code);
  return jsonResponse(status, body);
}

Response htmlResponse(unsigned status, std::string html) {
  Response r;
  r.status = status;
  r.body = std::move(html);
  r.contentType = "text/html; charset=utf-8";
  return r;
}

Response redirectResponse(const std::string& location) {
  Response r = htmlResponse(302, "<!doctype html><p>Redirecting…</p>");
  r.headers.emplace_back("location", location);
  return r;
}

}  // namespace vora::service
