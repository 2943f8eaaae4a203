/*
 * Encodes and decodes the phone protocol. Signal lines are JSON and are validated field by field.
 * Call ids are made or normalised to 8 lower-case hex digits. Audio packets are a fixed 163 bytes
 * with a 16-bit sequence compared modulo 65536.
 */
#include "app/phone/phone_signal.h"

#include <algorithm>
#include <cstdio>

#include "app/core/json_read.h"
#include "app/core/records.h"
#include "app/core/text.h"

namespace vora {

namespace {

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

bool isCallId(std::string_view s) { return s.size() == 8 && std::all_of(s.begin(), s.end(), isHexDigit); }

}  // namespace

std::optional<PhoneSignal> phoneSignal(std::string_view from, std::string_view line) {
  auto parsed = jr::parse(line);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const Json& j = *parsed;
  PhoneSignal s;
  s.from = std::string(from);
  s.op = jr::textOr(j, "op", "");
  s.call = jr::textOr(j, "call", "");
  // The op must equal a kPhoneOps entry exactly, and the call id must already be 8 lower-case hex
  // digits; upper-case digits are refused.
  if (std::find(kPhoneOps.begin(), kPhoneOps.end(), s.op) == kPhoneOps.end()) return std::nullopt;
  if (!isCallId(s.call)) return std::nullopt;
  s.addr = text::trim(jr::textOr(j, "addr", ""));
  // An oversized address refuses the whole signal, while a long name is only clipped.
  if (text::utf16Length(s.addr) > kAddressTextLimit) return std::nullopt;
  s.name = clipPhoneName(jr::textOr(j, "name", ""));
  return s;
}

std::string phoneLine(std::string_view call, std::string_view op, std::string_view name,
                      std::string_view addr) {
  Json j = Json::object();
  j["op"] = std::string(op);
  j["call"] = std::string(call);
  if (!name.empty()) j["name"] = std::string(name);
  if (!addr.empty()) j["addr"] = std::string(addr);
  // Invalid UTF-8 in the name or address is replaced instead of making dump throw.
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string callIdOf(std::string_view text) {
  std::string kept;
  for (char c : text) {
    if (isHexDigit(c)) kept.push_back(c);
  }
  if (kept.size() >= 8) return kept.substr(0, 8);
  // "xyz12" keeps "12" and gives "00000012"; upper-case hex letters are dropped too.
  return std::string(8 - kept.size(), '0') + kept;
}

std::string freshCallId(uint64_t generation, int64_t unixMicros) {
  uint32_t mixed = static_cast<uint32_t>(generation * 2654435761ULL);
  // With generation 0 only the time counts: 255 µs give "000000ff".
  uint32_t v = mixed ^ static_cast<uint32_t>(static_cast<uint64_t>(unixMicros));
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08x", v);
  return buf;
}

AudioPacket packAudio(uint16_t sequence, std::span<const uint8_t, kVoiceFrameBytes> frame) {
  AudioPacket p;
  p[0] = kAudioPacketKind;
  p[1] = static_cast<uint8_t>(sequence >> 8);
  p[2] = static_cast<uint8_t>(sequence & 0xFF);
  std::copy(frame.begin(), frame.end(), p.begin() + 3);
  return p;
}

std::optional<AudioFrame> unpackAudio(std::span<const uint8_t> bytes) {
  if (bytes.size() != kAudioPacketBytes || bytes[0] != kAudioPacketKind) return std::nullopt;
  // The frame span points into `bytes`, so that buffer must outlive the result.
  return AudioFrame{static_cast<uint16_t>((bytes[1] << 8) | bytes[2]), bytes.subspan(3)};
}

bool audioIsNewer(uint16_t sequence, std::optional<uint16_t> heard) {
  if (!heard) return true;
  uint16_t d = static_cast<uint16_t>(sequence - *heard);
  // With heard 65535, sequence 0 gives d = 1 (newer). Sequence 9 after 10 gives d = 65535 (older).
  // A repeat gives 0.
  return d != 0 && d <= 32768;
}

}  // namespace vora
