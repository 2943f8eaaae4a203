// The phone protocol's two message kinds: signal lines on the phone stream and audio packets
// (one datagram each).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vora {

inline constexpr std::array<std::string_view, 5> kPhoneOps = {"invite", "accept", "decline", "hangup", "busy"};

struct PhoneSignal {
  std::string from;  // the sender's endpoint id text, as the link names it
  std::string op;    // one of kPhoneOps
  std::string call;  // 8 lower-case hex digits
  std::string name;  // at most 24 characters
  std::string addr;  // at most 4000 characters
  bool operator==(const PhoneSignal&) const = default;
};

// Reads one signal line; nothing for anything but a well-formed signal.
std::optional<PhoneSignal> phoneSignal(std::string_view from, std::string_view line);

// {"op","call"[,"name"][,"addr"]}: name and address only when not empty.
std::string phoneLine(std::string_view call, std::string_view op, std::string_view name = {},
                      std::string_view addr = {});

// Only 0-9 and a-f kept, then padded on the left with "0" to 8 or cut to the first 8.
std::string callIdOf(std::string_view text);

// A call id: the low 32 bits of generation × 2654435761, exclusive-or the low 32 bits of the UTC
// time in microseconds, as 8 lower-case hex digits.
std::string freshCallId(uint64_t generation, int64_t unixMicros);

// --- audio packets ---

inline constexpr uint8_t kAudioPacketKind = 0xA1;
inline constexpr size_t kVoiceFrameBytes = 160;  // 20 ms of 8 kHz μ-law
inline constexpr size_t kAudioPacketBytes = 3 + kVoiceFrameBytes;

using AudioPacket = std::array<uint8_t, kAudioPacketBytes>;

struct AudioFrame {
  uint16_t sequence = 0;
  std::span<const uint8_t> frame;  // 160 bytes inside the unpacked buffer
};

// 0xA1, the sequence number (most significant byte first), the 160-byte frame.
AudioPacket packAudio(uint16_t sequence, std::span<const uint8_t, kVoiceFrameBytes> frame);
// The sequence number and frame of a 163-byte packet of kind 0xA1; nothing for anything else.
std::optional<AudioFrame> unpackAudio(std::span<const uint8_t> bytes);

// Whether a packet numbered `sequence` is to be played after `heard`: newer by 1 to 32768
// (modulo 65536); a repeat or an older packet is not.
bool audioIsNewer(uint16_t sequence, std::optional<uint16_t> heard);

}  // namespace vora
