/*
 * Parses, formats and matches phone numbers. PhoneAddress::parse splits text into words and checks
 * the endpoint and address. phoneLookup combines it with phoneHit to choose between local results
 * and a directory query. The remaining helpers format numbers for display and key the own listing.
 */
#include "app/phone/phone_numbers.h"

#include <cstdio>

#include "app/core/text.h"

namespace vora {

namespace {

std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  std::string spaced = text::collapseSpaces(text);
  size_t start = 0;
  while (start < spaced.size()) {
    size_t end = spaced.find(' ', start);
    if (end == std::string::npos) end = spaced.size();
    out.push_back(spaced.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

bool addressFits(std::string_view addr) { return text::utf16Length(addr) <= kAddressTextLimit; }

// Names compare without case; ASCII letters only (Khmer has no case).
std::string lowered(std::string_view s) {
  // Bytes of multi-byte UTF-8 characters are all 0x80 or above, so they pass unchanged.
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

std::optional<PhoneAddress> PhoneAddress::parse(std::string_view text) {
  std::vector<std::string> w = words(text);
  if (w.empty() || w[0].empty()) return std::nullopt;
  // The prefix is matched exactly and with case; "vora1 E A x" gives endpoint E and address A, and
  // "x" is ignored.
  size_t first = w[0] == kPhoneCardPrefix ? 1 : 0;
  PhoneAddress out;
  if (first < w.size()) out.endpoint = w[first];
  if (first + 1 < w.size()) out.addr = w[first + 1];
  if (!isPhoneEndpoint(out.endpoint) || !addressFits(out.addr)) return std::nullopt;
  return out;
}

std::string phoneCard(std::string_view addr, std::string_view endpoint) {
  // The address comes first: phoneCard("A", "E") gives "vora1 E A", which parse reads back.
  if (endpoint.empty()) return {};
  std::string card(kPhoneCardPrefix);
  card.append(" ").append(endpoint);
  if (!addr.empty()) card.append(" ").append(addr);
  return card;
}

bool phoneHit(const PhoneContact& contact, std::string_view query) {
  std::string trimmed = text::trim(query);
  std::string q = lowered(trimmed);
  if (q.empty()) return false;
  // The endpoint is compared with the trimmed but not lowered query, so it must match exactly;
  // only names compare lowered.
  if (contact.endpoint == trimmed) return true;
  std::string name = lowered(contact.name);
  if (name == q) return true;
  // A one-unit query such as "a" only matches a name that is exactly "a" or "A".
  return text::utf16Length(q) >= 2 && name.find(q) != std::string::npos;
}

std::vector<PhoneAddress> phoneMatches(const Json& value) {
  std::vector<PhoneAddress> out;
  if (!value.is_array()) return out;
  for (const Json& e : value) {
    if (!e.is_object()) continue;
    PhoneAddress a{jr::textOr(e, "endpoint", ""), jr::textOr(e, "addr", ""), jr::textOr(e, "name", "")};
    // Non-objects and entries with a bad endpoint or an empty or oversized address are skipped;
    // the rest keep their order.
    if (!isPhoneEndpoint(a.endpoint) || a.addr.empty() || !addressFits(a.addr)) continue;
    a.name = clipPhoneName(a.name);
    out.push_back(std::move(a));
  }
  return out;
}

std::string phoneShort(std::string_view endpoint) {
  size_t units = text::utf16Length(endpoint);
  if (units <= 11) return std::string(endpoint);
  // Endpoints are ASCII; other texts are cut on whole characters.
  std::string head = text::utf16Prefix(endpoint, 4);
  size_t tailStart = endpoint.size();
  // Walks back over UTF-8 continuation bytes (10xxxxxx) until four character starts are counted;
  // "abcdefghijkl" gives "abcd…ijkl".
  for (int kept = 0; kept < 4 && tailStart > 0;) {
    --tailStart;
    if ((static_cast<unsigned char>(endpoint[tailStart]) & 0xC0) != 0x80) ++kept;
  }
  head.append("\xE2\x80\xA6").append(endpoint.substr(tailStart));
  return head;
}

std::string phoneClock(int64_t seconds) {
  if (seconds < 0) seconds = 0;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld", static_cast<long long>(seconds / 60),
                static_cast<long long>(seconds % 60));
  return buf;
}

PhoneLookup phoneLookup(const std::vector<PhoneContact>& contacts, std::string_view text) {
  PhoneLookup out;
  std::string trimmed = text::trim(text);
  // Blank text gives neither results nor a query, so resolvePhone returns an empty list.
  if (trimmed.empty()) return out;
  auto parsed = PhoneAddress::parse(trimmed);
  if (parsed && !parsed->addr.empty()) {
    out.found.push_back(*parsed);
    return out;
  }
  // A bare endpoint searches contacts by that endpoint; unparsable text searches by the trimmed
  // text as a name or an endpoint.
  std::string key = parsed ? parsed->endpoint : trimmed;
  std::vector<PhoneAddress> hits;
  for (const PhoneContact& c : contacts) {
    if (!c.addr.empty() && phoneHit(c, key)) hits.push_back({c.endpoint, c.addr, c.name});
  }
  // For a bare endpoint only a contact with that exact endpoint counts, so a name match alone is
  // not taken.
  if (parsed) {
    for (const PhoneAddress& h : hits) {
      if (h.endpoint == parsed->endpoint) {
        out.found.push_back(h);
        return out;
      }
    }
  } else if (!hits.empty()) {
    out.found = std::move(hits);
    return out;
  }
  out.ask = key;
  return out;
}

std::string phoneListingKey(std::string_view endpoint, std::string_view addr) {
  // The space is added even for an empty address, so "E" alone keys as "E ".
  std::string key(endpoint);
  key.append(" ").append(addr);
  return key;
}

}  // namespace vora
