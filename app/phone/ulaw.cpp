/*
 * Converts between 16-bit samples and μ-law codes, and produces the ringer's cadence and tone
 * frames at 8000 samples per second.
 */
#include "app/phone/ulaw.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vora {

uint8_t ulawEncode(int16_t sample) {
  int sign = sample < 0 ? 1 : 0;
  int m = std::abs(static_cast<int>(sample));
  // Magnitudes from 32636 up are clipped, and the rest get 132 added, which decoding subtracts
  // again. So 0 encodes to 0xFF and decodes back to 0.
  m = m >= 32636 ? 32767 : m + 132;
  int e = 0;
  for (int bit = 14; bit >= 8; --bit) {
    if (m & (1 << bit)) {
      e = bit - 7;
      break;
    }
  }
  int mantissa = (m >> (e + 3)) & 0x0F;
  return static_cast<uint8_t>(~((sign << 7) | (e << 4) | mantissa));
}

int16_t ulawDecode(uint8_t code) {
  uint8_t v = static_cast<uint8_t>(~code);
  int e = (v >> 4) & 7;
  int mantissa = v & 0x0F;
  int magnitude = (((mantissa << 3) + 132) << e) - 132;
  // Encoding inverts the bits, so a set top bit in the code means a positive sample.
  return static_cast<int16_t>((code & 0x80) ? magnitude : -magnitude);
}

std::vector<uint8_t> ulawToPcm16(std::span<const uint8_t> codes) {
  std::vector<uint8_t> out(codes.size() * 2);
  for (size_t i = 0; i < codes.size(); ++i) {
    auto s = static_cast<uint16_t>(ulawDecode(codes[i]));
    out[2 * i] = static_cast<uint8_t>(s & 0xFF);
    out[2 * i + 1] = static_cast<uint8_t>(s >> 8);
  }
  return out;
}

std::optional<int> decimationFor(double sampleRate) {
  // The negated test also refuses NaN. 44100 Hz rounds 5.5125 to 6, and 200000 Hz would give 25,
  // which is clamped to 12.
  if (!(sampleRate >= kVoiceRate)) return std::nullopt;
  double n = std::round(sampleRate / kVoiceRate);
  return static_cast<int>(std::clamp(n, 1.0, 12.0));
}

int ringCycleTicks(std::string_view mode) {
  if (mode == "in") return 150;
  if (mode == "out") return 200;
  return 0;
}

bool ringSounds(std::string_view mode, int t) {
  if (mode == "in") {
    int m = t % 150;
    // "in" sounds at ticks 0–19 and 30–49 of each 150: two 400 ms bursts with a 200 ms gap, then
    // silence.
    return m < 20 || (m >= 30 && m < 50);
  }
  if (mode == "out") return t % 200 < 50;
  return false;
}

double ringFrequency(std::string_view mode) { return mode == "in" ? 425.0 : 440.0; }

std::vector<uint8_t> toneFrame(double frequency, uint64_t phase) {
  std::vector<uint8_t> out(kFrameSamples * 2);
  for (size_t i = 0; i < kFrameSamples; ++i) {
    // Passing phase + 160 for the next frame continues the wave without a jump; the amplitude of
    // 9000 stays inside the clamp.
    double x = std::sin(2 * std::numbers::pi * frequency * static_cast<double>(phase + i) / kVoiceRate) * 9000;
    auto s = static_cast<int>(std::clamp(std::round(x), -32767.0, 32767.0));
    auto u = static_cast<uint16_t>(static_cast<int16_t>(s));
    out[2 * i] = static_cast<uint8_t>(u & 0xFF);
    out[2 * i + 1] = static_cast<uint8_t>(u >> 8);
  }
  return out;
}

}  // namespace vora
